/*
 * Runs the TV-out bridge program on the simulated device with a unit on its serial port, and
 * prints what happened. The option handlers fill a shared TvoutOptions; configure puts the device
 * on real time for an outside unit; prepare installs the bridge and connects either the tty or a
 * simulated unit; run hands over to RunBridge. Prepare must come before run, because o->sim, set
 * there, is how RunBridge tells the two kinds of unit apart.
 */
#include "tools/devsim/tvout_subcommand.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/hardware.h"
#include "ce/sim/serial_ports.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "tools/tvsim/tvsim.h"
#include "tvbridge/tvbridge.h"

namespace devsim {
namespace {

struct TvoutOptions {
  std::string unitTty;  // an outside unit
  std::string script;
  std::vector<ce::POINT> taps;
  uint32_t forMs = 5000;
  // Set by prepare for the simulated unit only; null means an outside unit on unitTty.
  std::shared_ptr<tvsim::TvSim> sim;
};

constexpr const char* kPort = "COM3";
constexpr ce::DWORD kOutsideLinkAtMs = 300;

int RunBridge(Session& session, TvoutOptions& o) {
  std::ostream& out = session.Out();
  ce::sim::DeviceInput input(session.Device());
  bool ended = false;
  int64_t endedAt = -1;
  if (!o.sim) out << "outside unit on " << o.unitTty << ", the device on the host's clock\n";
  session.RunAsGuest([&] {
    if (o.sim) tvsim::StartLinkReporter(session.Device(), o.sim);
    ce::PROCESS_INFORMATION pi;
    if (!ce::CreateProcess(u"\\ShellDisk\\Shell\\Tvbridge.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr,
                           nullptr, nullptr, &pi)) {
      out << "tvout: Tvbridge.exe cannot be started\n";
      return;
    }
    const ce::DWORD start = ce::GetTickCount();
    // With an outside unit no link reporter is started, so the link-up message is posted here by
    // hand, 300 ms after the start, if the bridge's window is there by then.
    if (!o.sim) {
      ce::Sleep(kOutsideLinkAtMs);
      if (const ce::HWND h = ce::FindWindow(nullptr, shell::kTitleTv)) {
        ce::PostMessage(h, shell::WM_AP_TV_LINK_STATE, 1, 0);
        out << ce::GetTickCount() << " ms: link up reported to the bridge\n";
      }
    }
    ce::DWORD step = o.taps.empty() ? 0 : 1500;
    for (const ce::POINT& p : o.taps) {
      // The wait on the process doubles as the pause before a tap: 1500 ms before the first, 200
      // ms before each later one. If the bridge ends during a pause, the remaining taps are
      // dropped.
      if (ce::WaitForSingleObject(pi.hProcess, step) == ce::WAIT_OBJECT_0) break;
      input.Tap(p);
      out << ce::GetTickCount() << " ms: tap at " << p.x << "," << p.y << "\n";
      step = 200;
    }
    // The time of --for counts from the start and includes the taps: with 5000 given and 1900 ms
    // spent, 3100 remain. When the taps took longer the wait is 0, since the unsigned subtraction
    // would otherwise wrap to a huge number.
    const ce::DWORD spent = ce::GetTickCount() - start;
    ended = ce::WaitForSingleObject(pi.hProcess, o.forMs > spent ? o.forMs - spent : 0) == ce::WAIT_OBJECT_0;
    if (ended) {
      endedAt = ce::GetTickCount();
    } else if (const ce::HWND h = ce::FindWindow(nullptr, shell::kTitleTv)) {
      ce::PostMessage(h, ce::WM_CLOSE, 0, 0);
      ce::WaitForSingleObject(pi.hProcess, 5000);
    }
    ce::CloseHandle(pi.hProcess);
  });
  if (o.sim) {
    out << "unit (device ms, > from the device, < to it, ! link and faults):\n" << o.sim->LogText();
  }
  out << "display escapes 101:";
  for (const auto& e : ce::sim::DisplayEscapes(session.Device())) {
    uint32_t v = 0;
    // v starts at 0 and at most 4 bytes are copied, so a shorter input is not read past its end.
    std::memcpy(&v, e.input.data(), std::min<size_t>(4, e.input.size()));
    out << " " << v;
  }
  out << "\n";
  if (ended) {
    out << "bridge closed by itself at " << endedAt << " ms\n";
  } else {
    out << "bridge still open after " << o.forMs << " ms: closed by devsim\n";
  }
  return 0;
}

bool ParsePoint(const std::string& v, ce::POINT& p) {
  int x = 0, y = 0;
  char comma = 0;
  std::istringstream in(v);
  // eof holds only if reading y ran to the end of the text: "10,20" passes, while "10,20x" and
  // "10,20 " with a trailing space do not. Each coordinate may be 0 to 4096.
  if (!(in >> x >> comma >> y) || comma != ',' || !in.eof() || x < 0 || y < 0 || x > 4096 || y > 4096) return false;
  p = {x, y};
  return true;
}

}  // namespace

Subcommand TvoutSubcommand(DeviceSettings&) {
  auto o = std::make_shared<TvoutOptions>();
  Subcommand sub;
  sub.name = "tvout";
  sub.summary =
      "Runs the TV-out bridge (\\ShellDisk\\Shell\\Tvbridge.exe with the image's Tvbridge.xml, port COM3:) against "
      "the simulated TV-out unit, or against an outside unit on a tty; taps the screen where asked; prints the "
      "unit's lines, the display escapes and how the bridge ended. With an outside unit the device runs on the "
      "host's clock, as the unit answers in real time.";
  sub.options = {
      {"--pty", "PATH",
       "an outside unit on this tty or pseudo-terminal (e.g. the link made by tvsim --pty); the device then runs on "
       "the host's clock",
       [o](const std::string& v, std::string& e) {
         // An empty path would look like no --pty at all and quietly select the simulated unit.
         if (v.empty()) {
           e = "needs a path";
           return false;
         }
         o->unitTty = v;
         return true;
       }},
      {"--script", "FILE", "the simulated unit's script (link reports, suspend, faults)",
       [o](const std::string& v, std::string& e) {
         o->script = v;
         if (v.empty()) e = "needs a file name";
         return !v.empty();
       }},
      {"--tap", "X,Y", "tap the screen at this point once the bridge runs; may repeat",
       [o](const std::string& v, std::string& e) {
         ce::POINT p{};
         if (!ParsePoint(v, p)) {
           e = "needs X,Y";
           return false;
         }
         o->taps.push_back(p);
         return true;
       }},
      {"--for", "MS", "device milliseconds to give the bridge before closing it (default 5000)",
       [o](const std::string& v, std::string& e) {
         char* end = nullptr;
         const unsigned long ms = std::strtoul(v.c_str(), &end, 10);
         // The empty check is needed because strtoul then leaves end on the terminator; "abc"
         // stops at its first letter and is refused. The limit is ten minutes.
         if (v.empty() || *end != '\0' || ms > 600000) {
           e = "needs 0..600000";
           return false;
         }
         o->forMs = static_cast<uint32_t>(ms);
         return true;
       }},
  };
  sub.configure = [o](DeviceSettings& settings) -> std::string {
    // The bridge's waits for the unit's answers are device time: against a unit that answers
    // in real time they must pass in real time too.
    if (!o->unitTty.empty()) settings.realtime = true;
    return {};
  };
  sub.prepare = [o](Session& session) -> std::string {
    if (!Tvbridge_Install(session.Device())) return "cannot install Tvbridge.exe";
    if (!o->unitTty.empty()) {
      // Checked here and not in the option handlers, as --script and --pty may come in either
      // order.
      if (!o->script.empty()) return "--script is for the simulated unit, not with --pty";
      if (!ce::sim::ConfigureSerialPort(session.Device(), kPort, ce::sim::SerialBackend::Tty(o->unitTty))) {
        return "cannot put the tty on COM3:";
      }
      return {};
    }
    tvsim::TvScript script = tvsim::DefaultTvScript();
    if (!o->script.empty()) {
      std::ifstream in(o->script, std::ios::binary);
      if (!in) return "cannot read " + o->script;
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string error;
      auto parsed = tvsim::ParseTvScript(text, &error);
      if (!parsed) return o->script + ": " + error;
      script = std::move(*parsed);
    }
    o->sim = std::make_shared<tvsim::TvSim>(std::move(script));
    if (!tvsim::AttachToDevice(session.Device(), o->sim, kPort)) return "cannot attach the unit to COM3:";
    return {};
  };
  sub.run = [o](Session& session) -> int { return RunBridge(session, *o); };
  return sub;
}

}  // namespace devsim
