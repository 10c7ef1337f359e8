// "devsim boot --bt FILE": the phone program, the mini pad, the contacts program and the simulated Bluetooth module
// (with the phones of the scenario file) on the booting device.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/btsim/bt_faults.h"

namespace btsim {
class BtSim;
}
namespace ce::sim {
class Device;
}

namespace devsim {

struct BootBluetooth {
  std::shared_ptr<btsim::BtSim> sim;
  std::vector<btsim::Fault> faults;  // "--bt-faults"
};

// Reads the scenario file; empty, or what is wrong with it.
std::string LoadBootBluetooth(const std::string& scenarioPath, BootBluetooth* out);
// Reads the module's and phones' fault script; empty, or what is wrong with it.
std::string LoadBootBluetoothFaults(const std::string& path, BootBluetooth* out);
// Installs Phonedeck, Callbar, Contacts and LumGuiLib in the shell folder, Namebook in \Windows,
// and puts the module on "COM2:".
// A device without Bluetooth settings gets them with the module switched on.
std::string InstallBootBluetooth(ce::sim::Device& device, BootBluetooth& bt);
// The module's command log with device times.
void ReportBootBluetooth(const BootBluetooth& bt, std::ostream& out);

}  // namespace devsim
