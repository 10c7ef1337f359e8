// Puts the simulated Bluetooth module on "COM2:" of a simulated device, powered by the
// device's Bluetooth power switch.
#pragma once

#include <memory>

#include "ce/sim/device.h"
#include "tools/btsim/btsim.h"

namespace btsim {

bool AttachToDevice(ce::sim::Device& device, std::shared_ptr<BtSim> sim);
// The built-in scenario, or the scenario file; nothing with *error on failure.
std::shared_ptr<BtSim> MakeSimulator(const std::string& scenarioFile, const std::string& faultFile, std::string* error);

}  // namespace btsim
