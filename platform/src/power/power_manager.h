// Suspend and wake, shared by the device's own power-off call and the host's script.
#pragma once

#include <cstdint>

namespace ce::sim {

struct DeviceState;

// Runs power-down, the sleep (the wall clock jumps) and the wake with its notifications.
void SuspendAndWakeNow(DeviceState& device);
// Device milliseconds since the last activity (input, SystemIdleTimerReset, a wake).
int64_t IdleMs(DeviceState& device);
void NoteActivity(DeviceState& device);

}  // namespace ce::sim
