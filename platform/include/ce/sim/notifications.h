// System notices the platform sends to every top-level window (a storage card in or out, the
// USB cable). The device hands each one to its broadcast sink; by default the sink records it,
// and the window system replaces the sink with its own broadcast.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ce/types.h"

namespace ce::sim {

class Device;

inline constexpr UINT kMsgStorageCard = 1161;  // wParam 0 card inserted, 1 removed
inline constexpr UINT kMsgUsbCable = 36097;    // wParam 1 attached, 0 detached

struct SystemBroadcast {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int64_t deviceMs = 0;  // device tick when sent
};

using BroadcastSink = std::function<void(const SystemBroadcast&)>;

// Replaces the sink (an empty function restores the recording one).
void SetBroadcastSink(Device& device, BroadcastSink sink);
// What the recording sink has kept, in order.
std::vector<SystemBroadcast> RecordedBroadcasts(Device& device);
void ClearRecordedBroadcasts(Device& device);

// Scripted USB cable: sends the cable notice.
void SetUsbCable(Device& device, bool attached);

}  // namespace ce::sim
