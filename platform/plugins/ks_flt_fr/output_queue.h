// One output pin's queue and delivery thread: the reading thread queues samples (waiting
// while the queue is full) and each pin delivers on its own thread, so that a renderer holding
// its sample in a pause does not stop the other pin's renderer from receiving its first one.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/src/media/filter_base.h"

namespace ks {

class OutputQueue {
 public:
  OutputQueue(ce::media::BasePin* pin, size_t limit);
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  bool Start();
  void Stop();
  // Waits while the queue is full; false (sample dropped) while flushing or stopping.
  bool Push(std::vector<uint8_t> data, ce::REFERENCE_TIME start, ce::REFERENCE_TIME end, bool key);
  void PushEndOfStream();
  // Drops what is queued and lets go of what the downstream filter holds.
  void BeginFlush();
  void EndFlush();

 private:
  struct Item {
    std::vector<uint8_t> data;
    ce::REFERENCE_TIME start = 0;
    ce::REFERENCE_TIME end = 0;
    bool key = false;
    bool endOfStream = false;
  };
  static ce::DWORD Main(ce::LPVOID self);
  void Loop();

  ce::media::BasePin* pin_;
  const size_t limit_;
  std::mutex mu_;
  std::deque<Item> items_;
  bool quit_ = false;
  bool flushing_ = false;
  ce::HANDLE thread_{};
  ce::HANDLE wake_{};   // auto-reset: items or quit
  ce::HANDLE space_{};  // auto-reset: room, flush or quit
};

}  // namespace ks
