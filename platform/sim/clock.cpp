/*
 * Derives device time from a tick that starts at zero: real mode measures it on the host's steady
 * clock, virtual mode reads a counter that AdvanceTo moves.
 */
#include "platform/sim/clock.h"

namespace ce::sim {
namespace {

constexpr int64_t kVirtualBootUtcMs = 1704067200000;  // 2024-01-01 00:00:00 UTC

int64_t HostUtcMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// A negative boot_utc_ms selects a default: the host's UTC in real mode, the fixed date in virtual
// mode, so virtual runs repeat.
DeviceClock::DeviceClock(ClockMode mode, int64_t boot_utc_ms)
    : mode_(mode),
      boot_(std::chrono::steady_clock::now()),
      utc_at_boot_(boot_utc_ms >= 0 ? boot_utc_ms : (mode == ClockMode::Real ? HostUtcMs() : kVirtualBootUtcMs)) {}

int64_t DeviceClock::NowMs() const {
  if (mode_ == ClockMode::Virtual) return virtual_now_.load();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now() - boot_).count();
}

std::chrono::steady_clock::time_point DeviceClock::RealTimeOf(int64_t device_ms) const {
  return boot_ + std::chrono::milliseconds(device_ms);
}

void DeviceClock::AdvanceTo(int64_t device_ms) {
  if (device_ms > virtual_now_.load()) virtual_now_.store(device_ms);
}

}  // namespace ce::sim
