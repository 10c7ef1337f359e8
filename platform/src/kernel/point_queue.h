// The queue behind point-to-point message-queue handles; also written by the platform itself
// (power notifications) without a handle.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/sim/device_state.h"

namespace ce::sim {

class PointQueueHandle;

struct PointQueue {
  DWORD maxMessages = 0;
  DWORD maxMessageBytes = 0;
  std::deque<std::vector<uint8_t>> messages;             // under the scheduler lock
  std::vector<std::weak_ptr<PointQueueHandle>> handles;  // under the scheduler lock
};

class PointQueueHandle final : public Waitable {
 public:
  PointQueueHandle(std::shared_ptr<PointQueue> queue, bool reader) : queue_(std::move(queue)), reader_(reader) {}
  bool TryAcquire(ThreadState&, bool&) override {
    return reader_ ? !queue_->messages.empty()
                   : (queue_->maxMessages == 0 || queue_->messages.size() < queue_->maxMessages);
  }
  const std::shared_ptr<PointQueue>& Queue() const { return queue_; }
  std::shared_ptr<KernelObject> name;  // keeps a named queue's name alive while a handle is open
  bool Reader() const { return reader_; }

 private:
  std::shared_ptr<PointQueue> queue_;
  bool reader_;
};

// Under the scheduler lock: signals every handle of the queue after a change.
void SignalQueueHandles(Scheduler& scheduler, PointQueue& queue);

// Adds a message without waiting (any thread); false when it does not fit or the queue is full.
bool PostToQueue(DeviceState& device, PointQueue& queue, const void* data, DWORD size);

}  // namespace ce::sim
