// The device clock: milliseconds since boot, real or virtual, and the device's UTC.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "ce/sim/device.h"

namespace ce::sim {

class DeviceClock {
 public:
  DeviceClock(ClockMode mode, int64_t boot_utc_ms);

  ClockMode Mode() const { return mode_; }
  int64_t NowMs() const;
  // Host time at which the device tick reaches device_ms (real mode).
  std::chrono::steady_clock::time_point RealTimeOf(int64_t device_ms) const;
  // Virtual mode: moves the tick forward (never back).
  void AdvanceTo(int64_t device_ms);

  int64_t UtcMs() const { return utc_at_boot_.load() + NowMs(); }
  void SetUtcMs(int64_t utc_ms) { utc_at_boot_.store(utc_ms - NowMs()); }

 private:
  ClockMode mode_;
  std::chrono::steady_clock::time_point boot_;
  std::atomic<int64_t> virtual_now_{0};
  std::atomic<int64_t> utc_at_boot_;
};

}  // namespace ce::sim
