/*
 * Maps the names of the platform's own devices, without the colon, to new handles, and holds the
 * buffer helpers their drivers share.
 */
#include "platform/src/hardware/builtin_devices.h"

#include "ce/kernel.h"
#include "platform/sim/device_state.h"

namespace ce::sim {

std::shared_ptr<IoObject> OpenBuiltinDevice(DeviceState& device, const std::string& key) {
  if (key == "I2C0") return NewI2cBusHandle(device);
  if (key == "BKL1") return NewBacklightHandle(device);
  if (key == "WAV1") return NewWaveDeviceHandle(device);
  return nullptr;
}

bool CheckBuffer(const void* buffer, DWORD size, DWORD needed) {
  if (buffer != nullptr && size >= needed) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Reads byte by byte, so the buffer needs no alignment: 01 02 00 00 gives 513.
DWORD LoadLe32(const void* bytes) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  return static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
         static_cast<DWORD>(b[3]) << 24;
}

}  // namespace ce::sim
