// Thread message queues: posting to a thread. Taking messages (GetMessage, PeekMessage) is the
// window system's, which also serves sent messages, paint and timers there.
#include <algorithm>

#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {
namespace sim {

bool MessageQueue::TryAcquire(ThreadState&, bool&) {
  return std::any_of(messages.begin(), messages.end(),
                     [this](const MSG& m) { return Matches(m, filter_hwnd, filter_min, filter_max); });
}

}  // namespace sim

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  sim::ThreadState& self = sim::Guest();
  std::shared_ptr<sim::ThreadState> target;
  {
    std::lock_guard lock(self.device->threads_mu);
    const auto it = self.device->threads_by_id.find(threadId);
    if (it != self.device->threads_by_id.end()) target = it->second.lock();
  }
  auto& scheduler = self.device->scheduler;
  auto lock = scheduler.Lock();
  if (!target || target->ended) {
    self.last_error = ERROR_INVALID_THREAD_ID;
    return FALSE;
  }
  MSG m{};
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(self.device->clock.NowMs());
  target->queue->messages.push_back(m);
  scheduler.Signal(*target->queue);
  return TRUE;
}

}  // namespace ce
