// Stand-ins for the outside programs the device image names but the system does not contain
// (shell entry program, navigation program, file browser, charge view, alert popup, TV tuner,
// installer). Each opens the windows other programs look for (class and title) and ends when
// one of them is closed.
#pragma once

#include <string>
#include <vector>

#include "ce/sim/device.h"

namespace devsim {

struct StubWindow {
  std::u16string className;
  std::u16string title;
};

struct OutsideProgram {
  std::string devicePath;          // "\ShellDisk\Shell\Filewalk.exe"
  std::vector<StubWindow> windows;  // the windows other programs look for
  bool visible = false;              // a full-screen window that names itself
  std::u16string next;               // a program it starts (the shell entry starts the boot console)
};

// The outside programs of the default image, at the paths where the system starts them.
const std::vector<OutsideProgram>& DefaultOutsidePrograms();

// Registers every stand-in in the device's catalogue. False when one cannot be installed.
bool InstallOutsidePrograms(ce::sim::Device& device);

}  // namespace devsim
