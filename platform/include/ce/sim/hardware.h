// Fake hardware of a device: what KernelIoControl switches, recorded for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce::sim {

class Device;

// Platform control codes the system uses.
inline constexpr uint32_t kIoctlGpsPower = 0x01012030;       // 1 on, 0 off
inline constexpr uint32_t kIoctlGpsReset = 0x01012040;       // 1 releases the receiver from reset
inline constexpr uint32_t kIoctlVirtualPortOpen = 0x01012044;  // 1 an application opened the port, 0 closed

struct HardwareCall {
  uint32_t code = 0;
  uint32_t value = 0;        // first input word (0 when no input)
  uint64_t deviceMicros = 0;  // device time of the call
};

struct HardwareState {
  bool gpsPower = false;
  bool gpsResetReleased = false;
  uint32_t gpsResetCount = 0;  // calls of kIoctlGpsReset with 1
  bool virtualPortOpen = false;
  std::vector<HardwareCall> calls;  // every accepted call in order
};

// A copy of the device's hardware state (safe to call from any thread).
HardwareState GetHardwareState(Device& device);
// Forget the recorded calls (the switch states stay).
void ClearHardwareCalls(Device& device);

}  // namespace ce::sim

namespace ce::sim {
// Power events of the device: every activated stream driver's _PowerDown / _PowerUp runs in
// the device manager's process (host side or guest side).
void SimulatePowerDown(Device& device);
void SimulatePowerUp(Device& device);
// Names of the activated stream devices ("COM9:").
std::vector<std::string> ActiveDeviceNames(Device& device);
}  // namespace ce::sim
