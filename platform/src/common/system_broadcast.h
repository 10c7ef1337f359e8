// Sending a system notice through the device's broadcast sink (ce/sim/notifications.h).
#pragma once

#include "ce/sim/notifications.h"

namespace ce::sim {

struct DeviceState;

// Thread-safe; the sink runs on the calling thread, outside any platform lock.
void SendSystemBroadcast(DeviceState& device, UINT message, WPARAM wParam, LPARAM lParam);
// The window system, once it runs, also posts every notice to the top-level windows.
void SetWindowBroadcastForwarder(DeviceState& device, BroadcastSink forwarder);

}  // namespace ce::sim
