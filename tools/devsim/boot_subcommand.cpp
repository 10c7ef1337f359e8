/*
 * Boots a simulated device, drives it along a timeline of taps, drags, screenshots and platform
 * events, and reports what the boot left. The options turn their arguments into timed actions in
 * one shared BootState; configure adds the random hand's steps and sorts the list, prepare
 * installs the programs and the image, and run walks the list with a single index. Actions marked
 * for the timeline run on a guest thread, where the clock can move, the others from the host
 * between two guest runs. Printed lines pass through a log ordered by device time. The stages
 * build on each other and must run in that order.
 */
#include "tools/devsim/utf_text.h"
#include "tools/devsim/boot_subcommand.h"
#include "tools/devsim/random_hand.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <sstream>

#include "app_shell/igniter/igniter.h"
#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/popups/cautionbox/cautionbox.h"
#include "app_shell/popups/lumcursor/lumcursor.h"
#include "app_shell/popups/unplug/unplug.h"
#include "app_shell/shellcommon/stand_ins.h"
#include "app_shell/startdeck/startdeck.h"
#include "app_shell/systemsetting/systemsetting.h"
#include "app_shell/tracewatch/tracewatch.h"
#include "app_shell/tracewatch/tracewatch_dialog.h"
#include "app_shell/warden/warden.h"
#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/hardware.h"
#include "ce/sim/media.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/notifications.h"
#include "ce/sim/power.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "drivers/airwave/airwave_module.h"
#include "install/calibration/calibration.h"
#include "install/common/kept_shell.h"
#include "install/deployer/deployer.h"
#include "install/setup/setup.h"
#include "install/tallywise/tallywise.h"
#include "install/wceload/wceload.h"
#include "media/kinolet/variant/qm7_player_app.h"
#include "media/pictarn/album/pictarn.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "engine/program/positor_program.h"
#include "tools/devsim/gps_port.h"
#include "tools/devsim/gps_run_reader.h"
#include "tools/bbsim/bb_device.h"
#include "tools/bbsim/bbsim.h"
#include "tools/bbsim/scenario_config.h"
#include "tvbridge/tvbridge.h"
#include "tools/bbsim/scenario_sbas.h"
#include "tools/bbsim/scenario_sky.h"
#include "tools/devsim/boot_bluetooth.h"
#include "tools/devsim/boot_image.h"
#include "tools/devsim/script_lines.h"

namespace devsim {
namespace {

// "COM<n>" of the "<name> n" line of the engine's configuration; `fallback` when it names none.
std::string KorPort(const std::filesystem::path& korCfg, const std::string& name, int fallback) {
  // A file that cannot be opened yields no lines, so the fallback is used then too.
  std::ifstream in(korCfg);
  std::string key;
  int port = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // The first line with the right name and a positive number wins: "DSP_COM 1" gives "COM1".
    // Lines whose second field is no number fail the extraction and are passed over.
    if (fields >> key >> port && key == name && port > 0) return "COM" + std::to_string(port);
  }
  return "COM" + std::to_string(fallback);
}

// The baseband's port ("DSP_COM", COM1 without it).
std::string BasebandPort(const std::filesystem::path& korCfg) { return KorPort(korCfg, "DSP_COM", 1); }

constexpr char kEntryProgram[] = "\\ShellDisk\\Shell\\WynShell.exe";
// The longest sleep of the timeline: debug lines are collected and printed at least this often
// while no action is running.
constexpr int64_t kSliceMs = 100;

struct TimedAction {
  int64_t atMs = 0;
  std::string what;  // for the log
  std::function<void(Session&)> act;
  bool onTimeline = false;  // runs on the timeline's guest thread (input, screenshots)
};

// Lines of the run with their device times, printed in time order. Program ends of one
// millisecond come first (a restart ends every program before the new ones start), then the
// starts in the order the programs were started (their process ids), then the rest.
constexpr uint64_t kEndOrder = 1;
// Programs on guest threads and the timeline add lines at the same time, so the mutex guards the
// map and the counter. Lines wait here until they are printed, which lets one added later still
// take its place by time.
class RunLog {
 public:
  void Add(int64_t ms, std::string line, uint64_t order = 0) {
    std::lock_guard lock(mu_);
    // The key is the time, then the order. At 5000 ms a program end has order 1, the start of
    // process 40 has order 40, and a plain line has 2^40 plus a running count, which keeps plain
    // lines in the order they were added. Two ends in one millisecond share a key, hence the
    // multimap.
    lines_.emplace(Key{ms, order != 0 ? order : kLater + ++count_}, std::move(line));
  }
  void PrintUpTo(int64_t ms, std::ostream& out) {
    std::lock_guard lock(mu_);
    // Every line at `ms` or before; `ms` may be the largest time (the whole log).
    auto end = lines_.upper_bound(Key{ms, std::numeric_limits<uint64_t>::max()});
    // A time of 12034 ms is printed as "[  12.034] ".
    for (auto it = lines_.begin(); it != end; ++it) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "[%8.3f] ", static_cast<double>(it->first.first) / 1000.0);
      out << stamp << it->second << "\n";
    }
    // What was printed is dropped, so repeated calls with a growing time print no line twice.
    lines_.erase(lines_.begin(), end);
  }

 private:
  using Key = std::pair<int64_t, uint64_t>;
  // Lies above the largest 32-bit process id, so a plain line cannot sort before a program start
  // of the same millisecond.
  static constexpr uint64_t kLater = 1ull << 40;
  std::mutex mu_;
  uint64_t count_ = 0;
  std::multimap<Key, std::string> lines_;
};

// An application on the engine's port from the power-on: each GGA sentence's fix goes to the
// report's CSV as it is read, with the device second of the read; the port's text is not kept.
struct GpsPortReader {
  // The name is widened byte by byte, which is enough for a port name in ASCII. The CSV is opened
  // here, so an earlier report at that path is emptied when the run begins.
  GpsPortReader(const std::string& portName, const std::string& reportPath)
      : port(portName.begin(), portName.end()), csv(reportPath, std::ios::binary), reader(nullptr, &csv) {}
  std::u16string port;  // "COM<n>:" of the engine's "NMEA_COM"
  std::mutex mu;
  std::ofstream csv;    // guarded by mu
  GpsRunReader reader;  // guarded by mu
  std::atomic<bool> stop{false};
};

// The reader's guest thread: opens the engine's port once the engine offers it (again after
// the engine ended), and reads until told to stop.
void ReadGpsPort(GpsPortReader* r) {
  GpsPortClient client(r->port);
  while (!r->stop.load()) {
    // The port exists only while the engine offers it, so a failed open is tried again after half
    // a second of device time.
    if (!client.Open()) {
      ce::Sleep(500);
      continue;
    }
    std::string_view got;
    double deviceS = 0;
    // A failed or empty read goes back to the loop's head, where the stop flag is tested and the
    // port is opened again if need be.
    if (!client.Read(&got, &deviceS) || got.empty()) continue;
    // Taken after the read and not around it: a reader waiting for data then does not hold up the
    // end of the run, which needs the same mutex to close the CSV.
    const std::lock_guard lock(r->mu);
    r->reader.Add(got.data(), got.size(), deviceS);
  }
}

// Shared by the option handlers and by configure, prepare and run, whose closures keep it alive.
// The actions stored inside it refer back to it by plain pointer; a shared pointer there would
// form a cycle and the state would never be freed.
struct BootState {
  std::string modelPath;
  std::string gpsReportPath;
  std::shared_ptr<GpsPortReader> gpsReader;
  std::string cardDir;
  int width = 480, height = 272;
  std::vector<TimedAction> actions;
  std::shared_ptr<RunLog> log = std::make_shared<RunLog>();
  // Built in prepare for the device and dropped before run returns.
  std::unique_ptr<ce::sim::MessageBoxScript> boxes;
  std::shared_ptr<bbsim::BbSim> sim = std::make_shared<bbsim::BbSim>();
  bbsim::ScenarioConfig sky;
  uint8_t acLine = 1;
  uint8_t percent = 100;
  bool watcherShown = false;  // the debug watcher's "Show" value set before the boot
  // Together with the next flag this tells a restart in the middle of a session, which cannot be
  // resumed, from one before it.
  bool sessionStarted = false;
  bool sessionOver = false;  // a BootSession returned: the run ends
  int sessionCode = 0;
  BootBluetooth bt;
  // --random-hand: the seed of a hand at random from device second randomFromMs on.
  std::optional<uint64_t> randomSeed;
  int64_t randomFromMs = 0;
};

bool ParsePoint(const std::string& text, ce::POINT* pt) {
  int x = 0, y = 0;
  char tail = 0;
  // The trailing %c catches anything after the second number: "12,34" converts two fields and
  // passes, "12,34x" converts three and "12" one, and both are refused.
  if (std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &tail) != 2) return false;
  *pt = ce::POINT{x, y};
  return true;
}

// Needs a guest thread, as it uses the device's registry. When the key cannot be opened, the old
// driver name stays.
void SetClientDriver(const char16_t* driver) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Drivers\\USB\\FunctionDrivers", 0, nullptr, 0, 0, nullptr, &key,
                         &disposition) != ce::ERROR_SUCCESS) {
    return;
  }
  const std::u16string text(driver);
  // The size is in bytes and includes the terminator: "Serial_Class" has 12 characters and is
  // stored as 26 bytes.
  ce::RegSetValueEx(key, u"DefaultClientDriver", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(text.c_str()),
                    static_cast<ce::DWORD>((text.size() + 1) * 2));
  ce::RegCloseKey(key);
}

// Called on a guest thread in prepare, before the boot, so the value is already there when
// Tracewatch starts.
void ShowWatcher() {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, tracewatch::kSettingsKey, 0, nullptr, 0, 0, nullptr, &key,
                         &disposition) != ce::ERROR_SUCCESS) {
    return;
  }
  const ce::DWORD show = 1;
  ce::RegSetValueEx(key, tracewatch::kShowValue, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&show),
                    sizeof show);
  ce::RegCloseKey(key);
}

// The platform's side of an event: what a cable, a card, the charger or the power key does.
// `state` outlives the actions (they are kept in it), so they hold it by pointer.
std::function<void(Session&)> EventAction(const std::string& name, BootState* state) {
  // Returns an empty function for a name it does not know or a number it refuses. Callers rely on
  // that to check the text while the options are read, long before the action runs.
  if (name == "usb=mass" || name == "usb=serial") {
    const bool serial = name == "usb=serial";
    return [serial](Session& s) {
      // The driver name is written before the cable goes in, so it is in place when the device
      // reacts to the connection.
      s.RunAsGuest([serial] { SetClientDriver(serial ? u"Serial_Class" : u"Mass_Storage_Class"); });
      ce::sim::SetUsbCable(s.Device(), true);
    };
  }
  if (name == "usb=off") return [](Session& s) { ce::sim::SetUsbCable(s.Device(), false); };
  if (name == "card=in") return [](Session& s) { ce::sim::InsertStorageCard(s.Device()); };
  if (name == "card=out") return [](Session& s) { ce::sim::RemoveStorageCard(s.Device()); };
  if (name == "store=full" || name == "store=room") {
    const bool full = name == "store=full";
    return [full](Session& s) { ce::sim::SetStoreFull(s.Device(), full); };
  }
  if (name == "wake") return [](Session& s) { ce::sim::SuspendAndWake(s.Device()); };
  if (name == "power") return [](Session& s) { ce::sim::PressPowerButton(s.Device()); };
  if (name == "watcher=off") {
    // A watcher shown with --watcher hidden again.
    return [](Session& s) {
      // These actions are called from the host, while window calls belong to the device's side, so
      // the work is handed to a guest thread. With no such window nothing happens.
      s.RunAsGuest([] {
        if (const ce::HWND watcher = ce::FindWindow(nullptr, u"Tracewatch")) ce::ShowWindow(watcher, ce::SW_HIDE);
      });
    };
  }
  if (name.rfind("launch=", 0) == 0) {
    // What the launcher's buttons send: a launch code to the supervisor.
    char* end = nullptr;
    const long code = std::strtol(name.c_str() + 7, &end, 10);
    // Refuses an argument without digits, with text after them, or below zero. "launch=14" is read
    // from offset 7 and gives 14.
    if (end == name.c_str() + 7 || *end != '\0' || code < 0) return nullptr;
    return [code](Session& s) {
      s.RunAsGuest([code] {
        if (const ce::HWND warden = ce::FindWindow(nullptr, u"Warden")) {
          // Posted, not sent: the action does not wait for the supervisor to start the program.
          ce::PostMessage(warden, shell::WM_AP_LAUNCH_APP, static_cast<ce::WPARAM>(code), 0);
        }
      });
    };
  }
  // Reports charger and level together from the values kept in the state, so a change of one
  // carries the other along. The script it sets is a single point at the present device time.
  auto power = [state](Session& s) {
    ce::sim::BatteryPoint p;
    p.atMs = s.Device().NowMs();
    p.acLine = state->acLine;
    p.percent = state->percent;
    // At 80 percent with the charger connected the battery charges; at 100 percent, or on battery,
    // it does not.
    p.charging = state->acLine == 1 && state->percent < 100;
    ce::sim::SetBatteryScript(s.Device(), {p});
  };
  if (name == "ac=0" || name == "ac=1") {
    const uint8_t ac = name == "ac=1" ? 1 : 0;
    return [state, power, ac](Session& s) {
      // Changed when the action runs and not when its text is read, so several power events take
      // effect in time order and not in the order of the options.
      state->acLine = ac;
      power(s);
    };
  }
  if (name.rfind("battery=", 0) == 0) {
    char* end = nullptr;
    const long p = std::strtol(name.c_str() + 8, &end, 10);
    // The bounds matter for the cast below, which stores the level in eight bits.
    if (end == name.c_str() + 8 || *end != '\0' || p < 0 || p > 100) return nullptr;
    return [state, power, p](Session& s) {
      state->percent = static_cast<uint8_t>(p);
      power(s);
    };
  }
  return nullptr;
}

// A failed write is told on the error stream, and the screenshot action that calls this lets the
// run go on.
bool WriteShot(Session& session, const std::string& file) {
  const ce::sim::Image image = ce::sim::CaptureScreen(session.Device());
  std::string error;
  if (!ce::sim::WritePng(file, image, &error)) {
    session.Err() << "devsim boot: " << error << "\n";
    return false;
  }
  return true;
}

// Every program of the catalogue reports its start and its end to the run's log.
void LogProgramStarts(ce::sim::Device& device, std::shared_ptr<RunLog> log) {
  // Takes a copy of each registered program, wraps its main function and adds it back under the
  // same name. Only programs in the catalogue at this moment are wrapped, so the call has to
  // follow the installs.
  auto& catalogue = ce::sim::CatalogueOf(device);
  for (const std::string& name : catalogue.ProgramNames()) {
    ce::sim::ProgramSpec spec = *catalogue.FindProgram(name);
    ce::sim::ProgramMain inner = spec.main;
    spec.main = [log, inner, name](ce::HINSTANCE i, ce::HINSTANCE p, ce::LPWSTR c, int s) {
      // The process id orders starts that fall in the same millisecond. It is read inside the new
      // program, so it is that program's own id.
      log->Add(ce::GetTickCount(), "start " + name, ce::GetCurrentProcessId());
      try {
        const int code = inner(i, p, c, s);
        log->Add(ce::GetTickCount(), "end " + name + " (" + std::to_string(code) + ")", kEndOrder);
        return code;
      } catch (const ce::sim::ThreadUnwind&) {
        // The simulator ends a guest thread by throwing this through it. The line is logged and
        // the exception passed on, since swallowing it would keep the termination from completing.
        log->Add(ce::GetTickCount(), "end " + name + " (terminated)", kEndOrder);
        throw;
      }
    };
    catalogue.AddProgram(std::move(spec));
  }
}

void ReportRegistry(Session& session, std::ostream& out) {
  const struct {
    ce::HKEY root;
    const char* rootName;
    const char16_t* path;
  } keys[] = {
      {ce::HKEY_LOCAL_MACHINE, "HKLM", u"Platform"},
      {ce::HKEY_LOCAL_MACHINE, "HKLM", u"NVQGPS"},
      {ce::HKEY_CURRENT_USER, "HKCU", u"ControlPanel\\Language"},
      {ce::HKEY_CURRENT_USER, "HKCU", u"ControlPanel\\Backlight"},
      {ce::HKEY_CURRENT_USER, "HKCU", u"ControlPanel\\Volume"},
  };
  for (const auto& k : keys) {
    std::vector<std::string> lines;
    // The registry is read on a guest thread into `lines`, which are printed after that thread is
    // done. A key that does not exist contributes no lines.
    session.RunAsGuest([&] {
      ce::HKEY key;
      if (ce::RegOpenKeyEx(k.root, k.path, 0, 0, &key) != ce::ERROR_SUCCESS) return;
      for (ce::DWORD i = 0;; ++i) {
        char16_t name[128];
        ce::DWORD nameSize = 128;
        uint8_t data[1024];  // a path value takes 512 bytes
        ce::DWORD dataSize = sizeof data;
        ce::DWORD type = 0;
        if (ce::RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ce::ERROR_SUCCESS) break;
        std::string value;
        if (type == ce::REG_DWORD && dataSize == 4) {
          // The bytes are joined low byte first: 00 01 00 00 gives 256. The top byte is widened to
          // unsigned before the shift, which also makes the whole value print as unsigned.
          value = std::to_string(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
        } else if (type == ce::REG_SZ) {
          std::u16string text;
          // Stops at a zero character or at the end of the data, so a text stored without a
          // terminator is read too. The test j + 1 < dataSize leaves out an odd last byte.
          for (ce::DWORD j = 0; j + 1 < dataSize && (data[j] | data[j + 1]) != 0; j += 2)
            text.push_back(static_cast<char16_t>(data[j] | (data[j + 1] << 8)));
          value = "\"" + Utf8(text) + "\"";
        } else {
          char hex[4];
          for (ce::DWORD j = 0; j < dataSize; ++j) {
            std::snprintf(hex, sizeof hex, "%02X ", data[j]);
            value += hex;
          }
          // Takes off the blank after the last byte; the test is for a value of no bytes, where
          // there is nothing to take off.
          if (!value.empty()) value.pop_back();
        }
        lines.push_back(std::string("  ") + k.rootName + "\\" + Utf8(k.path) + " " +
                        Utf8(std::u16string_view(name, nameSize)) + " = " + value);
      }
      ce::RegCloseKey(key);
    });
    for (const auto& l : lines) out << l << "\n";
  }
}

}  // namespace

// Splits at the first colon, so a later one stays in the rest: "12:launch=14" gives 12 and
// "launch=14". An empty rest is refused, but both outputs have been written by then, so a caller
// must not read them as valid after a false return.
bool ParseSecondsPrefix(const std::string& text, double* second, std::string* rest) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  const std::string number = text.substr(0, colon);
  const double t = std::strtod(number.c_str(), &end);
  // Written as !(t >= 0) so that a NaN, for which any comparison is false, is refused too. The
  // upper bound keeps the later conversion to milliseconds well inside 64 bits.
  if (end == nullptr || *end != '\0' || !(t >= 0) || t > 1e7) return false;
  *second = t;
  *rest = text.substr(colon + 1);
  return !rest->empty();
}

bool ParseBootEvent(const std::string& text, double* second, std::string* name, std::string* error) {
  std::string rest;
  // The action is built just to learn whether the name is known and is dropped without being run.
  // The state made for it lives until the end of this condition, which is as long as the action
  // does.
  if (!ParseSecondsPrefix(text, second, &rest) || !EventAction(rest, std::make_shared<BootState>().get())) {
    *error =
        "expected T:NAME with NAME usb=mass|serial|off, card=in|out, store=full|room, ac=0|1, battery=P, launch=CODE, "
        "watcher=off, "
        "wake or power, got \"" +
        text + "\"";
    return false;
  }
  *name = rest;
  return true;
}

namespace {

// The closures below share `state`, so one state belongs to one subcommand. `settings` is held by
// reference in the "--hw" handler and must outlive the subcommand.
Subcommand MakeBoot(DeviceSettings& settings, const std::shared_ptr<BootState>& state) {
  Subcommand sub;
  sub.name = "boot";
  sub.summary =
      "Powers the device on as the device does: the platform starts \"WynShell.exe\", whose stand-in starts the boot "
      "console Igniter, which starts Tracewatch and Warden; Warden applies the model file and starts the launcher, "
      "the GPS engine (with the simulated baseband) and the Bluetooth programs. Programs that are not built yet are "
      "stand-ins with their window title and class. Prints program starts and ends, debug lines and message boxes "
      "(answered at once) with device times, then the registry values the boot left.";
  // Set before the options are read, so this is a default that later settings replace.
  settings.seconds = 30;
  settings.programs.push_back(kEntryProgram);
  auto addAction = [state](double second, std::string what, std::function<void(Session&)> act,
                           bool onTimeline = false) {
    // Seconds become whole milliseconds, the fraction cut off: 12.5 is stored as 12500. Actions
    // are appended in the order given and sorted later in configure.
    state->actions.push_back({static_cast<int64_t>(second * 1000.0), std::move(what), std::move(act), onTimeline});
  };
  // Parses one timed argument for the options and the script alike. `kind` is both the form
  // expected after the colon and the word shown in the error text; a kind that is none of the
  // three handled first is taken as a platform event.
  auto addLine = [state, addAction](const std::string& kind, const std::string& arg, std::string& e) -> bool {
    double t = 0;
    std::string rest;
    if (!ParseSecondsPrefix(arg, &t, &rest)) {
      e = "expected T:" + kind;
      return false;
    }
    if (kind == "FILE") {
      // Marked for the timeline, so the picture is taken on the guest thread at its place among
      // the taps and drags.
      addAction(
          t, "screenshot " + rest, [rest](Session& s) { WriteShot(s, rest); }, true);
      return true;
    }
    if (kind == "X,Y") {
      ce::POINT pt{};
      if (!ParsePoint(rest, &pt)) {
        e = "expected T:X,Y";
        return false;
      }
      // Input takes device time (the stylus is held): it runs where the clock can move. The
      // touch panel reports the resting stylus once more before it lifts.
      addAction(
          t, "tap " + rest,
          [pt](Session& s) {
            // The tap takes 50 ms of device time: down, 25 ms, the same point again, 25 ms, up.
            // Actions due in the meantime run after it.
            ce::sim::DeviceInput input(s.Device());
            input.StylusDown(pt);
            input.Wait(25);
            input.StylusMove(pt);
            input.Wait(25);
            input.StylusUp(pt);
          },
          true);
      return true;
    }
    if (kind == "X,Y-X,Y") {
      // The search begins at index 1 so that a minus sign in front of the first X is not taken for
      // the separator: "-5,10-20,30" is split at index 5.
      const size_t dash = rest.find('-', 1);
      ce::POINT from{}, to{};
      if (dash == std::string::npos || !ParsePoint(rest.substr(0, dash), &from) ||
          !ParsePoint(rest.substr(dash + 1), &to)) {
        e = "expected T:X,Y-X,Y";
        return false;
      }
      addAction(
          t, "drag " + rest,
          [from, to](Session& s) {
            std::vector<ce::POINT> path;
            // 21 points, both ends included. Multiplying before dividing keeps the integer steps
            // even and makes the last point exact: from 0 to 30 the path goes 0, 1, 3, 4 and so on
            // to 30.
            for (int i = 0; i <= 20; ++i) {
              path.push_back({from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20});
            }
            ce::sim::DeviceInput input(s.Device());
            input.Drag(path);
          },
          true);
      return true;
    }
    // An event is left off the timeline's thread: it runs from the host while the device's clock
    // stands still.
    auto act = EventAction(rest, state.get());
    if (!act) {
      e = "unknown event \"" + rest +
          "\" (usb=mass|serial|off, card=in|out, store=full|room, ac=0|1, battery=P, launch=CODE, watcher=off, wake, "
          "power)";
      return false;
    }
    addAction(t, "event " + rest, act);
    return true;
  };
  sub.options = {
      {"--model", "FILE", "the model file \"ZUVovud.ini\" to boot with (copied into the shell folder)",
       [state](const std::string& v, std::string& e) {
         // Checked while the options are read, so a wrong path is reported before a device is set
         // up; the copy itself is made in prepare.
         if (!std::filesystem::is_regular_file(v)) {
           e = "no such file: " + v;
           return false;
         }
         state->modelPath = v;
         return true;
       }},
      {"--bt", "FILE",
       "the phone program, the mini pad and the simulated Bluetooth module with the phones of this scenario file",
       [state](const std::string& v, std::string& e) {
         e = LoadBootBluetooth(v, &state->bt);
         return e.empty();
       }},
      {"--bt-faults", "FILE", "fault script of the simulated Bluetooth module and its phones (with --bt)",
       [state](const std::string& v, std::string& e) {
         e = LoadBootBluetoothFaults(v, &state->bt);
         return e.empty();
       }},
      {"--hw", "sku=N,bt=0|1", "the hardware's SKU (1 or 2) and whether a Bluetooth module is fitted",
       [&settings](const std::string& v, std::string& e) {
         std::stringstream parts(v);
         std::string part;
         // The parts may come in either order and one may be left out, in which case the identity
         // keeps its earlier value.
         while (std::getline(parts, part, ',')) {
           if (part == "sku=1" || part == "sku=2") {
             settings.identity.sku = part == "sku=2" ? 2 : 1;
           } else if (part == "bt=0" || part == "bt=1") {
             settings.identity.bluetoothFitted = part == "bt=1";
           } else {
             e = "expected sku=1|2 and bt=0|1, got \"" + part + "\"";
             return false;
           }
         }
         return true;
       }},
      {"--watcher", "", "shows the debug watcher (its registry value \"Show\" set to 1 before the boot)",
       [state](const std::string&, std::string&) {
         state->watcherShown = true;
         return true;
       }},
      ScreenSizeOption(&state->width, &state->height),
      {"--card", "DIR", "a host folder as the storage card, in the slot from the start (its files are copied)",
       [state](const std::string& v, std::string& e) {
         if (!std::filesystem::is_directory(v)) {
           e = "no such folder: " + v;
           return false;
         }
         state->cardDir = v;
         return true;
       }},
      {"--random-hand", "SEED[@T]",
       "from device second T (default 30) to the end, a hand at random from SEED: taps (most on the controls on "
       "screen), drags, double taps and key presses, one every 0.3 to 3 s; each step is printed",
       [state](const std::string& v, std::string& e) {
         const size_t at = v.find('@');
         char* end = nullptr;
         const unsigned long long seed = std::strtoull(v.c_str(), &end, 10);
         double from = 30;
         // The seed has to start the text and end at its end or at the "@": "7@45" gives seed 7
         // from second 45, and "7x" is refused.
         const bool seedOk = end != v.c_str() && (*end == '\0' || *end == '@');
         if (seedOk && at != std::string::npos) {
           char* fromEnd = nullptr;
           from = std::strtod(v.c_str() + at + 1, &fromEnd);
           // A start that does not parse becomes -1, so the check below turns it down together
           // with a bad seed.
           if (fromEnd == v.c_str() + at + 1 || *fromEnd != '\0' || !(from >= 0)) from = -1;
         }
         if (!seedOk || !(from >= 0)) {
           e = "expected SEED or SEED@T, got \"" + v + "\"";
           return false;
         }
         state->randomSeed = seed;
         state->randomFromMs = static_cast<int64_t>(from * 1000.0);
         return true;
       }},
      {"--card-out", "T[-T2]", "take the storage card out at device second T (and put it back at T2); may repeat",
       [addLine](const std::string& v, std::string& e) {
         const size_t dash = v.find('-');
         // "20-35" becomes the two events "20:card=out" and "35:card=in". Without a dash the
         // position is npos and substr takes the whole text.
         if (!addLine("NAME", v.substr(0, dash) + ":card=out", e)) return false;
         if (dash == std::string::npos) return true;
         char* end = nullptr;
         const double out = std::strtod(v.c_str(), nullptr), back = std::strtod(v.c_str() + dash + 1, &end);
         // The return has to lie strictly after the removal, since two events at one time would
         // run without a moment between them.
         if (end == nullptr || *end != '\0' || !(back > out)) {
           e = "expected T or T-T2 with T2 after T, got \"" + v + "\"";
           return false;
         }
         return addLine("NAME", v.substr(dash + 1) + ":card=in", e);
       }},
      {"--shot", "T:FILE", "write the screen as PNG at device second T; may repeat",
       [addLine](const std::string& v, std::string& e) { return addLine("FILE", v, e); }},
      {"--tap", "T:X,Y", "tap the screen at device second T; may repeat",
       [addLine](const std::string& v, std::string& e) { return addLine("X,Y", v, e); }},
      {"--drag", "T:X,Y-X,Y", "drag the stylus from one point to another at device second T; may repeat",
       [addLine](const std::string& v, std::string& e) { return addLine("X,Y-X,Y", v, e); }},
      {"--event", "T:NAME",
       "what the platform sends at device second T: usb=mass|serial|off, card=in|out, store=full|room, ac=0|1, "
       "battery=P, wake, "
       "power (the power button: sleep, or wake a sleeping device), launch=CODE (a launcher button's request to "
       "Warden, 6 the photo album) or watcher=off (hides the debug "
       "watcher); may "
       "repeat",
       [addLine](const std::string& v, std::string& e) { return addLine("NAME", v, e); }},
      {"--faults", "FILE", "fault script of the simulated baseband (as devsim gps takes it)",
       [state](const std::string& v, std::string& e) {
         std::ifstream in(v, std::ios::binary);
         std::stringstream text;
         text << in.rdbuf();
         std::string error;
         // The open is tested first, so an unreadable file is not loaded as an empty script. The
         // faults go straight into the baseband that prepare attaches later.
         if (!in || !state->sim->LoadFaults(text.str(), &error)) {
           e = in ? v + ": " + error : "cannot read " + v;
           return false;
         }
         return true;
       }},
      {"--gps-report", "FILE",
       "an application reads the engine's port (kor.cfg's NMEA_COM) from the power-on; each GGA sentence's fix as CSV "
       "to FILE, "
       "with the device second it was read",
       [state](const std::string& v, std::string&) {
         state->gpsReportPath = v;
         return true;
       }},
      {"--script", "FILE",
       "lines \"shot T:FILE\", \"tap T:X,Y\", \"drag T:X,Y-X,Y\" or \"event T:NAME\" (blank lines and lines starting "
       "with # are skipped)",
       [addLine](const std::string& v, std::string& e) {
         return ReadScriptLines(
             v,
             [&addLine](const std::string& verb, const std::string& arg, std::string& lineError) {
               // Maps the script's verb to the kind the matching option uses, so a script line and
               // that option take the same path and give the same errors.
               const std::string kind = verb == "shot"    ? "FILE"
                                        : verb == "tap"   ? "X,Y"
                                        : verb == "drag"  ? "X,Y-X,Y"
                                        : verb == "event" ? "NAME"
                                                          : "";
               if (kind.empty()) {
                 lineError = "unknown command \"" + verb + "\"";
                 return false;
               }
               return addLine(kind, arg, lineError);
             },
             e);
       }},
  };
  // Runs once the options are known: the random steps need the final length of the run, and the
  // sort needs the complete list of actions.
  sub.configure = [state](DeviceSettings& device) -> std::string {
    if (std::string e = ConfigureSimulatedSky(state->sky, device, *state->sim); !e.empty()) return e;
    if (state->randomSeed) {
      // The steps' times come from the seed; what each step does is drawn when it comes, from
      // what the screen then shows.
      SeededDraw times(*state->randomSeed);
      const uint64_t seed = *state->randomSeed;
      const int64_t endMs = static_cast<int64_t>(device.seconds * 1000.0);
      // The step is stored in the state's own list, so it takes a plain pointer and does not keep
      // its owner alive.
      BootState* raw = state.get();
      uint64_t step = 0;
      // The first step comes 300 to 3000 ms after the start: from 30000 it falls between 30300 and
      // 33000. Steps that would fall at the run's end or later are not made.
      for (int64_t t = state->randomFromMs + times.Between(300, 3000); t < endMs; t += times.Between(300, 3000)) {
        // The empty text keeps the timeline from logging a line beforehand; the step logs its own
        // once it knows what it did. The step number is captured by value, so each action keeps
        // its own.
        state->actions.push_back({t, "",
                                  [raw, seed, step](Session& s) {
                                    const std::string did =
                                        RandomHandStep(s.Device(), seed, step, raw->width, raw->height);
                                    raw->log->Add(ce::GetTickCount(), "hand " + std::to_string(step) + ": " + did);
                                  },
                                  true});
        ++step;
      }
    }
    // Stable, so actions of the same time keep the order in which they were given, which a caller
    // may count on when it queues two for one second.
    std::stable_sort(state->actions.begin(), state->actions.end(),
                     [](const TimedAction& a, const TimedAction& b) { return a.atMs < b.atMs; });
    return {};
  };
  sub.prepare = [state](Session& session) -> std::string {
    ce::sim::Device& device = session.Device();
    ce::sim::ConfigureScreen(device, state->width, state->height);
    const std::u16string folder = kShellFolder;
    // The platform's start: a shell kept aside by an installation that did not finish comes
    // back before anything of the shell runs.
    auto platform = device.NewProcess(u"platform");
    platform->Run([] { install::BringBackKeptShell(); });
    platform->Terminate(0);
    if (std::string e = InstallShellPrograms(device); !e.empty()) return e;
    if (std::string bt = InstallBootBluetooth(device, state->bt); !bt.empty()) return bt;
    std::string error;
    // File and registry calls need a guest process, so a short-lived one carrying Warden's path in
    // the shell folder writes the image. It is ended before the boot begins.
    auto writer = device.NewProcess(u"imagewriter");
    ce::sim::SetProgramPath(*writer, folder + u"Warden.exe");
    writer->Run([&] {
      // Any image setting other than "fresh" is treated as "configured".
      error = WriteBootImage(session.Settings().image == "fresh" ? "fresh" : "configured");
      if (state->watcherShown) ShowWatcher();
      const std::string kor = "DSP_COM 1\nbaudrate 921600\n";
      // CREATE_NEW fails when the file exists, so an engine configuration already on the device is
      // kept. The file has to be there before the baseband is attached below, because its port is
      // read from it.
      ce::HANDLE f =
          ce::CreateFile((folder + u"kor.cfg").c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_NEW, 0, nullptr);
      if (f != ce::INVALID_HANDLE_VALUE) {
        ce::DWORD written = 0;
        ce::WriteFile(f, kor.data(), static_cast<ce::DWORD>(kor.size()), &written, nullptr);
        ce::CloseHandle(f);
      }
    });
    writer->Terminate(0);
    if (!error.empty()) return error;
    if (std::string e = AttachSimulatedBaseband(device, state->sim); !e.empty()) return e;
    std::error_code ec;
    // Copied after the image was written. Put there earlier, the file would make the device look
    // as if it had an image, and the registry values would not be seeded.
    if (!state->modelPath.empty()) {
      const auto target = device.FileSystemRoot() / "ShellDisk" / "Shell" / "ZUVovud.ini";
      std::filesystem::copy_file(state->modelPath, target, std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) return "cannot copy the model file: " + ec.message();
    }
    if (!state->cardDir.empty()) {
      // The install tools an install card carries run from it, as on the device: registered
      // here, their files then replaced by the card's own.
      if (!ce::sim::StorageCardInserted(device)) ce::sim::InsertStorageCard(device);
      const std::filesystem::path card = state->cardDir;
      // A tool is registered only when the card folder carries it, and while a card is in the
      // slot.
      if ((std::filesystem::exists(card / "Deployer.exe", ec) && !Deployer_Install(device)) ||
          (std::filesystem::exists(card / "Tallywise.exe", ec) && !Tallywise_Install(device)) ||
          (std::filesystem::exists(card / "Setup.dll", ec) && !Setup_Install(device))) {
        return "cannot install the card's install tools";
      }
      // The card is out while its files are copied, so the device sees it arrive once, complete,
      // when it is put back in.
      ce::sim::RemoveStorageCard(device);
      const auto parked = device.Root() / "stores" / "DSK1" / "Part00";
      std::filesystem::create_directories(parked, ec);
      std::filesystem::copy(
          state->cardDir, parked,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) return "cannot copy the card folder: " + ec.message();
      ce::sim::InsertStorageCard(device);
    }
    // After the installs, the card's tools included, since programs registered later would not be
    // logged.
    LogProgramStarts(device, state->log);
    auto log = state->log;
    // The callback holds the log by shared pointer. It runs when a box is answered, and its line
    // takes the device time of that moment.
    state->boxes = std::make_unique<ce::sim::MessageBoxScript>(device, [log](const ce::sim::MessageBoxRecord& box) {
      log->Add(ce::GetTickCount(), "message box \"" + Utf8(box.text) + "\" caption \"" + Utf8(box.caption) +
                                       "\" answered " + std::to_string(box.answer));
    });
    return {};
  };
  sub.run = [state](Session& session) -> int {
    ce::sim::Device& device = session.Device();
    int64_t endMs = static_cast<int64_t>(session.Settings().seconds * 1000.0);
    // A negative time means that no power cut was asked for.
    if (session.PowerCutAtMs() >= 0) endMs = std::min(endMs, session.PowerCutAtMs());  // the run stops there
    uint64_t logged = 0;
    // Declared outside the loops, so the timeline goes on with the next action after a restart or
    // a host action and does not begin again.
    size_t next = 0;
    // Moves the device's new debug lines into the log and prints what is due. `logged` marks how
    // far the device's log was read. The lines carry the time at which they are collected, not
    // that at which they were written.
    auto drainDebug = [&] {
      const int64_t now = device.NowMs();
      for (std::string& line : device.DebugLogSince(logged, &logged)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        state->log->Add(now, "debug: " + line);
      }
      state->log->PrintUpTo(now, session.Out());
    };
    std::shared_ptr<ce::sim::Process> gpsClient;
    if (!state->gpsReportPath.empty()) {
      // Read here because prepare has by now made sure of the file. Without an "NMEA_COM" line the
      // port is "COM9:".
      const std::string name =
          KorPort(device.FileSystemRoot() / "ShellDisk" / "Shell" / "kor.cfg", "NMEA_COM", 9) + ":";
      state->gpsReader = std::make_shared<GpsPortReader>(name, state->gpsReportPath);
    }
    // The application reading the engine's port, started again with the device after a restart
    // (which ends every process): the report goes on across restarts.
    const auto startGpsClient = [&] {
      // Called for the first start and after each restart. The reader object belongs to the state,
      // so the CSV stays open while the processes that read for it come and go.
      if (state->gpsReader == nullptr) return;
      gpsClient = device.NewProcess(u"gpsclient");
      GpsPortReader* reader = state->gpsReader.get();
      gpsClient->StartThread([reader]() -> ce::DWORD {
        ReadGpsPort(reader);
        return 0;
      });
    };
    startGpsClient();
    // Set by the host after a restart but acted on inside the next guest run, as the device has to
    // be up again before a process can be started on it.
    bool gpsClientDue = false;
    // The timeline runs on one guest thread: device time then moves only in its sleeps. The
    // platform's actions (cable, card, charger, power key) run from the host between two such
    // runs, while the clock stands still, as the hardware acts from outside the programs. A
    // device restart ends the timeline's thread with every process: the device starts again
    // and the timeline goes on from where it was.
    for (;;) {
      bool hostActionDue = false;
      // False when the guest thread was ended from outside before its function returned, by a
      // restart or a power cut.
      const bool whole = session.RunAsGuest([&] {
        if (gpsClientDue) {
          gpsClientDue = false;
          startGpsClient();
        }
        for (;;) {
          drainDebug();
          const int64_t now = device.NowMs();
          while (next < state->actions.size() && state->actions[next].atMs <= now) {
            // Returns without moving `next`, so the host finds this same action after the guest
            // run. Reaching it in list order keeps platform events in sequence with taps and
            // screenshots.
            if (!state->actions[next].onTimeline) {
              hostActionDue = true;
              return;
            }
            // The index moves on before the action runs. An action that restarts the device ends
            // this thread in the middle, and with the index unmoved it would be repeated after
            // each restart.
            const TimedAction& action = state->actions[next++];
            if (!action.what.empty()) state->log->Add(now, action.what);  // a hand's step says its own
            action.act(session);
          }
          // Tested after the due actions, so one that falls exactly on the end time still runs.
          if (now >= endMs || state->sessionOver) return;
          int64_t until = std::min(endMs, now + kSliceMs);
          if (next < state->actions.size()) until = std::min(until, state->actions[next].atMs);
          // Sleeps to the next action, the end or one slice, whichever is nearest: at 1000 ms with
          // an action at 1040 it sleeps 40 ms, with nothing near 100. At least 1 ms, so that the
          // clock moves.
          ce::Sleep(static_cast<ce::DWORD>(std::max<int64_t>(until - now, 1)));
        }
      });
      if (!whole) {
        // Asked first, because a power cut ends the guest thread just as a restart does, but
        // nothing starts again after it.
        if (session.PowerCut()) break;
        // The restart has thrown away the session's call stack, so it cannot be taken up again;
        // the run ends with code 1.
        if (state->sessionStarted && !state->sessionOver) {
          session.Err() << "devsim: the device restarted during the session\n";
          state->sessionCode = 1;
          break;
        }
        // The device starts again in the next run: the reader with it.
        gpsClientDue = true;
        continue;
      }
      // The guest run came to its own end and left nothing for the host: time is up or the session
      // is over.
      if (!hostActionDue) break;
      const TimedAction& action = state->actions[next++];
      // The platform's action is printed before it acts: what the programs do in answer (a
      // program the card starts) comes after it, whenever the host's thread gets to run.
      state->log->Add(device.NowMs(), action.what);
      state->log->PrintUpTo(device.NowMs(), session.Out());
      action.act(session);
    }
    drainDebug();
    if (session.CutPowerIfDue()) {
      // The device is off: nothing of it runs to report, the files are what it left.
      drainDebug();
      // The largest time prints whatever is left, lines stamped later than the last drain
      // included.
      state->log->PrintUpTo(INT64_MAX, session.Out());
      session.Out() << DescribeCut(ce::sim::GetPowerCutRecord(device)) << "\n";
      state->boxes.reset();
      return state->sessionCode;
    }
    // The end report is held until the end-of-run saves are done: a power cut inside one of
    // them leaves a device that reports nothing, only the cut.
    std::ostringstream report;
    // The flag is set and the process ended before the device runs on for half a second, which
    // gives the reader's thread time to go. The mutex then makes sure that no sentence is being
    // added while the CSV is closed.
    if (gpsClient) {
      state->gpsReader->stop.store(true);
      gpsClient->Terminate(0);
      session.RunFor(0.5);
      const std::lock_guard lock(state->gpsReader->mu);
      // Within this block the name means the CSV and hides the run's report outside it.
      std::ofstream& report = state->gpsReader->csv;
      report.close();
      // A stream keeps its failure, so one test after the close covers the opening, the writes and
      // the final flush.
      if (!report) {
        session.Err() << "devsim boot: cannot write " << state->gpsReportPath << "\n";
        state->sessionCode = 1;
      }
    }
    report << "windows (top first):\n" << ce::sim::DescribeWindows(device);
    std::string listed;
    // Asks the watcher's list box for its entries on a guest thread. Without the window the list
    // stays empty and its line is printed with nothing after the colon.
    session.RunAsGuest([&] {
      const ce::HWND watcher = ce::FindWindow(nullptr, u"Tracewatch");
      if (!watcher) return;
      const auto n = ce::SendDlgItemMessage(watcher, 1000, ce::LB_GETCOUNT, 0, 0);
      for (ce::LRESULT i = 0; i < n; ++i) {
        char16_t text[64] = {};
        ce::SendDlgItemMessage(watcher, 1000, ce::LB_GETTEXT, static_cast<ce::WPARAM>(i),
                               reinterpret_cast<ce::LPARAM>(text));
        listed += (listed.empty() ? "" : ", ") + Utf8(text);
      }
    });
    report << "Tracewatch lists (newest first): " << listed << "\n";
    report << "registry after the boot:\n";
    ReportRegistry(session, report);
    report << "backlight brightness applied: " << ce::sim::GetBacklightState(device).brightness << "\n";
    unsigned status = 0;
    session.RunAsGuest([&] {
      // The status printed is the one read before the stop, so it tells how the engine stood at
      // the end of the run. The stop is asked for only when that status is 1.
      status = Positor_Read_Status();
      if (status == 1) Positor_Stop(10000);
    });
    report << "engine status at the end: " << status << "\n";
    ReportBootBluetooth(state->bt, report);
    // Asked again because the guest runs above move the device on and the cut can fall in one of
    // them.
    if (session.PowerCut()) {
      drainDebug();
      state->log->PrintUpTo(INT64_MAX, session.Out());
      session.Out() << DescribeCut(ce::sim::GetPowerCutRecord(device)) << "\n";
    } else {
      session.Out() << report.str();
    }
    state->boxes.reset();
    return state->sessionCode;
  };
  return sub;
}

}  // namespace

// Initialises the sky, sets the device's boot clock to the time the sky starts, so that both
// agree, and joins the sky with the SBAS log into the scenario the baseband plays. The baseband
// gets the scenario only after both steps succeed.
std::string ConfigureSimulatedSky(const bbsim::ScenarioConfig& config, DeviceSettings& settings, bbsim::BbSim& sim) {
  auto sky = std::make_shared<bbsim::SkyScenario>();
  std::string error;
  if (!sky->Init(config, &error)) return error;
  settings.bootUtcMs = sky->StartUtcMs();
  std::shared_ptr<bbsim::Scenario> scenario;
  if (!bbsim::Bbsim_Add_Sbas_Log(sky, config, &scenario, &error)) return error;
  sim.SetScenario(scenario);
  return {};
}

std::string AttachSimulatedBaseband(ce::sim::Device& device, const std::shared_ptr<bbsim::BbSim>& sim) {
  // The baseband sits on the port the engine's "kor.cfg" names.
  const std::string port = BasebandPort(device.FileSystemRoot() / "ShellDisk" / "Shell" / "kor.cfg");
  // The engine's configuration has to be in the shell folder by now; without it the port falls
  // back to COM1.
  if (!bbsim::AttachToDevice(device, port, sim)) return "cannot attach the simulated baseband";
  return {};
}

std::string InstallShellPrograms(ce::sim::Device& device) {
  const std::u16string folder = kShellFolder;
  if (!LumApi_Install(device, folder + u"LumApi.dll") || !Airwave_Install(device, folder + u"Airwave.dll") ||
      !Warden_Install(device, folder + u"Warden.exe") || !Igniter_Install(device, folder + u"Igniter.exe") ||
      !Tracewatch_Install(device, folder + u"Tracewatch.exe") || !Positor_Install(device, folder + u"Positor.exe") ||
      !Tvbridge_Install(device, folder + u"Tvbridge.exe") ||
      !Calibration_Install(device, folder + u"Calibration.exe") || !Wceload_Install(device) ||
      !Pictarn_Install(device, folder + u"Pictarn.exe") || !Startdeck_Install(device, folder + u"Startdeck.exe") ||
      !LumCursor_Install(device, folder + u"LumCursor.exe") || !Unplug_Install(device, folder + u"Unplug.exe") ||
      !Cautionbox_Install(device, folder + u"Cautionbox.exe") || !SystemSetting_InstallAll(device) ||
      !shell::InstallShellStandIns(device)) {
    return "cannot install the shell's programs";
  }
  // The audio player in place of its stand-in, with the music library and the media layer.
  if (!Songstore_Install(device) || !Tunedeck_Install(device, folder + u"Tunedeck.exe") ||
      !ce::sim::InstallQuartz(device)) {
    return "cannot install the audio player";
  }
  // The video player in place of its stand-in.
  if (!kinolet::Kinolet_InstallWithFilters(device)) return "cannot install the video player";
  return {};
}

// Each call makes a fresh state, so two boot subcommands share no actions or log.
Subcommand BootSubcommand(DeviceSettings& settings) { return MakeBoot(settings, std::make_shared<BootState>()); }

// Adds the caller's session to an ordinary boot as one more timed action on the guest thread.
// Configure sorts it in among the others, and the run ends when it returns, with its result as the
// exit code.
Subcommand BootSubcommandWith(DeviceSettings& settings, double second, BootSession session) {
  auto state = std::make_shared<BootState>();
  Subcommand sub = MakeBoot(settings, state);
  BootState* raw = state.get();
  state->actions.push_back({static_cast<int64_t>(second * 1000.0), "session",
                            [raw, session](Session& s) {
                              // Set before the call, while `sessionOver` is set after it: a
                              // restart in between leaves the first true and the second false,
                              // which is how the run recognises a broken session.
                              raw->sessionStarted = true;
                              raw->sessionCode = session(s);
                              raw->sessionOver = true;
                            },
                            true});
  // Has to follow MakeBoot, which sets 30 seconds. As milliseconds it is 1e9, far beyond what a
  // session is expected to take.
  settings.seconds = 1e6;  // the session ends the run
  return sub;
}

}  // namespace devsim
