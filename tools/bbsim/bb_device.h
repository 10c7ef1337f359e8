// Puts a simulated baseband on a serial port of a simulated device ("COM1").
#pragma once
#include <memory>
#include <string_view>

#include "ce/sim/device.h"
#include "tools/bbsim/bbsim.h"

namespace bbsim {

// False for a malformed port name.
bool AttachToDevice(ce::sim::Device& device, std::string_view port, std::shared_ptr<BbSim> sim);

}  // namespace bbsim
