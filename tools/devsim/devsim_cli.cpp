/*
 * Turns a devsim command line into one simulated device run. A table of options, each with a
 * handler that writes into a DeviceSettings, is filled by a generic parser. Session copies the
 * settings, prepares the root folder, builds the device and owns a guest process in which devsim's
 * own device calls run. CommandSet::Main drives it in a fixed order: parse, configure, build the
 * session, install the programs, ports and peers, start the bridges and programs, then run and
 * report. Under virtual time the device clock is held except inside guest runs, so host delays
 * don't show in the results. A power cut or a device restart can end a guest run early, and the
 * session methods check for both.
 */
#include "tools/devsim/devsim_cli.h"

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>

#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/audio.h"
#include "ce/sim/hardware.h"
#include "ce/sim/power.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "tools/devsim/device_image.h"
#include "tools/devsim/host_room.h"
#include "tools/devsim/utf_text.h"
#include "app_shell/shellcommon/stand_ins.h"

namespace devsim {
namespace {

// Succeeds only when the whole text is one decimal number: empty text, a leading space or "+", an
// overflow or a trailing character gives false. On a trailing character `out` is already written
// ("12x" leaves 12), so callers must not use it after false.
bool ParseInt(std::string_view text, int64_t& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// `out` stays as it was on failure. from_chars also reads "inf" and "nan"; isfinite turns them
// away, and it is needed for NaN because both range comparisons are false for it.
bool ParseSeconds(const std::string& text, double& out, std::string& error) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 1e7) {
    error = "not a number of seconds (0 to 10000000): \"" + text + "\"";
    return false;
  }
  out = v;
  return true;
}

// Reads base 8, so "0600" gives 384 (rw for the owner), while "0800" stops at the 8 and is refused
// because text is left over. The 0777 limit keeps out the set-id and sticky bits.
bool ParseMode(const std::string& text, mode_t& out, std::string& error) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 8);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v > 0777) {
    error = "not an octal permission mode such as 0600: \"" + text + "\"";
    return false;
  }
  out = static_cast<mode_t>(v);
  return true;
}

// Help text starts at column 26. A head of 26 characters or more gets a line of its own, with the
// help on the next line at the same column, so there is at least one space between the two.
void FormatOptions(std::ostream& o, const std::vector<Option>& options) {
  for (const Option& opt : options) {
    std::string head = "  " + opt.name + (opt.metavar.empty() ? "" : " " + opt.metavar);
    o << head;
    if (head.size() < 26) {
      o << std::string(26 - head.size(), ' ');
    } else {
      o << "\n" << std::string(26, ' ');
    }
    o << opt.help << "\n";
  }
}

// Parses args[first..] against the table. Empty, or the error text.
std::string ParseOptions(const std::vector<std::string>& args, size_t first, const std::vector<Option>& table,
                         bool& wantHelp) {
  // Handlers run at once, in command-line order, and the first bad argument ends the loop. A
  // --help after it is therefore not seen, while one before it has already set wantHelp.
  for (size_t i = first; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      wantHelp = true;
      continue;
    }
    std::string value;
    bool inlineValue = false;
    // Splits at the first "=" only, so "--pty=COM9=/tmp/gps" becomes the option "--pty" with the
    // value "COM9=/tmp/gps". Words without a leading "--" are left whole, which lets an operand
    // contain "=".
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    // The first match wins. Main relies on this when it puts a subcommand's options in front of
    // the device options.
    auto it = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.name == arg; });
    if (it == table.end() && !arg.empty() && arg[0] != '-') {  // a subcommand's operand (option named "")
      auto operand = std::find_if(table.begin(), table.end(), [](const Option& o) { return o.name.empty(); });
      if (operand != table.end()) {
        std::string error;
        if (!operand->apply(arg, error)) return arg + ": " + error;
        continue;
      }
    }
    // Reached by an unknown option, by a plain word when the table has no operand entry, and by an
    // empty argument, which is reported as unexpected.
    if (it == table.end()) {
      return arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument \"" + arg + "\"";
    }
    if (it->metavar.empty()) {
      if (inlineValue) return "option " + arg + " takes no value";
    } else if (!inlineValue) {
      if (i + 1 >= args.size()) return "option " + arg + " needs a value " + it->metavar;
      // Takes the next word whatever it looks like, so "--seconds --help" hands "--help" to the
      // seconds handler instead of showing the help.
      value = args[++i];
    }
    std::string error;
    if (!it->apply(value, error)) return arg + ": " + error;
  }
  return {};
}

}  // namespace

// Splits at commas, then each point at colons. "0:1:100,60000:0:100" gives two points: external
// power at 0 ms, then battery power from 60000 ms, both at 100 %. On failure `out` keeps the
// points read before the bad one.
bool ParseBatteryScript(const std::string& text, std::vector<ce::sim::BatteryPoint>& out, std::string& error) {
  out.clear();
  std::stringstream points(text);
  std::string point;
  while (std::getline(points, point, ',')) {
    std::vector<std::string> fields;
    std::stringstream parts(point);
    std::string field;
    while (std::getline(parts, field, ':')) fields.push_back(field);
    int64_t at = 0, ac = 0, percent = 0;
    const bool charging = fields.size() == 4 && fields[3] == "c";
    // The field count is tested first, so the indexing after it stays in range. A point may have
    // the same time as the one before it; only going back in time is refused.
    if ((fields.size() != 3 && !charging) || !ParseInt(fields[0], at) || !ParseInt(fields[1], ac) ||
        !ParseInt(fields[2], percent) || at < 0 || (ac != 0 && ac != 1) || percent < 0 || percent > 100 ||
        (!out.empty() && at < out.back().atMs)) {
      error = "bad battery point \"" + point + "\" (MS:AC:PERCENT[:c], times rising, AC 0 or 1, 0-100 %)";
      return false;
    }
    // The checks above limit `ac` to 0 or 1 and `percent` to 0-100, so the narrowing to a byte
    // loses nothing.
    out.push_back({at, static_cast<uint8_t>(ac), static_cast<uint8_t>(percent), charging, {}});
  }
  if (out.empty()) {
    error = "empty battery script";
    return false;
  }
  return true;
}

// The handler keeps both pointers, so the targets must outlive the option. They are written only
// for an exact match; other text leaves them unchanged.
Option ScreenSizeOption(int* width, int* height) {
  return {"--screen", "WxH", "screen size, 480x272 (default) or 320x240",
          [width, height](const std::string& v, std::string& e) {
            if (v == "480x272" || v == "320x240") {
              *width = v == "480x272" ? 480 : 320;
              *height = v == "480x272" ? 272 : 240;
              return true;
            }
            e = "expected 480x272 or 320x240";
            return false;
          }};
}

// Each handler captures `s` by reference: the settings must outlive the returned table and every
// copy of it. A repeated option overwrites its earlier value, except --start, --port and --pty,
// which append.
std::vector<Option> DeviceOptions(DeviceSettings& s) {
  return {
      {"--root", "DIR", "device root folder, kept after the run (default: a fresh temporary folder, removed)",
       [&s](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "empty folder name";
           return false;
         }
         s.root = v;
         return true;
       }},
      {"--image", "PROFILE",
       "device image installed into a root that has none: configured (default; registry backup present), "
       "fresh (first boot with touch calibration) or none",
       [&s](const std::string& v, std::string& e) {
         // Checked while parsing, so a misspelt profile is a usage error (exit code 2) before any
         // folder is made.
         if (!IsImageProfile(v)) {
           e = "expected fresh, configured or none, got \"" + v + "\"";
           return false;
         }
         s.image = v;
         return true;
       }},
      {"--cold", "", "cold boot: the registry starts from the seed (default)",
       [&s](const std::string&, std::string&) { return s.coldBoot = true; }},
      {"--warm", "", "warm boot: the registry snapshot in the root is loaded",
       [&s](const std::string&, std::string&) {
         // Written as two statements because a handler's result means success: `return s.coldBoot
         // = false` would be taken for a bad value. The flags that set true can return the
         // assignment itself.
         s.coldBoot = false;
         return true;
       }},
      {"--registry-seed", "FILE", "registry text loaded at a cold boot",
       [&s](const std::string& v, std::string& e) {
         if (!std::filesystem::is_regular_file(v)) {
           e = "no such file: " + v;
           return false;
         }
         s.registrySeed = v;
         return true;
       }},
      {"--start", "PATH", "start the program at this device path (\\Windows\\X.exe); may repeat",
       [&s](const std::string& v, std::string& e) {
         if (v.empty() || v.front() != '\\') {
           e = "expected a device path beginning with \\, got \"" + v + "\"";
           return false;
         }
         s.programs.push_back(v);
         return true;
       }},
      {"--port", "NAME=tty:PATH", "back the native port NAME (COM1) with a Linux tty or pty; may repeat",
       [&s](const std::string& v, std::string& e) {
         auto spec = ce::sim::ParseSerialPortSpec(v, e);
         if (!spec) return false;
         s.ports.push_back(*spec);
         return true;
       }},
      {"--pty", "PORT[=LINK]",
       "bridge the device port PORT (COM9:) to a pseudo-terminal, with an optional symbolic link; may repeat",
       [&s](const std::string& v, std::string& e) {
         // Splits at the first "=": "COM9=/tmp/gps" gives port "COM9" and link "/tmp/gps". "COM9="
         // is refused, since a link was announced but not named.
         BridgeSetting b;
         size_t eq = v.find('=');
         b.port = v.substr(0, eq);
         if (eq != std::string::npos) b.link = v.substr(eq + 1);
         if (b.port.empty() || (eq != std::string::npos && b.link.empty())) {
           e = "expected PORT or PORT=LINK, got \"" + v + "\"";
           return false;
         }
         // Both "COM9" and "COM9:" are accepted; the stored name has the colon either way.
         if (b.port.back() != ':') b.port += ':';
         s.bridges.push_back(b);
         return true;
       }},
      {"--pty-mode", "MODE", "permissions of the bridged pseudo-terminals (octal, default 0600: owner only)",
       [&s](const std::string& v, std::string& e) { return ParseMode(v, s.ptyMode, e); }},
      {"--realtime", "", "run on the host's clock (default: virtual time, as fast as possible)",
       [&s](const std::string&, std::string&) { return s.realtime = true; }},
      {"--virtual", "", "run in virtual time (the default)",
       [&s](const std::string&, std::string&) {
         s.realtime = false;
         return true;
       }},
      {"--seconds", "N", "device seconds to run before the report (default 0)",
       [&s](const std::string& v, std::string& e) { return ParseSeconds(v, s.seconds, e); }},
      {"--battery", "POINTS",
       "battery script MS:AC:PERCENT[:c],... (device ms, external power 0/1, charge, c = charging); "
       "the charge moves linearly between points with the same power state",
       [&s](const std::string& v, std::string& e) { return ParseBatteryScript(v, s.battery, e); }},
      {"--storage-card", "", "the storage card (\\SDMMC) is in at the start",
       [&s](const std::string&, std::string&) { return s.storageCard = true; }},
      {"--card-readonly", "", "the storage card's write-protect switch is on: every change to it fails",
       [&s](const std::string&, std::string&) { return s.cardReadOnly = true; }},
      {"--store-full", "",
       "the device's own store (every folder but the card's) has no room once devsim has set the device up: "
       "a write that adds bytes fails with ERROR_DISK_FULL",
       [&s](const std::string&, std::string&) { return s.storeFull = true; }},
      {"--sku", "N", "hardware SKU the device reports (1 or 2, default 1)",
       [&s](const std::string& v, std::string& e) {
         // Parsed into a local of 64 bits, so the stored SKU changes only once the value is known
         // to be 1 or 2.
         int64_t sku = 0;
         if (ParseInt(v, sku) && (sku == 1 || sku == 2)) {
           s.identity.sku = static_cast<uint32_t>(sku);
           return true;
         }
         e = "bad --sku value \"" + v + "\" (1 or 2)";
         return false;
       }},
      {"--no-bluetooth", "", "the device reports no Bluetooth module",
       [&s](const std::string&, std::string&) {
         s.identity.bluetoothFitted = false;
         return true;
       }},
      {"--serial-number", "TEXT", "serial number the device reports",
       [&s](const std::string& v, std::string&) {
         s.identity.serialNumber = v;
         return true;
       }},
      {"--power-cut", "WHEN",
       "cut the power: T (device seconds), T+K (inside the Kth file operation from T on), op=N (inside the Nth "
       "file operation of the run) or op=N,file=NAME (of those on one file); ,keep=B: a cut write keeps B bytes "
       "(default half). The device stops at once: nothing after it reaches the files",
       [&s](const std::string& v, std::string& e) {
         // Parsed into a local plan so that text which fails to parse leaves the stored plan as it
         // was. A second --power-cut replaces the first.
         ce::sim::PowerCutPlan plan;
         if (!ce::sim::ParsePowerCut(v, &plan, &e)) return false;
         s.powerCut = plan;
         return true;
       }},
      {"--fs-log", "FILE",
       "list the run's file operations in FILE as they happen: index, seconds, program, kind, size, path, target "
       "(tab-separated)",
       [&s](const std::string& v, std::string& e) {
         if (v.empty()) {
           e = "empty file name";
           return false;
         }
         s.fsLog = v;
         return true;
       }},
      {"--suspend-ms", "N", "how long the device sleeps at each power-off (device ms, default 60000)",
       [&s](const std::string& v, std::string& e) {
         // Parses straight into the setting, whose -1 means the device's default. A refused value
         // may remain there, which does no harm in Main because the error ends the command before
         // a session is built.
         if (ParseInt(v, s.suspendMs) && s.suspendMs >= 0) return true;
         e = "bad --suspend-ms value \"" + v + "\"";
         return false;
       }},
  };
}

// Order matters here. The root must exist and hold its image before the device is built on it,
// because the image may supply the registry seed passed in the options. An image error does not
// stop the construction; the caller has to check ImageError().
Session::Session(DeviceSettings settings, std::ostream& out, std::ostream& err)
    : settings_(std::move(settings)), out_(out), err_(err) {
  if (settings_.root.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "devsim-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer with the name it created. Only a folder made here
    // sets temporaryRoot_, so a root given by the user is not deleted at the end.
    if (::mkdtemp(tmpl.data()) != nullptr) {
      settings_.root = tmpl;
      temporaryRoot_ = true;
    }
  }
  if (!settings_.root.empty() && settings_.image != kImageNone) {
    imageError_ = InstallImage(settings_.image, settings_.root);
    // A seed given with --registry-seed wins over the one from the image.
    if (imageError_.empty() && settings_.registrySeed.empty()) {
      settings_.registrySeed = InstalledRegistrySeed(settings_.root);
    }
  }
  ce::sim::DeviceOptions options;
  options.root = settings_.root;
  options.clock = settings_.realtime ? ce::sim::ClockMode::Real : ce::sim::ClockMode::Virtual;
  options.cold_boot = settings_.coldBoot;
  options.registry_seed = settings_.registrySeed;
  options.boot_utc_ms = settings_.bootUtcMs;
  device_ = std::make_unique<ce::sim::Device>(options);
  ce::sim::SetHardwareIdentity(*device_, settings_.identity);
  // Battery script and suspend time are passed on only when set; otherwise the device keeps its
  // own defaults.
  if (!settings_.battery.empty()) ce::sim::SetBatteryScript(*device_, settings_.battery);
  if (settings_.suspendMs >= 0) ce::sim::SetSuspendDuration(*device_, settings_.suspendMs);
  if (settings_.cardReadOnly) ce::sim::SetStorageCardLock(*device_, true);
  if (settings_.storageCard) ce::sim::InsertStorageCard(*device_);
  if (!settings_.fsLog.empty() && !ce::sim::SetFileOpLog(*device_, settings_.fsLog)) {
    err_ << "devsim: cannot write " << settings_.fsLog.string() << "\n";
  }
  // Armed before the ports, programs and fixtures are set up, so a cut can also fall inside
  // set-up. Main handles that case separately.
  if (settings_.powerCut) ce::sim::SetPowerCut(*device_, *settings_.powerCut);
  guest_ = device_->NewProcess(u"devsim");
  // Remembers which boot guest_ belongs to. FollowRestart waits for the count after this one.
  guestBoot_ = ce::sim::GetRestartRecord(*device_).count;
  // From here on virtual time stands still until RunInProcess releases it for a guest run.
  if (!settings_.realtime) {
    device_->HoldClock();
    clockHeld_ = true;
  }
}

// May be called more than once: the list is emptied, so the destructor's own call then finds
// nothing to stop. Stopped bridges no longer appear in Report.
void Session::StopBridges() {
  for (auto& b : bridges_) b->Stop();
  bridges_.clear();
}

// Takes things down in reverse order of dependence: the bridges use the device, the guest process
// belongs to it, and the device works in the root folder. The folder can go only after the device
// has gone.
Session::~Session() {
  StopBridges();
  if (clockHeld_) device_->ReleaseClock();
  guest_.reset();
  device_.reset();
  if (temporaryRoot_) {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(settings_.root, ec);
  }
}

bool Session::PowerCut() { return ce::sim::PowerIsCut(*device_); }

// A plan that names a file operation gives -1 even if it also has a time, because that cut has to
// happen inside the operation and not when the clock reaches a moment.
int64_t Session::PowerCutAtMs() const {
  const auto& plan = settings_.powerCut;
  return plan && plan->at_ms && !plan->op ? *plan->at_ms : -1;
}

// Also true when the power was already cut, so callers can use the result as "the run is over".
bool Session::CutPowerIfDue() {
  if (PowerCut()) return true;
  const int64_t at = PowerCutAtMs();
  if (at < 0 || device_->NowMs() < at) return false;
  ce::sim::CutPower(*device_);
  return true;
}

// The result is false both when fn never started and when it was stopped part way. `finished` is
// set as the last step of the guest function, so it stays false if the process ends inside fn.
bool Session::RunAsGuest(const std::function<void()>& fn) {
  if (PowerCut()) return false;  // a device without power runs nothing
  FollowRestart();
  // Checked again because following a restart starts the programs, and a planned cut can strike
  // during that.
  if (PowerCut()) return false;
  bool finished = false;
  RunInProcess(*guest_, [&] {
    fn();
    finished = true;
  });
  return finished;
}

// Does nothing while the guest process is alive. StartPrograms calls RunAsGuest, which comes back
// here, so guest_ must be replaced before that call: the new process has not exited, and the
// nested call returns at once.
void Session::FollowRestart() {
  if (!guest_->HasExited() || PowerCut()) return;
  // Every process has ended; the device starts again once they all have.
  constexpr int64_t kStartWaitMs = 120000;
  // A timeout is reported but not fatal: a new guest process is made all the same.
  if (!ce::sim::WaitForRestart(*device_, guestBoot_ + 1, kStartWaitMs)) {
    err_ << "devsim: devsim's process ended without a device restart\n";
  }
  guest_ = device_->NewProcess(u"devsim");
  // Read afresh instead of adding one, so the stored count matches the device even if it restarted
  // more than once meanwhile.
  guestBoot_ = ce::sim::GetRestartRecord(*device_).count;
  ++restarts_;
  if (std::string e = StartPrograms(); !e.empty()) err_ << "devsim: after the restart: " << e << "\n";
}

// RunAsGuest and outside callers share this path. With a real-time clock there is nothing to hold
// or release, so fn runs directly.
void Session::RunInProcess(ce::sim::Process& process, const std::function<void()>& fn) {
  if (!clockHeld_) {
    process.Run(fn);
    return;
  }
  process.Run([this, &fn] {
    // Created before the clock is released, so its destructor holds the clock again however the
    // scope is left, including by an exception. Without it a run that ended early would leave
    // virtual time moving between guest runs.
    struct Hold {
      ce::sim::Device& device;
      ~Hold() { device.HoldClock(); }
    } holdAgain{*device_};
    device_->ReleaseClock();
    fn();
    // What fn set going at this device time runs to its next wait before the host goes on: the
    // host's next steps (new processes, windows, the report) then never race the device's
    // programs, and two runs of one scenario print the same bytes.
    ce::sim::WaitUntilOthersWait();
  });
}

// Stops at the first port that fails; those before it stay configured.
std::string Session::ConfigurePorts() {
  for (const auto& p : settings_.ports) {
    if (!ce::sim::ConfigureSerialPort(*device_, p.portName, p.backend)) return "cannot configure port " + p.portName;
  }
  return {};
}

// Bridges come first, so that a program opening its port right after the start finds the bridge in
// place. If a later step fails, bridges already started stay in bridges_ and are stopped with the
// session.
std::string Session::StartProgramsAndBridges() {
  for (const auto& b : settings_.bridges) {
    ce::sim::PtyBridgeOptions options;
    options.portName = b.port;
    options.linkPath = b.link;
    options.mode = settings_.ptyMode;
    options.tap = b.tap;
    std::string error;
    auto bridge = ce::sim::PtyBridge::Start(*device_, options, error);
    if (!bridge) return "cannot bridge " + b.port + ": " + error;
    bridges_.push_back(std::move(bridge));
  }
  if (std::string e = StartPrograms(); !e.empty()) return e;
  // Set only when every start passed without an error; Report prints this list.
  started_ = settings_.programs;
  return {};
}

// Used for the first start and again after each restart. Each program gets its own guest run, so
// under virtual time one program reaches its first wait before the next is created. A run stopped
// by a power cut leaves `error` empty and so does not count as a failure.
std::string Session::StartPrograms() {
  std::string error;
  for (const auto& path : settings_.programs) {
    RunAsGuest([&] {
      std::u16string wide(path.begin(), path.end());
      ce::PROCESS_INFORMATION pi;
      if (!ce::CreateProcess(wide.c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        error = "cannot start " + path + ": not in the catalogue or no such file";
        return;
      }
      ce::CloseHandle(pi.hProcess);
    });
    if (!error.empty()) return error;
  }
  return {};
}

void Session::RunFor(double seconds) {
  if (seconds <= 0) return;
  // ParseSeconds admits 10000000 s, which is 1e10 ms and more than a 32-bit DWORD holds. The cap
  // of 4.0e9 ms keeps the cast below in range.
  double ms = std::min(seconds * 1000.0, 4.0e9);
  const int64_t cutAt = PowerCutAtMs();
  // Shortens the sleep to end at the planned cut: with the cut at 5000 ms, the clock at 3000 ms
  // and 10 s asked for, it sleeps 2000 ms. A cut time already past gives 0, so the sleep is
  // skipped and the power is cut straight away.
  if (cutAt >= 0) ms = std::min(ms, static_cast<double>(std::max<int64_t>(cutAt - device_->NowMs(), 0)));
  if (ms > 0) RunAsGuest([ms] { ce::Sleep(static_cast<ce::DWORD>(ms)); });
  CutPowerIfDue();
}

namespace {

// Must run on a guest thread, as it uses the device's registry calls. Lists a parent before its
// children. Depth runs from 0 to 4, so keys down to five levels below the root are listed and
// deeper ones are left out.
void ListKeys(ce::HKEY root, const std::u16string& rootName, const std::u16string& path, int depth,
              std::vector<std::string>& out) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(root, path.empty() ? nullptr : path.c_str(), 0, ce::KEY_READ, &key) != ce::ERROR_SUCCESS) return;
  for (ce::DWORD i = 0;; ++i) {
    char16_t name[256];
    // Reset for each key, because RegEnumKeyEx takes the buffer size in this variable and returns
    // the name's length in it. Kept across rounds, a short name would make the buffer look too
    // small for a longer one.
    ce::DWORD size = 256;
    if (ce::RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ce::ERROR_SUCCESS) break;
    std::u16string child = path.empty() ? std::u16string(name, size) : path + u"\\" + std::u16string(name, size);
    out.push_back(Utf8(rootName + u"\\" + child));
    if (depth < 4) ListKeys(root, rootName, child, depth + 1, out);
  }
  ce::RegCloseKey(key);
}

}  // namespace

// A cut at a time alone has no operation, and the text ends after the time: 12500 ms gives "power
// cut at 12.5 s".
std::string DescribeCut(const ce::sim::PowerCutRecord& cut) {
  std::ostringstream o;
  o << "power cut at " << cut.at_ms / 1000.0 << " s";
  if (cut.inside) {
    const ce::sim::FileOp& op = *cut.inside;
    o << " inside file operation " << op.index << " (" << ce::sim::FileOpKindName(op.kind) << " " << op.path
      << (op.target.empty() ? "" : " -> " + op.target) << " by " << op.program;
    // Bytes kept are named only for writes and copies, the kinds that move file content.
    if (op.kind == ce::sim::FileOpKind::Write || op.kind == ce::sim::FileOpKind::Copy) {
      o << ", " << cut.bytes_kept << " of " << op.size << " bytes kept";
    }
    o << ")";
  }
  return o.str();
}

void Session::Report(std::ostream& o) {
  o << "device root: " << settings_.root.string() << (temporaryRoot_ ? " (temporary, removed at the end)" : "") << "\n";
  o << "device image: " << settings_.image << "\n";
  o << "clock: " << (settings_.realtime ? "real time" : "virtual time") << ", "
    << (settings_.coldBoot ? "cold" : "warm") << " boot, device time " << device_->NowMs() << " ms\n";

  std::vector<std::string> keys;
  // Registry access needs a guest run, so after a power cut the list is empty and the count reads
  // 0. The file list below is read from the host folder and still works then.
  RunAsGuest([&] {
    ListKeys(ce::HKEY_LOCAL_MACHINE, u"HKLM", u"", 0, keys);
    ListKeys(ce::HKEY_CURRENT_USER, u"HKCU", u"", 0, keys);
  });
  o << "registry keys (" << keys.size() << "):\n";
  for (const auto& k : keys) o << "  " << k << "\n";

  std::vector<std::string> files;
  std::error_code ec;
  const auto fsRoot = device_->FileSystemRoot();
  // Uses the error_code forms for opening and stepping, so a folder that can't be read ends the
  // listing early instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(fsRoot, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = std::filesystem::relative(it->path(), fsRoot, ec).generic_string();
    // Shows host paths as device paths: "Windows/a.exe" becomes "\Windows\a.exe".
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files.push_back("\\" + rel + " (" + std::to_string(it->file_size(ec)) + " bytes)");
  }
  // Directory order is unspecified, so sorting is what makes two reports of the same content
  // equal.
  std::sort(files.begin(), files.end());
  o << "files (" << files.size() << "):\n";
  for (const auto& f : files) o << "  " << f << "\n";

  auto& catalogue = ce::sim::CatalogueOf(*device_);
  o << "catalogue modules:";
  for (const auto& m : catalogue.ModuleNames()) o << " " << m;
  o << "\ncatalogue programs:";
  for (const auto& p : catalogue.ProgramNames()) o << " " << p;
  o << "\nserial ports:";
  for (const auto& p : ce::sim::ConfiguredSerialPorts(*device_)) o << " " << p;
  o << "\nstream devices:";
  for (const auto& d : ce::sim::ActiveDeviceNames(*device_)) o << " " << d;
  const auto power = ce::sim::GetPowerStatus(*device_);
  // The int() conversions make the values print as numbers even where a field is a byte type,
  // which a stream would print as a character.
  o << "\npower: external " << int(power.acLine) << ", battery " << int(power.percent) << " % (flag "
    << int(power.batteryFlag) << "), " << ce::sim::PowerEvents(*device_).size() << " suspend/wake events, "
    << ce::sim::GetRestartRecord(*device_).count << " restarts";
  o << "\nstorage card: " << (ce::sim::StorageCardInserted(*device_) ? "in" : "out");
  if (const auto cut = ce::sim::GetPowerCutRecord(*device_); cut.cut) o << "\n" << DescribeCut(cut);
  const auto fm = ce::sim::GetFmChipState(*device_);
  if (fm.writeCount > 0) {
    // Works from kHz in whole numbers and cuts to one decimal: 98750 gives 98, then 750 / 100 = 7,
    // printed as "98.7".
    o << "\nFM transmitter: " << fm.frequencyKHz() / 1000 << "." << fm.frequencyKHz() % 1000 / 100 << " MHz, "
      << (fm.transmitting() ? "on" : "off") << (fm.muted() ? ", muted" : "");
  }
  const auto audio = ce::sim::GetAudioLog(*device_);
  o << "\naudio log: " << audio.entries.size() << " entries (" << audio.dropped << " dropped) in "
    << (device_->Root() / "audio").string();
  o << "\nprograms started:";
  for (const auto& p : started_) o << " " << p;
  o << "\n";
  for (const auto& b : bridges_) {
    o << "bridge: " << b->SlavePath() << (b->LinkPath().empty() ? "" : " (link " + b->LinkPath() + ")") << ", port "
      << (b->PortOpen() ? "open" : "not open") << ", " << b->BytesToOutside() << " bytes out, " << b->BytesToDevice()
      << " bytes in\n";
  }
}

// Adding a name twice replaces the earlier entry. The map keeps names sorted, which is the order
// Help lists them in.
void CommandSet::AddSubcommand(std::string name, std::string summary, SubcommandFactory factory) {
  subcommands_[std::move(name)] = {std::move(summary), std::move(factory)};
}

void CommandSet::AddCatalogueFiller(CatalogueFiller filler) { fillers_.push_back(std::move(filler)); }

// Options exist only as tables bound to a settings object, so a scratch one is passed just to read
// their names and texts. No handler is applied. A subcommand's factory does run here, so it should
// do no more than build the record.
std::string CommandSet::Help(const std::string& subcommand) const {
  DeviceSettings scratch;
  std::ostringstream o;
  if (subcommand.empty()) {
    o << "usage: devsim [DEVICE OPTIONS]\n"
         "       devsim SUBCOMMAND [OPTIONS] [DEVICE OPTIONS]\n\n"
         "Runs a simulated device: starts it, starts the programs asked for, bridges ports to\n"
         "pseudo-terminals, runs for the given device time and reports what the device holds\n"
         "(root, registry keys, files, catalogue, ports).\n\n"
         "Device options:\n";
    FormatOptions(o, DeviceOptions(scratch));
    o << "  --help                  show this help (devsim SUBCOMMAND --help: the subcommand's)\n";
    o << "\nSubcommands:\n";
    if (subcommands_.empty()) o << "  (none in this build)\n";
    for (const auto& [name, entry] : subcommands_) {
      std::string head = "  " + name;
      o << head << std::string(head.size() < 26 ? 26 - head.size() : 1, ' ') << entry.summary << "\n";
    }
    return o.str();
  }
  auto it = subcommands_.find(subcommand);
  if (it == subcommands_.end()) return {};
  Subcommand sub = it->second.factory(scratch);
  o << "usage: devsim " << subcommand << " [OPTIONS] [DEVICE OPTIONS]\n\n" << sub.summary << "\n\nOptions:\n";
  FormatOptions(o, sub.options);
  o << "\nDevice options:\n";
  FormatOptions(o, DeviceOptions(scratch));
  o << "  --help                  show this help\n";
  return o.str();
}

// Exit codes: 2 for a bad command line, 1 when set-up fails or the host has no room, otherwise the
// subcommand's own code or 0. `settings` is declared before the table because the handlers refer
// to it.
int CommandSet::Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) const {
  DeviceSettings settings;
  std::vector<Option> table = DeviceOptions(settings);
  std::string subName;
  std::optional<Subcommand> sub;
  size_t first = 0;
  // Only the first word can name a subcommand. After device options, a plain word is an unexpected
  // argument.
  if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
    subName = args[0];
    auto it = subcommands_.find(subName);
    if (it == subcommands_.end()) {
      err << "devsim: unknown subcommand \"" << subName << "\" (see devsim --help)\n";
      return 2;
    }
    sub = it->second.factory(settings);
    // A subcommand's own option shadows a device option of the same name.
    table.insert(table.begin(), sub->options.begin(), sub->options.end());
    first = 1;
  }
  bool wantHelp = false;
  std::string error = ParseOptions(args, first, table, wantHelp);
  // Checked before the error, so "--help --bogus" prints the help with code 0, while "--bogus
  // --help" stops at the unknown option and returns 2.
  if (wantHelp) {
    out << Help(subName);
    return 0;
  }
  if (!error.empty()) {
    err << "devsim: " << error << " (see devsim " << (subName.empty() ? "" : subName + " ") << "--help)\n";
    return 2;
  }
  // The last chance to change the settings: Session takes a copy, so later changes to `settings`
  // do not reach the device. From then on session.Settings() is the one to read.
  if (sub && sub->configure) {
    if (std::string e = sub->configure(settings); !e.empty()) {
      err << "devsim " << subName << ": " << e << "\n";
      return 2;
    }
  }

  Session session(settings, out, err);
  // The subcommand's state (held by its options too) may hold objects bound to the device: it
  // goes before the session.
  struct ReleaseFirst {
    std::optional<Subcommand>& sub;
    std::vector<Option>& table;
    ~ReleaseFirst() {
      // The insert above put copies of the subcommand's options into the table, so their state
      // lives until both the table and `sub` are emptied. Both were declared before the session
      // and would otherwise outlive it.
      table.clear();
      sub.reset();
    }
  } releaseFirst{sub, table};
  if (!session.ImageError().empty()) {
    // Asks first whether the host has run out of room, since that explains a failed install better
    // than the copy error does.
    const std::string noRoom = HostNoRoom(nullptr, session.Device().Root());
    err << "devsim: " << (noRoom.empty() ? session.ImageError() : noRoom) << "\n";
    return 1;
  }
  for (const auto& fill : fillers_) fill(session.Device());
  // A set-up step the power cut stopped (devsim's own install of the programs, a fixture's
  // files) did not fail: the device went off inside it, and that is what the run says.
  // A write that found no room on the host makes the run no device's run: said, whatever
  // the device then made of its "disk full".
  auto hostNoRoom = [&](bool probe) {
    const std::string e = HostNoRoom(&session.Device(), probe ? session.Device().Root() : std::filesystem::path());
    if (!e.empty()) err << "devsim: " << e << "\n";
    return !e.empty();
  };
  auto setUpFailed = [&](const std::string& who, const std::string& e) {
    // Covers every set-up step after the image: a cut the user asked for is a result, not an
    // error, so it goes to `out` with code 0 and the subcommand's run is skipped.
    if (session.PowerCut()) {
      out << DescribeCut(ce::sim::GetPowerCutRecord(session.Device())) << " (during devsim's set-up)\n";
      return 0;
    }
    if (hostNoRoom(true)) return 1;
    err << who << ": " << e << "\n";
    return 1;
  };
  if (session.Settings().image != kImageNone && !shell::InstallShellStandIns(session.Device())) {
    return setUpFailed("devsim", "cannot install the stand-in programs");
  }
  if (std::string e = session.ConfigurePorts(); !e.empty()) return setUpFailed("devsim", e);
  // Runs before the programs start, so what it installs or attaches is there when they look for
  // it.
  if (sub && sub->prepare) {
    if (std::string e = sub->prepare(session); !e.empty()) return setUpFailed("devsim " + subName, e);
  }
  // The store fills up once devsim's own set-up (the image, the programs) is in.
  if (session.Settings().storeFull) ce::sim::SetStoreFull(session.Device(), true);
  // Programs start only now, with the ports configured, the peers attached and the store limit in
  // force.
  if (std::string e = session.StartProgramsAndBridges(); !e.empty()) return setUpFailed("devsim", e);
  int code = 0;
  if (sub && sub->run) {
    code = sub->run(session);
  } else {
    session.RunFor(session.Settings().seconds);
    session.Report(out);
  }
  // Asked last, after the run and its report, and it overrides even a successful code.
  return hostNoRoom(false) ? 1 : code;
}

}  // namespace devsim
