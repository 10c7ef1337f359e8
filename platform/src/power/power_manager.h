// Suspend and wake, shared by the device's own power-off call and the host's script.
#pragma once

namespace ce::sim {

struct DeviceState;

// Runs power-down, the sleep (the wall clock jumps) and the wake with its notifications.
void SuspendAndWakeNow(DeviceState& device);

}  // namespace ce::sim
