/*
 * Turns timed actions, given as a verb and "T:ARG" text, into a run of the player program on the
 * simulated device. AddPlayAction and ReadPlayScript check the actions and store them in a
 * request. RunVideoPlay wraps the request in a ProgramRun with its own action and window handlers,
 * and RunPlayerProgram starts the program, carries the actions out by the device's clock and
 * closes it. RunCommonAction holds the verbs that do not depend on one program's run.
 * PreparePlayer must come before a run, as it installs the program that the run starts by its
 * path.
 */
#include "tools/devsim/video_play.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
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
#include "media/kinolet/standins/outside_windows.h"
#include "media/kinolet/variant/qm7_player_app.h"
#include "media/kinolet/variant/qm7_video_player.h"
#include "tools/devsim/script_lines.h"
#include "tools/devsim/utf_text.h"

namespace kinolet {
namespace {

constexpr ce::DWORD kCloseWaitMs = 10000;

// "\SDMMC\" and the card-relative name, with '/' as a folder separator too.
std::u16string CardPath(const std::string& name) {
  std::u16string path = u"\\SDMMC\\" + devsim::Utf16(name);
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

// A second start of the program with a file: it hands the file to the running player and ends.
void StartSecondInstance(std::ostream& out, const std::string& name) {
  const std::u16string file = CardPath(name);
  ce::PROCESS_INFORMATION info{};
  if (!ce::CreateProcess(reinterpret_cast<ce::LPCWSTR>(CQM7PlayerApp::kProgramPath),
                         reinterpret_cast<ce::LPCWSTR>(file.c_str()), nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                         nullptr, &info)) {
    out << "cannot start a second player\n";
    return;
  }
  // The wait is device time, so actions that fall due during it run late, one after another
  // without a pause.
  if (ce::WaitForSingleObject(info.hProcess, kCloseWaitMs) == ce::WAIT_OBJECT_0)
    out << "the second player ended\n";
  else
    out << "the second player did not end\n";
  ce::CloseHandle(info.hProcess);
  ce::CloseHandle(info.hThread);
}

// Splits at the first colon, so the argument may hold colons itself: "2.5:C:\a.png" gives 2500 ms
// and "C:\a.png".
bool ParseTime(const std::string& text, int64_t& ms, std::string& rest) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  const std::string head = text.substr(0, colon);
  const double t = std::strtod(head.c_str(), &end);
  // Written as a negated range so that "nan", which strtod accepts, fails too. Times run from 0 to
  // 3600 seconds.
  if (end == head.c_str() || *end != '\0' || !(t >= 0 && t <= 3600)) return false;
  ms = static_cast<int64_t>(t * 1000.0 + 0.5);
  rest = text.substr(colon + 1);
  return true;
}

bool ParsePoint(const std::string& text, ce::POINT& pt) {
  char* end = nullptr;
  const long x = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ',') return false;
  const char* second = end + 1;
  const long y = std::strtol(second, &end, 10);
  if (end == second || *end != '\0' || x < 0 || y < 0 || x > 4096 || y > 4096) return false;
  pt = ce::POINT{static_cast<ce::LONG>(x), static_cast<ce::LONG>(y)};
  return true;
}

// The first window of the player's title that no other window owns: the player's own screen
// while no explorer is open (its side screens carry the same title, over it).
ce::HWND PlayerWindow() {
  struct Find {
    ce::HWND found{};
  } find;
  // EnumWindows goes through the top-level windows from the top and stops when the callback
  // returns FALSE, so found is the topmost match, or null when there is none.
  ce::EnumWindows(
      [](ce::HWND w, ce::LPARAM p) -> ce::BOOL {
        ce::WCHAR text[64] = {};
        ce::GetWindowText(w, text, 64);
        if (std::u16string(reinterpret_cast<const char16_t*>(text)) != kPlayerWindowTitle || ce::GetParent(w) ||
            ce::GetWindow(w, ce::GW_OWNER)) {
          return ce::TRUE;
        }
        reinterpret_cast<Find*>(p)->found = w;
        return ce::FALSE;
      },
      reinterpret_cast<ce::LPARAM>(&find));
  return find.found;
}

// The player's screen of this run, taken once, before a tap can open another screen of its title.
struct PlayerScreen {
  ce::HWND window{};
  ce::HWND Get() {
    // Looks again only when the stored window is gone, so while it lives a later window of the
    // same title cannot take its place.
    if (!window || !ce::IsWindow(window)) window = PlayerWindow();
    return window;
  }
};

void SignalNamed(const char16_t* name) {
  // CreateEvent opens the event of this name if one exists already. If nobody else holds it, the
  // signal is lost when the handle closes.
  const ce::HANDLE e = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, reinterpret_cast<ce::LPCWSTR>(name));
  if (e) {
    ce::SetEvent(e);
    ce::CloseHandle(e);
  }
}

void RunAction(devsim::Session& session, const PlayAction& a, PlayerScreen& player) {
  std::ostream& out = session.Out();
  if (RunCommonAction(session, a)) {
  } else if (a.verb == "call") {
    SignalNamed(a.arg == "start" ? u"EventBtLetMp3Pause" : u"EventBtLetMp3Play");
  } else if (a.verb == "open") {
    StartSecondInstance(out, a.arg);
  } else if (a.verb == "usb") {
    if (const ce::HWND w = player.Get()) ce::PostMessage(w, CQM7DialogVideoPlayer::kMsgUsbCable, 1, 0);
  }
  out << "at " << a.atMs << " ms: " << a.verb << " " << a.arg << "\n";
}

}  // namespace

// Nothing is added unless both the time and the verb's argument pass, which is why RunCommonAction
// can leave ParsePoint's result unchecked for actions added here.
bool AddPlayAction(VideoPlayRequest& request, const std::string& verb, const std::string& text, std::string& error) {
  PlayAction a;
  a.verb = verb;
  if (!ParseTime(text, a.atMs, a.arg)) {
    error = verb + " takes T:" + (verb == "shot" ? "FILE" : "ARG") + " with T in seconds, got \"" + text + "\"";
    return false;
  }
  ce::POINT pt{};
  // Base 0 lets a key be written "27" or "0x1B". Refused are 256 upward and 0, which is also the
  // result for text with no number. An unknown verb falls through to false.
  const bool ok = verb == "shot"  ? !a.arg.empty()
                  : verb == "tap" ? ParsePoint(a.arg, pt)
                  : verb == "key" ? !a.arg.empty() && std::strtoul(a.arg.c_str(), nullptr, 0) > 0 &&
                                        std::strtoul(a.arg.c_str(), nullptr, 0) < 256
                  : verb == "call" ? a.arg == "start" || a.arg == "end"
                  : verb == "usb"  ? a.arg == "1"
                  : verb == "open" ? !a.arg.empty()
                  : verb == "card" ? a.arg == "in" || a.arg == "out"
                                   : false;
  if (!ok) {
    error = "bad " + verb + " \"" + text + "\"";
    return false;
  }
  request.actions.push_back(a);
  return true;
}

bool ReadPlayScript(VideoPlayRequest& request, const std::filesystem::path& file, std::string& error, bool doubleTaps) {
  return devsim::ReadScriptLines(
      file,
      [&](const std::string& verb, const std::string& argument, std::string& lineError) {
        // A dtap is checked as a tap, then renamed on the stored action. RunCommonAction does not
        // know the verb, so the program's own run function has to handle it.
        const bool doubleTap = doubleTaps && verb == "dtap";
        if (argument.empty() || !AddPlayAction(request, doubleTap ? "tap" : verb, argument, lineError)) {
          if (lineError.empty()) lineError = "expected VERB T:ARG";
          return false;
        }
        if (doubleTap) request.actions.back().verb = "dtap";
        return true;
      },
      error);
}

// False means the verb is not one of those handled here and nothing was done. A shot that cannot
// be written is only reported and still counts as handled.
bool RunCommonAction(devsim::Session& session, const PlayAction& a) {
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
    ce::POINT pt{};
    ParsePoint(a.arg, pt);
    ce::sim::DeviceInput input(session.Device());
    input.Tap(pt);
  } else if (a.verb == "key") {
    const ce::WPARAM vk = static_cast<ce::WPARAM>(std::strtoul(a.arg.c_str(), nullptr, 0));
    const ce::HWND target = ce::GetForegroundWindow() ? ce::GetForegroundWindow() : PlayerWindow();
    ce::PostMessage(target, ce::WM_KEYDOWN, vk, 0);
    ce::PostMessage(target, ce::WM_KEYUP, vk, 0);
  } else {
    return false;
  }
  return true;
}

std::string PreparePlayer(devsim::Session& session) {
  ce::sim::Device& device = session.Device();
  if (!ce::sim::InstallQuartz(device) || !Kinolet_InstallWithFilters(device)) return "cannot install Kinolet.exe";
  if (!LumApi_Install(device, u"\\ShellDisk\\Shell\\LumApi.dll")) return "cannot install LumApi.dll";
  return {};
}

int RunVideoPlay(devsim::Session& session, const VideoPlayRequest& request) {
  ProgramRun run;
  run.commandLine = CardPath(request.name);
  run.actions = request.actions;
  // Without a positive length endMs keeps its default; RunPlayerProgram takes a negative one as
  // one second past the last action.
  if (request.seconds > 0) run.endMs = static_cast<int64_t>(request.seconds * 1000.0);
  auto player = std::make_shared<PlayerScreen>();
  run.run = [player](devsim::Session& s, const PlayAction& a) {
    player->Get();
    RunAction(s, a, *player);
  };
  // A closed player keeps its file and position for the next start.
  run.screens = [player] {
    const ce::HWND w = player->Get();
    return w ? std::vector<ce::HWND>{w} : std::vector<ce::HWND>{};
  };
  return RunPlayerProgram(session, std::move(run));
}

// Starts the program, carries out the actions at their times and closes it. The result is 1 when
// the program cannot be started or does not end within the closing wait, otherwise 0; a failed
// action does not change it.
int RunPlayerProgram(devsim::Session& session, ProgramRun run) {
  std::vector<PlayAction>& actions = run.actions;
  // The sort is stable, so actions with the same time keep the order they were given in. lastMs
  // relies on it.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const PlayAction& a, const PlayAction& b) { return a.atMs < b.atMs; });
  const int64_t lastMs = actions.empty() ? 0 : actions.back().atMs;
  // With the last action at 3000 ms and no end set, the run ends at 4000. An earlier end does not
  // drop actions: all are done first, and the wait for endMs then returns at once.
  const int64_t endMs = run.endMs >= 0 ? run.endMs : lastMs + 1000;
  auto outside = standins::StartOutsideWindows(session.Device(), std::make_shared<standins::OutsideWindowsLog>());
  std::ostream& out = session.Out();
  int code = 0;
  ce::PROCESS_INFORMATION info{};
  int64_t start = 0;
  session.RunAsGuest([&] {
    if (!ce::CreateProcess(reinterpret_cast<ce::LPCWSTR>(CQM7PlayerApp::kProgramPath),
                           reinterpret_cast<ce::LPCWSTR>(run.commandLine.c_str()), nullptr, nullptr, ce::FALSE, 0,
                           nullptr, nullptr, nullptr, &info)) {
      out << "cannot start the " << run.what << "\n";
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
  auto waitUntil = [&](int64_t atMs) {
    const int64_t wait = atMs - elapsed();
    // A time already past gives no wait; a negative one would become a huge DWORD.
    if (wait > 0) ce::Sleep(static_cast<ce::DWORD>(wait));
  };
  // The device's time moves only in guest runs; the card slot is worked from the host between
  // two of them, while the clock stands still.
  size_t next = 0;
  while (next < actions.size()) {
    // For a tap at 1000, a card at 2000 and a tap at 3000, the first guest run does the tap and
    // sleeps to 2000; the host then moves the card, and a second guest run does the last tap. next
    // carries the position from one run to the other.
    session.RunAsGuest([&] {
      for (; next < actions.size() && actions[next].verb != "card"; ++next) {
        waitUntil(actions[next].atMs);
        run.run(session, actions[next]);
      }
      if (next < actions.size()) waitUntil(actions[next].atMs);
    });
    if (next < actions.size()) {
      const bool in = actions[next].arg == "in";
      // Asked first so that a card is not inserted twice or removed from an empty slot; the line
      // is printed either way.
      if (in != ce::sim::StorageCardInserted(session.Device())) {
        if (in)
          ce::sim::InsertStorageCard(session.Device());
        else
          ce::sim::RemoveStorageCard(session.Device());
      }
      out << "at " << actions[next].atMs << " ms: card " << actions[next].arg << "\n";
      ++next;
    }
  }
  session.RunAsGuest([&] {
    waitUntil(endMs);
    if (ce::WaitForSingleObject(info.hProcess, 0) == ce::WAIT_OBJECT_0) {
      out << run.what << " ended by itself\n";
    } else {
      for (const ce::HWND w : run.screens()) ce::PostMessage(w, ce::WM_CLOSE, 0, 0);
    }
    if (ce::WaitForSingleObject(info.hProcess, kCloseWaitMs) != ce::WAIT_OBJECT_0) {
      out << "the " << run.what << " did not end\n";
      code = 1;
    } else {
      out << run.what << " ended at " << elapsed() << " ms\n";
    }
    ce::CloseHandle(info.hProcess);
    ce::CloseHandle(info.hThread);
  });
  outside->Terminate(0);
  return code;
}

}  // namespace kinolet
