/*
 * Runs the player program with a script of timed actions and closes its windows at the end.
 * PrepareScreens has to put the programs and libraries on the device before RunVideoScreens starts
 * anything. RunVideoScreens turns the request into a ProgramRun and hands it to RunPlayerProgram,
 * which calls back into RunAction for the actions and AllScreens for the windows to close. Both
 * callbacks find the windows by their title, so no handle is kept between calls.
 */
#include "tools/devsim/video_screens.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/screens/video_player.h"
#include "media/kinolet/standins/outside_windows.h"
#include "media/kinolet/variant/qm7_player_app.h"
#include "tools/devsim/utf_text.h"

namespace kinolet {
namespace {

// The player is up and has read its skin well within this time.
constexpr int64_t kExploreAtMs = 800;

// The player's screens all carry the window title.
ce::HWND FindScreen() { return ce::FindWindow(nullptr, reinterpret_cast<ce::LPCWSTR>(kPlayerWindowTitle)); }

// The callback returns TRUE even after a match, so the enumeration goes on and several windows
// with the same title are all collected.
std::vector<ce::HWND> AllScreens() {
  std::vector<ce::HWND> found;
  ce::EnumWindows(
      [](ce::HWND w, ce::LPARAM p) -> ce::BOOL {
        ce::WCHAR text[64] = {};
        ce::GetWindowText(w, text, 64);
        if (std::u16string(reinterpret_cast<const char16_t*>(text)) == kPlayerWindowTitle) {
          reinterpret_cast<std::vector<ce::HWND>*>(p)->push_back(w);
        }
        return ce::TRUE;
      },
      reinterpret_cast<ce::LPARAM>(&found));
  return found;
}

// Common actions and "dtap" fall through to the report line at the end; "explore" and verbs
// unknown here print their own line and return.
void RunAction(devsim::Session& session, const PlayAction& a) {
  std::ostream& out = session.Out();
  if (RunCommonAction(session, a)) {
  } else if (a.verb == "dtap") {
    // strtol stops at the comma: "120,45" gives x 120 from the front and y 45 from the text after
    // the comma.
    const size_t comma = a.arg.find(',');
    ce::POINT pt{static_cast<ce::LONG>(std::strtol(a.arg.c_str(), nullptr, 10)),
                 static_cast<ce::LONG>(std::strtol(a.arg.c_str() + comma + 1, nullptr, 10))};
    ce::sim::DeviceInput input(session.Device());
    input.DoubleTap(pt);
  } else if (a.verb == "explore") {
    // The player's "open" button: the device build shows its explorer over the player.
    if (const ce::HWND player = FindScreen()) {
      // Posted, not sent: the call returns before the player has handled the command.
      ce::PostMessage(player, ce::WM_COMMAND, CDialogVideoPlayer::kIdOpen, 0);
      out << "at " << a.atMs << " ms: explorer asked for\n";
    } else {
      out << "no player window to open the explorer from\n";
    }
    return;
  } else {
    out << "at " << a.atMs << " ms: " << a.verb << " is for --play; skipped\n";
    return;
  }
  out << "at " << a.atMs << " ms: " << a.verb << " " << a.arg << "\n";
}

}  // namespace

bool ReadScreensScript(VideoPlayRequest& request, const std::filesystem::path& file, std::string& error) {
  return ReadPlayScript(request, file, error, true);
}

// The first step that fails ends the installation and names itself in the result; an empty string
// means all is installed.
std::string PrepareScreens(devsim::Session& session, ScreensMode mode) {
  ce::sim::Device& device = session.Device();
  if (!ce::sim::InstallQuartz(device) || !Kinolet_InstallWithFilters(device)) return "cannot install Kinolet.exe";
  if (mode == ScreensMode::Generic && !KinoletGeneric_Install(device)) return "cannot install the base application";
  if (!LumApi_Install(device, u"\\ShellDisk\\Shell\\LumApi.dll")) return "cannot install LumApi.dll";
  return {};
}

int RunVideoScreens(devsim::Session& session, const VideoScreensRequest& request) {
  ProgramRun run;
  run.commandLine = devsim::Utf16(request.commandLine);
  // The explorer is asked for before any action of its time or later.
  if (request.mode == ScreensMode::Explore) run.actions.push_back({kExploreAtMs, "explore", ""});
  // Script actions keep their own order here, so one at 500 ms stands behind the explore action at
  // 800 ms in this list.
  run.actions.insert(run.actions.end(), request.script.actions.begin(), request.script.actions.end());
  // 2.5 seconds become 2500 ms; with 0 endMs keeps its -1, the end a second past the last action.
  if (request.script.seconds > 0) run.endMs = static_cast<int64_t>(request.script.seconds * 1000.0);
  run.what = "program";
  run.run = RunAction;
  // Each screen closes; the main one's close ends the program.
  run.screens = AllScreens;
  return RunPlayerProgram(session, std::move(run));
}

}  // namespace kinolet
