// Thread message queues.
#include <algorithm>

#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {
namespace sim {

bool MessageQueue::TryAcquire(ThreadState&, bool&) {
  return std::any_of(messages.begin(), messages.end(),
                     [this](const MSG& m) { return Matches(m, filter_min, filter_max); });
}

}  // namespace sim

namespace {

// Under the scheduler lock: takes (or copies) the first message within the filter.
bool TakeMessage(sim::MessageQueue& q, LPMSG out, UINT min, UINT max, bool remove) {
  const auto it = std::find_if(q.messages.begin(), q.messages.end(),
                               [&](const MSG& m) { return sim::MessageQueue::Matches(m, min, max); });
  if (it == q.messages.end()) return false;
  *out = *it;
  if (remove) q.messages.erase(it);
  return true;
}

}  // namespace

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

BOOL GetMessage(LPMSG msg, HWND, UINT filterMin, UINT filterMax) {
  sim::ThreadState& self = sim::Guest();
  if (msg == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  auto& scheduler = self.device->scheduler;
  auto lock = scheduler.Lock();
  auto& q = *self.queue;
  while (!TakeMessage(q, msg, filterMin, filterMax, true)) {
    q.filter_min = filterMin;
    q.filter_max = filterMax;
    sim::Waitable* object = &q;
    if (scheduler.Wait(lock, self, &object, 1, INFINITE) == WAIT_FAILED) {
      self.last_error = ERROR_INVALID_HANDLE;
      return -1;
    }
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(LPMSG msg, HWND, UINT filterMin, UINT filterMax, UINT removeFlags) {
  sim::ThreadState& self = sim::Guest();
  if (msg == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  auto lock = self.device->scheduler.Lock();
  return TakeMessage(*self.queue, msg, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
  sim::ThreadState& self = sim::Guest();
  auto lock = self.device->scheduler.Lock();
  MSG m{};
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(exitCode);
  m.time = static_cast<DWORD>(self.device->clock.NowMs());
  self.queue->messages.push_back(m);
  self.device->scheduler.Signal(*self.queue);
}

}  // namespace ce
