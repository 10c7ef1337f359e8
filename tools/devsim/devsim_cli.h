// The devsim command: runs a device (or a part of it) on the platform layer.
//
//   devsim [DEVICE OPTIONS]                 start a device, run it, report what it holds
//   devsim SUBCOMMAND [OPTIONS]             a part of the device (added by other modules,
//                                           e.g. "gps"), with its own options and the device
//                                           options
// A subcommand is a Subcommand record registered by name; its options are parsed by the same
// table-driven parser and documented by --help.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ce/sim/device.h"
#include "ce/sim/hardware.h"
#include "ce/sim/power.h"
#include "ce/sim/power_cut.h"
#include "ce/sim/pty_bridge.h"
#include "ce/sim/serial_ports.h"

namespace devsim {

struct Option {
  std::string name;     // "--seconds"; empty: the subcommand's operand (a word without "-")
  std::string metavar;  // "N"; empty for a flag
  std::string help;
  // Applies the value (empty for a flag); false with `error` set for a bad value.
  std::function<bool(const std::string& value, std::string& error)> apply;
};

struct BridgeSetting {
  std::string port;  // "COM9:"
  std::string link;  // optional symbolic link
  // Optional: sees what the device writes to the port as the bridge passes it on (PtyBridgeOptions).
  std::function<void(const uint8_t* data, size_t size)> tap;
};

struct DeviceSettings {
  std::filesystem::path root;  // empty: a fresh temporary root, removed at the end
  bool coldBoot = true;
  std::filesystem::path registrySeed;
  std::vector<std::string> programs;  // device paths to start, in order
  std::vector<ce::sim::SerialPortSpec> ports;
  std::vector<BridgeSetting> bridges;
  mode_t ptyMode = 0600;
  bool realtime = false;
  double seconds = 0;
  int64_t bootUtcMs = -1;                      // device UTC at boot, ms since 1970; negative: the device's default
  std::vector<ce::sim::BatteryPoint> battery;  // empty: external power, 100 %
  bool storageCard = false;                    // the card is in at the start
  bool cardReadOnly = false;                   // the card's write-protect switch is on
  bool storeFull = false;                      // the device's own store has no room
  int64_t suspendMs = -1;                      // how long a suspend lasts; negative: the default
  // What the identity controls answer; the touch calibration waits for the person's taps.
  ce::sim::HardwareIdentity identity = [] {
    ce::sim::HardwareIdentity i;
    i.calibrationByTaps = true;
    return i;
  }();
  std::string image = "configured";               // device image profile: fresh, configured or none
  std::optional<ce::sim::PowerCutPlan> powerCut;  // --power-cut: the device stops there
  std::filesystem::path fsLog;                    // --fs-log: the run's file operations, one a line
};

// "MS:AC:PERCENT[:c]" points separated by commas ("0:1:100,60000:0:100,660000:0:20"); the
// optional "c" marks charging. False with `error` set for bad text.
bool ParseBatteryScript(const std::string& text, std::vector<ce::sim::BatteryPoint>& out, std::string& error);

// "--screen WxH": the device's screen size, 480x272 or 320x240, into *width and *height.
Option ScreenSizeOption(int* width, int* height);

// "power cut at T s inside file operation N (write PATH by PROGRAM, B of S bytes kept)".
std::string DescribeCut(const ce::sim::PowerCutRecord& cut);

// The device options (--root, --warm, --start, --port, --pty, ...), applied to `settings`.
std::vector<Option> DeviceOptions(DeviceSettings& settings);

class Session {
 public:
  Session(DeviceSettings settings, std::ostream& out, std::ostream& err);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ce::sim::Device& Device() { return *device_; }
  const DeviceSettings& Settings() const { return settings_; }
  // Why the device image could not be installed (empty when it was, or none was asked for).
  const std::string& ImageError() const { return imageError_; }
  std::ostream& Out() { return out_; }
  std::ostream& Err() { return err_; }

  // Configures the ports given by --port. Empty, or the reason it failed.
  std::string ConfigurePorts();
  // Starts the --start programs and the --pty bridges. Empty, or the reason it failed.
  std::string StartProgramsAndBridges();
  // Lets the device run for `seconds` of device time.
  void RunFor(double seconds);
  // Stops the --pty bridges: the outside programs lose the device's ports.
  void StopBridges();
  // Runs fn on a guest thread of devsim's own process. Under virtual time the clock moves only
  // during these runs: between them it is held, whatever time the host takes. A device restart
  // ends every process, devsim's too: fn stops there (false). The next run waits until the
  // device has started again, starts the programs of the run again as the power-on did, and goes
  // on in a new process.
  bool RunAsGuest(const std::function<void()>& fn);
  // True once the power is cut: no guest code runs any more (RunAsGuest returns false at once).
  bool PowerCut();
  // The device time (ms) of a --power-cut at a time alone; negative when there is none.
  int64_t PowerCutAtMs() const;
  // Cuts the power when a planned time has come (the run stopped there); true when it is cut.
  bool CutPowerIfDue();
  // Device restarts followed so far.
  uint32_t Restarts() const { return restarts_; }
  // The same on a new thread of another guest process (e.g. to read a program's own records).
  void RunInProcess(ce::sim::Process& process, const std::function<void()>& fn);
  // What the device holds: root, clock, registry keys, files, catalogue, ports, bridges.
  void Report(std::ostream& out);

 private:
  DeviceSettings settings_;
  std::ostream& out_;
  std::ostream& err_;
  bool temporaryRoot_ = false;
  std::string imageError_;
  std::unique_ptr<ce::sim::Device> device_;
  // After a restart: waits for the device's start, then a new guest process and the programs.
  void FollowRestart();
  std::string StartPrograms();

  std::shared_ptr<ce::sim::Process> guest_;
  uint32_t guestBoot_ = 0;  // the device's restart count when guest_ was made
  uint32_t restarts_ = 0;
  bool clockHeld_ = false;
  std::vector<std::unique_ptr<ce::sim::PtyBridge>> bridges_;
  std::vector<std::string> started_;
};

struct Subcommand {
  std::string name;
  std::string summary;
  std::vector<Option> options;  // its own; the device options are added by devsim
  // After all options are parsed, before the device starts: checks them together and may
  // adjust the device settings. Empty, or an error text.
  std::function<std::string(DeviceSettings&)> configure;
  // Before the programs start (attach peers, install programs). Empty, or an error text.
  std::function<std::string(Session&)> prepare;
  // After the programs started: runs the part and reports; the exit code.
  std::function<int(Session&)> run;
};
// Builds a fresh subcommand (its option handlers write into state the record owns).
using SubcommandFactory = std::function<Subcommand(DeviceSettings& settings)>;

// Fills the catalogue of a new device (modules and programs the build links in).
using CatalogueFiller = std::function<void(ce::sim::Device&)>;

class CommandSet {
 public:
  void AddSubcommand(std::string name, std::string summary, SubcommandFactory factory);
  void AddCatalogueFiller(CatalogueFiller filler);
  // Runs devsim with the arguments after the program name; the exit code.
  int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) const;
  // The help text of devsim (subcommand empty) or of one subcommand; empty when unknown.
  std::string Help(const std::string& subcommand) const;

 private:
  struct Entry {
    std::string summary;
    SubcommandFactory factory;
  };
  std::map<std::string, Entry> subcommands_;
  std::vector<CatalogueFiller> fillers_;
};

// Every subcommand and catalogue filler this build links (see subcommands.cpp).
void RegisterBuiltins(CommandSet& set);

// What one devsim command line printed and its exit code.
struct DevsimRun {
  int code = 0;
  std::string out;
  std::string err;  // the summary and any refusal
};
// Runs a devsim command line (the words after "devsim") inside this process, with every builtin.
DevsimRun RunBuiltin(const std::vector<std::string>& args);

}  // namespace devsim
