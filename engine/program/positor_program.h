// Installs the engine program Positor (and its port driver beside it) on a device.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

// Puts "Positor.exe" and "Serialshim.dll" into the device's catalogue and file system, in
// the folder of program_path. False when a file cannot be written.
bool Positor_Install(ce::sim::Device& device, std::u16string_view program_path = u"\\Windows\\Positor.exe");

// HKLM\\NVQGPS "Status" of the engine (0xFFFFFFFF when it was never written). Call on a guest thread.
unsigned Positor_Read_Status();

// Ends a running Positor as an application would: "$PNVQ999" on the applications' port, then
// waits up to timeout_ms of device time for "Status" 3. Call on a guest thread. True when it stopped.
bool Positor_Stop(unsigned timeout_ms);
