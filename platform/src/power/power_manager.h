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
// Whether the device sleeps now; it goes to sleep here once the suspend time-out of the current
// power source has run out since the last activity. Called without window locks held.
bool DeviceAsleep(DeviceState& device);
// Wakes a sleeping device (false: it was awake).
bool WakeFromSleep(DeviceState& device);

}  // namespace ce::sim
