// The device's table of native serial ports (internal side of ce/sim/serial_ports.h).
#pragma once

#include <memory>
#include <string>

#include "ce/sim/io_object.h"
#include "platform/src/serial/serial_port.h"

namespace ce::serial {

// Opens the native port with that key ("COM1"); null with *error when there is none.
std::shared_ptr<ce::sim::IoObject> OpenNativePort(ce::sim::DeviceState& device, const std::string& name,
                                                  DWORD desiredAccess, DWORD* error);
void ShutdownNativePorts(ce::sim::DeviceState& device);
// Tells every port's backend that the device restarted.
void RestartNativePorts(ce::sim::DeviceState& device);

}  // namespace ce::serial
