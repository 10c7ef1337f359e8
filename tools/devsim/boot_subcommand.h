// "devsim boot": powers a device on as the device does (the platform starts "WynShell.exe",
// whose stand-in starts Igniter), in virtual time, with the real engine and the simulated
// baseband; prints program starts, debug lines and message boxes with device times.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/devsim/devsim_cli.h"

namespace bbsim {
class BbSim;
struct ScenarioConfig;
}  // namespace bbsim

namespace devsim {

Subcommand BootSubcommand(DeviceSettings& settings);

// Registers the shell's programs and libraries (the Bluetooth programs aside) with their
// files in the shell's folder. Empty, or what failed.
std::string InstallShellPrograms(ce::sim::Device& device);
// The simulated GPS baseband under the sky of `config`: the device's start time is the sky's.
std::string ConfigureSimulatedSky(const bbsim::ScenarioConfig& config, DeviceSettings& settings, bbsim::BbSim& sim);
// The baseband on the port the engine's configuration names. Empty, or what failed.
std::string AttachSimulatedBaseband(ce::sim::Device& device, const std::shared_ptr<bbsim::BbSim>& sim);

// A person's session on the booted device: runs on the timeline's guest thread at device
// second `second` (input and screenshots as with --tap and --shot); the run ends when it
// returns, with its exit code.
using BootSession = std::function<int(Session&)>;
Subcommand BootSubcommandWith(DeviceSettings& settings, double second, BootSession session);

// "T:NAME" of --event: usb=mass|serial|off, card=in|out, ac=0|1, battery=P, wake. False with
// `error` set for anything else.
// "T:REST" with T device seconds (0..1e7): the seconds and the rest; false for another shape.
bool ParseSecondsPrefix(const std::string& text, double* second, std::string* rest);

bool ParseBootEvent(const std::string& text, double* second, std::string* name, std::string* error);

}  // namespace devsim
