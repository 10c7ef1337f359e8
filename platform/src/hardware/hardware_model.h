// The device's fake hardware: switches, identity, the FM chip, register blocks, backlight.
#pragma once

#include <array>
#include <map>
#include <mutex>

#include "ce/sim/hardware.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"

namespace ce::sim {

struct CallerBuffer {
  DWORD processId = 0;
  void* data = nullptr;
  DWORD size = 0;
};

struct HardwareModel {
  explicit HardwareModel(DeviceState&) {}
  std::mutex mu;
  HardwareState state;
  HardwareIdentity identity;
  RadioState radio;
  FmChipState fm;
  uint32_t failI2cWrites = 0;
  BacklightState backlight;
  std::shared_ptr<KernelObject> backlightEvent;  // "BackLightChangeEvent", held by the driver
  std::vector<DisplayEscapeCall> escapes;
  uint32_t calibrations = 0;
  DWORD nextToken = 1;
  std::map<DWORD, CallerBuffer> buffers;
  // Register blocks the device's code reaches by kernel address (not under mu: plain memory).
  std::array<DWORD, 64> gpio{};
  DWORD keyLock = 0;
};

inline HardwareModel& Hardware(DeviceState& device) { return DeviceExtension<HardwareModel>(device); }

// At the device's start: the backlight driver creates and keeps "BackLightChangeEvent".
void InstallBacklightDriver(DeviceState& device);

}  // namespace ce::sim
