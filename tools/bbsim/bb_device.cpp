/*
 * Makes the simulator the peer of a device's serial port, handing over the caller's shared
 * reference.
 */
#include "tools/bbsim/bb_device.h"

#include "ce/sim/serial_ports.h"

namespace bbsim {

bool AttachToDevice(ce::sim::Device& device, std::string_view port, std::shared_ptr<BbSim> sim) {
  return ce::sim::ConfigureSerialPort(device, port, ce::sim::SerialBackend::Peer(std::move(sim)));
}

}  // namespace bbsim
