// The stand-ins of a booting device: every program the shell starts that is not built yet or
// lies outside the system, at the path where the shell starts it.
#pragma once

#include <string>
#include <vector>

#include "app_shell/shellcommon/stub_program.h"

namespace ce::sim {
class Device;
}

namespace shell {

struct StandIn {
  std::u16string devicePath;
  StubBehaviour behaviour;
};

// The stand-ins, in the shell folder unless the shell starts them elsewhere.
std::vector<StandIn> ShellStandIns();

// Installs them all; a program already in the catalogue is left alone. False when a file
// cannot be written.
bool InstallShellStandIns(ce::sim::Device& device);

}  // namespace shell
