/*
 * Plays a timed script of taps, keys, screenshots and card changes against the player running on a
 * simulated device. ReadScreensScript turns a text file into actions, PrepareScreens installs the
 * modules, and RunVideoScreens starts the program, works through the actions by time and closes
 * it. The modules have to be installed before the run. Control alternates between guest code,
 * where input is sent and time passes, and the host, where the card is moved. Action times count
 * in milliseconds from the moment the player's process was created.
 */
#include "media/kinolet/tools/video_screens.h"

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
#include "plugins/ks_pv.h"

namespace kinolet {
namespace {

// Longest wait for the process to end once its windows were asked to close; past it the run counts
// as failed.
constexpr ce::DWORD kCloseWaitMs = 10000;
// The player is up and has read its skin well within this time.
constexpr int64_t kExploreAtMs = 800;

// Widens byte by byte without decoding, so only ASCII text comes through as the same characters.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The player's screens all carry the window title.
ce::HWND FindScreen() { return ce::FindWindow(nullptr, reinterpret_cast<ce::LPCWSTR>(kPlayerWindowTitle)); }

// Collects the handles first, so that the caller closes windows after the enumeration is over and
// not during it.
std::vector<ce::HWND> AllScreens() {
  std::vector<ce::HWND> found;
  ce::EnumWindows(
      [](ce::HWND w, ce::LPARAM p) -> ce::BOOL {
        ce::WCHAR text[64] = {};
        ce::GetWindowText(w, text, 64);
        if (std::u16string(reinterpret_cast<const char16_t*>(text)) == kPlayerWindowTitle) {
          reinterpret_cast<std::vector<ce::HWND>*>(p)->push_back(w);
        }
        // Returning TRUE keeps the enumeration going, since several windows can carry the title.
        return ce::TRUE;
      },
      reinterpret_cast<ce::LPARAM>(&found));
  return found;
}

// Has to run as guest code, because it posts messages and looks up windows of the device. Card
// actions are not handled here: RunVideoScreens takes them out of the sequence before they reach
// this function.
void RunAction(devsim::Session& session, const PlayAction& a) {
  std::ostream& out = session.Out();
  if (a.verb == "shot") {
    const ce::sim::Image image = ce::sim::CaptureScreen(session.Device());
    std::string error;
    if (ce::sim::WritePng(a.arg, image, &error)) {
      out << "screenshot " << a.arg << " " << image.width << "x" << image.height << "\n";
      out << "windows (top first):\n" << ce::sim::DescribeWindows(session.Device());
    } else {
      out << "screenshot " << a.arg << " failed: " << error << "\n";
    }
  } else if (a.verb == "tap") {
    const size_t comma = a.arg.find(',');
    // strtol stops at the comma, so "120,45" gives x = 120 from the start of the text and y = 45
    // from just after the comma.
    const ce::POINT pt{static_cast<ce::LONG>(std::strtol(a.arg.c_str(), nullptr, 10)),
                       static_cast<ce::LONG>(std::strtol(a.arg.c_str() + comma + 1, nullptr, 10))};
    ce::sim::DeviceInput input(session.Device());
    input.Tap(pt);
  } else if (a.verb == "dtap") {
    const size_t comma = a.arg.find(',');
    ce::POINT pt{static_cast<ce::LONG>(std::strtol(a.arg.c_str(), nullptr, 10)),
                 static_cast<ce::LONG>(std::strtol(a.arg.c_str() + comma + 1, nullptr, 10))};
    // Posted straight to the window under the point, as one double-click message. The message
    // carries client coordinates, hence the conversion; with no window there, nothing is posted,
    // though the action is still logged.
    if (const ce::HWND target = ce::WindowFromPoint(pt)) {
      ce::ScreenToClient(target, &pt);
      ce::PostMessage(target, ce::WM_LBUTTONDBLCLK, 0, ce::MAKELPARAM(pt.x, pt.y));
    }
  } else if (a.verb == "key") {
    // Base 0 lets the script write the key code as decimal or hex: "27" and "0x1B" are the same
    // key.
    const ce::WPARAM vk = static_cast<ce::WPARAM>(std::strtoul(a.arg.c_str(), nullptr, 0));
    // Keys go to the foreground window as real ones would, and to the player's window when there
    // is none.
    const ce::HWND target = ce::GetForegroundWindow() ? ce::GetForegroundWindow() : FindScreen();
    ce::PostMessage(target, ce::WM_KEYDOWN, vk, 0);
    ce::PostMessage(target, ce::WM_KEYUP, vk, 0);
  } else {
    out << "at " << a.atMs << " ms: " << a.verb << " is for --play; skipped\n";
    return;
  }
  out << "at " << a.atMs << " ms: " << a.verb << " " << a.arg << "\n";
}

}  // namespace

// Adds the script's actions to those already in the request. Reading stops at the first bad line,
// with the file and line number in the error; actions added before that line stay in the request.
bool ReadScreensScript(VideoPlayRequest& request, const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Scripts saved with CRLF line ends would otherwise carry the CR into the argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // Splits at the first space after the verb: "tap 1500:20,30" gives the verb "tap" and the
    // argument "1500:20,30". A tab does not separate the two. A verb with nothing but spaces after
    // it has no argument and is refused.
    const size_t space = line.find(' ', start);
    const size_t argument = space == std::string::npos ? space : line.find_first_not_of(' ', space);
    const std::string verb = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    bool ok = argument != std::string::npos;
    if (ok && verb == "dtap") {
      // Checked as a tap, then kept as a double tap.
      ok = AddPlayAction(request, "tap", line.substr(argument), error);
      if (ok) request.actions.back().verb = "dtap";
    } else if (ok) {
      ok = AddPlayAction(request, verb, line.substr(argument), error);
    }
    if (!ok) {
      // A missing argument sets no message of its own, so the expected form is put in; otherwise
      // the text from AddPlayAction is kept.
      error =
          file.string() + " line " + std::to_string(number) + ": " + (error.empty() ? "expected VERB T:ARG" : error);
      return false;
    }
  }
  return true;
}

// Returns an empty string on success, or the text for the first step that failed; later steps are
// then not tried. The base application is needed in Generic mode only.
std::string PrepareScreens(devsim::Session& session, ScreensMode mode) {
  ce::sim::Device& device = session.Device();
  if (!ce::sim::InstallQuartz(device) || !Kinolet_InstallWithFilters(device)) return "cannot install Kinolet.exe";
  if (mode == ScreensMode::Generic && !KinoletGeneric_Install(device)) return "cannot install the base application";
  if (!LumApi_Install(device, u"\\ShellDisk\\Shell\\LumApi.dll")) return "cannot install LumApi.dll";
  if (!ce::sim::InstallModule(device, u"\\Windows\\ksPV.dll", kspv::KsPvModule())) return "cannot install ksPV.dll";
  return {};
}

// Returns 0 when the program started and ended in time, and 1 when it could not be started or did
// not end.
int RunVideoScreens(devsim::Session& session, const VideoScreensRequest& request) {
  std::vector<PlayAction> actions = request.script.actions;
  // Actions with the same time keep the order they have in the script.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const PlayAction& a, const PlayAction& b) { return a.atMs < b.atMs; });
  // Without a set length the run goes on for one second after the last action, or after the
  // explorer's time if that is later: a last action at 300 ms ends it at 1800 ms, one at 5000 ms
  // at 6000 ms.
  const int64_t lastMs = actions.empty() ? kExploreAtMs : std::max(actions.back().atMs, kExploreAtMs);
  const int64_t endMs =
      request.script.seconds > 0 ? static_cast<int64_t>(request.script.seconds * 1000.0) : lastMs + 1000;
  // Stands in for windows outside the player; both ways out of this function have to terminate it.
  auto outside = standins::StartOutsideWindows(session.Device(), std::make_shared<standins::OutsideWindowsLog>());
  std::ostream& out = session.Out();
  int code = 0;
  ce::PROCESS_INFORMATION info{};
  int64_t start = 0;
  session.RunAsGuest([&] {
    const std::u16string commandLine = Wide(request.commandLine);
    if (!ce::CreateProcess(reinterpret_cast<ce::LPCWSTR>(CQM7PlayerApp::kProgramPath),
                           reinterpret_cast<ce::LPCWSTR>(commandLine.c_str()), nullptr, nullptr, ce::FALSE, 0, nullptr,
                           nullptr, nullptr, &info)) {
      out << "cannot start the player\n";
      code = 1;
      return;
    }
    start = static_cast<int64_t>(ce::GetTickCount());
  });
  if (code != 0) {
    outside->Terminate(0);
    return code;
  }
  auto elapsed = [&] { return static_cast<int64_t>(ce::GetTickCount()) - start; };
  // A time already past means no wait, so an action delayed by a slow one before it runs at once.
  auto waitUntil = [&](int64_t atMs) {
    const int64_t wait = atMs - elapsed();
    if (wait > 0) ce::Sleep(static_cast<ce::DWORD>(wait));
  };
  // Starts out true in the other modes, which turns off both places that would ask for the
  // explorer.
  bool explorerAsked = request.mode != ScreensMode::Explore;
  auto askExplorer = [&] {
    waitUntil(kExploreAtMs);
    // The player's "open" button: the device build shows its explorer over the player.
    if (const ce::HWND player = FindScreen()) {
      ce::PostMessage(player, ce::WM_COMMAND, CDialogVideoPlayer::kIdOpen, 0);
      out << "at " << kExploreAtMs << " ms: explorer asked for\n";
    } else {
      out << "no player window to open the explorer from\n";
    }
    // Set even when no player window was found, so the request is tried once and not repeated
    // before later actions.
    explorerAsked = true;
  };
  size_t next = 0;
  // The body runs at least once, so an empty script still gets its explorer request. Each pass
  // plays the actions up to the next card change, then makes that change.
  do {
    session.RunAsGuest([&] {
      for (; next < actions.size() && actions[next].verb != "card"; ++next) {
        // Fits the explorer in by time: with actions at 500 and 1200 ms, the first runs, the
        // explorer is asked for at 800, then the second runs.
        if (!explorerAsked && actions[next].atMs >= kExploreAtMs) askExplorer();
        waitUntil(actions[next].atMs);
        RunAction(session, actions[next]);
      }
      // Covers what the loop could not: no actions left, or a card change next. A card change at
      // 500 ms goes ahead of the explorer, one at 900 ms after it.
      if (!explorerAsked && (next == actions.size() || actions[next].atMs >= kExploreAtMs)) askExplorer();
      if (next < actions.size()) waitUntil(actions[next].atMs);
    });
    // The card slot is worked from the host while the device clock stands still.
    if (next < actions.size()) {
      const bool in = actions[next].arg == "in";
      // A card already in the wanted state is left alone, though the action is still logged.
      if (in != ce::sim::StorageCardInserted(session.Device())) {
        if (in)
          ce::sim::InsertStorageCard(session.Device());
        else
          ce::sim::RemoveStorageCard(session.Device());
      }
      out << "at " << actions[next].atMs << " ms: card " << actions[next].arg << "\n";
      ++next;
    }
  } while (next < actions.size());
  session.RunAsGuest([&] {
    waitUntil(endMs);
    // A zero timeout only polls: it tells whether the program has already ended, in which case
    // there is nothing to close.
    if (ce::WaitForSingleObject(info.hProcess, 0) == ce::WAIT_OBJECT_0) {
      out << "program ended by itself\n";
    } else {
      // Each screen closes; the main one's close ends the program.
      for (const ce::HWND w : AllScreens()) ce::PostMessage(w, ce::WM_CLOSE, 0, 0);
    }
    // Returns at once if the process had already ended, so both branches above share the same
    // report.
    if (ce::WaitForSingleObject(info.hProcess, kCloseWaitMs) != ce::WAIT_OBJECT_0) {
      out << "the program did not end\n";
      code = 1;
    } else {
      out << "program ended at " << elapsed() << " ms\n";
    }
    ce::CloseHandle(info.hProcess);
    ce::CloseHandle(info.hThread);
  });
  outside->Terminate(0);
  return code;
}

}  // namespace kinolet
