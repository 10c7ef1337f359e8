// Queued delivery of one output pin.
#include "platform/plugins/ks_flt_fr/output_queue.h"

#include "ce/kernel.h"

namespace ks {

// Separates the reading thread from the delivery of one pin. Push adds samples under mu_ and waits
// on space_ at the limit; Loop takes them out on the queue's own thread and calls the pin with mu_
// released, so a renderer holding a sample does not lock out Push or a flush.
OutputQueue::OutputQueue(ce::media::BasePin* pin, size_t limit) : pin_(pin), limit_(limit) {
  wake_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  space_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
}

OutputQueue::~OutputQueue() {
  Stop();
  ce::CloseHandle(wake_);
  ce::CloseHandle(space_);
}

bool OutputQueue::Start() {
  if (thread_) return true;
  {
    std::lock_guard lock(mu_);
    quit_ = false;
    flushing_ = false;
    items_.clear();
  }
  thread_ = ce::CreateThread(nullptr, 0, &OutputQueue::Main, this, 0, nullptr);
  return static_cast<bool>(thread_);
}

void OutputQueue::Stop() {
  if (!thread_) return;
  {
    std::lock_guard lock(mu_);
    quit_ = true;
    items_.clear();
  }
  ce::SetEvent(wake_);
  // A Push may be asleep on a full queue and has to wake to see quit_.
  ce::SetEvent(space_);
  ce::WaitForSingleObject(thread_, ce::INFINITE);
  ce::CloseHandle(thread_);
  thread_ = {};
}

bool OutputQueue::Push(std::vector<uint8_t> data, ce::REFERENCE_TIME start, ce::REFERENCE_TIME end, bool key) {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (quit_ || flushing_) return false;
      if (items_.size() < limit_) {
        items_.push_back(Item{std::move(data), start, end, key, false});
        break;
      }
    }
    // Everything is checked again after the wait, as the signal may stand for a flush or be left
    // from an earlier removal.
    ce::WaitForSingleObject(space_, ce::INFINITE);
  }
  ce::SetEvent(wake_);
  return true;
}

void OutputQueue::PushEndOfStream() {
  {
    std::lock_guard lock(mu_);
    if (quit_ || flushing_) return;
    Item eos;
    eos.endOfStream = true;
    // Ignores the limit, so the end mark never waits for room.
    items_.push_back(std::move(eos));
  }
  ce::SetEvent(wake_);
}

void OutputQueue::BeginFlush() {
  {
    std::lock_guard lock(mu_);
    // Set before the pin is told, so nothing new is queued behind the flush.
    flushing_ = true;
    items_.clear();
  }
  ce::SetEvent(space_);
  pin_->DeliverBeginFlush();
}

void OutputQueue::EndFlush() {
  // The pin leaves its flush first; a sample let in earlier could reach it while it still refuses
  // data.
  pin_->DeliverEndFlush();
  std::lock_guard lock(mu_);
  flushing_ = false;
}

ce::DWORD OutputQueue::Main(ce::LPVOID self) {
  static_cast<OutputQueue*>(self)->Loop();
  return 0;
}

void OutputQueue::Loop() {
  for (;;) {
    Item item;
    bool got = false;
    {
      std::lock_guard lock(mu_);
      if (quit_) return;
      if (!items_.empty()) {
        item = std::move(items_.front());
        items_.pop_front();
        got = true;
      }
    }
    if (!got) {
      ce::WaitForSingleObject(wake_, ce::INFINITE);
      continue;
    }
    ce::SetEvent(space_);
    if (item.endOfStream) {
      pin_->DeliverEndOfStream();
      continue;
    }
    const ce::media::HeldRef<ce::IMediaSample> sample(
        ce::media::MemorySample::Make(std::move(item.data), item.start, item.end, item.key));
    pin_->Deliver(sample.get());
  }
}

}  // namespace ks
