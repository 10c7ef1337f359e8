// Fake hardware of the device, switched by KernelIoControl.
#include <cstring>
#include <mutex>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/sim/hardware.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"

namespace ce::sim {
namespace {

// Keeps a device's fake hardware switches and a log of the control calls it accepted.
// KernelIoControl checks a request, sets the matching switch and appends to the log; the functions
// in ce::sim copy that state out or empty the log. All of them touch the state under the model's
// mutex, so a reader sees a switch together with its log entry.
struct HardwareModel {
  explicit HardwareModel(DeviceState&) {}
  std::mutex mu;
  HardwareState state;
};

}  // namespace

HardwareState GetHardwareState(Device& device) {
  auto& hw = DeviceExtension<HardwareModel>(device);
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.state;
}

void ClearHardwareCalls(Device& device) {
  auto& hw = DeviceExtension<HardwareModel>(device);
  std::lock_guard<std::mutex> lock(hw.mu);
  // Only the log is emptied; the switches and gpsResetCount keep their values.
  hw.state.calls.clear();
}

}  // namespace ce::sim

namespace ce {

BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID, DWORD, LPDWORD bytesReturned) {
  using namespace ce::sim;
  // Zeroed before the checks, so a refused call reports 0 bytes too.
  if (bytesReturned) *bytesReturned = 0;
  if (code != kIoctlGpsPower && code != kIoctlGpsReset && code != kIoctlVirtualPortOpen) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (in == nullptr || inSize < sizeof(uint32_t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint32_t value = 0;
  std::memcpy(&value, in, sizeof(value));
  DeviceState& device = *Guest().device;
  auto& hw = DeviceExtension<HardwareModel>(device);
  std::lock_guard<std::mutex> lock(hw.mu);
  HardwareState& s = hw.state;
  switch (code) {
    case kIoctlGpsPower: s.gpsPower = value != 0; break;
    case kIoctlGpsReset:
      s.gpsResetReleased = value != 0;
      // Counts each nonzero request, not each change: sending 1 twice adds 2.
      if (value != 0) ++s.gpsResetCount;
      break;
    case kIoctlVirtualPortOpen: s.virtualPortOpen = value != 0; break;
    default: break;
  }
  s.calls.push_back({code, value, DeviceNowMicros(device)});
  return TRUE;
}

}  // namespace ce
