// Per-device state of the platform's I/O part (serial ports, device manager, loader, ...),
// kept in the device's slot table and built on first use.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sim/device_state.h"

namespace ce::sim {

template <class T>
inline constexpr char kDeviceExtensionKey = 0;

// T must be constructible from DeviceState&.
template <class T>
T& DeviceExtension(DeviceState& device) {
  std::lock_guard<std::mutex> lock(device.slots_mu);
  std::shared_ptr<void>& slot = device.slots[&kDeviceExtensionKey<T>];
  if (!slot) slot = std::make_shared<T>(device);
  return *static_cast<T*>(slot.get());
}

template <class T>
T& DeviceExtension(Device& device) {
  return DeviceExtension<T>(device.State());
}

// Device time in microseconds (the device clock counts milliseconds).
inline uint64_t DeviceNowMicros(DeviceState& device) {
  int64_t ms = device.clock.NowMs();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms) * 1000u;
}

}  // namespace ce::sim
