/*
 * Delivers system notices to a test's sink and to the window system, and keeps a record of them
 * while no sink is set. The state lives in a per-device extension behind one mutex. Sending stamps
 * the notice with the device clock, copies both callbacks under that mutex and calls them after
 * releasing it, so a callback may itself send a notice or change the sink without a deadlock.
 */
#include "platform/src/common/system_broadcast.h"

#include <mutex>

#include "platform/src/common/device_extension.h"

namespace ce::sim {
namespace {

struct BroadcastState {
  explicit BroadcastState(DeviceState&) {}
  std::mutex mu;
  BroadcastSink sink;       // empty: record
  BroadcastSink forwarder;  // to the windows, when the window system runs
  std::vector<SystemBroadcast> recorded;
};

}  // namespace

void SendSystemBroadcast(DeviceState& device, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& state = DeviceExtension<BroadcastState>(device);
  const SystemBroadcast notice{message, wParam, lParam, device.clock.NowMs()};
  BroadcastSink sink;
  BroadcastSink forwarder;
  {
    std::lock_guard lock(state.mu);
    // With a sink set nothing is recorded; the forwarder runs in both cases.
    if (!state.sink) state.recorded.push_back(notice);
    sink = state.sink;
    forwarder = state.forwarder;
  }
  if (sink) sink(notice);
  if (forwarder) forwarder(notice);
}

void SetWindowBroadcastForwarder(DeviceState& device, BroadcastSink forwarder) {
  auto& state = DeviceExtension<BroadcastState>(device);
  std::lock_guard lock(state.mu);
  state.forwarder = std::move(forwarder);
}

void SetBroadcastSink(Device& device, BroadcastSink sink) {
  auto& state = DeviceExtension<BroadcastState>(device);
  std::lock_guard lock(state.mu);
  // An empty sink switches recording back on; earlier records stay until cleared.
  state.sink = std::move(sink);
}

std::vector<SystemBroadcast> RecordedBroadcasts(Device& device) {
  auto& state = DeviceExtension<BroadcastState>(device);
  std::lock_guard lock(state.mu);
  return state.recorded;
}

void ClearRecordedBroadcasts(Device& device) {
  auto& state = DeviceExtension<BroadcastState>(device);
  std::lock_guard lock(state.mu);
  state.recorded.clear();
}

void SetUsbCable(Device& device, bool attached) {
  SendSystemBroadcast(device.State(), kMsgUsbCable, attached ? 1 : 0, 0);
}

}  // namespace ce::sim
