/*
 * Lets guest threads sleep until another thread reports a change. Waiters list a token, and a wake
 * takes the whole list, marks the tokens fired and signals them through the scheduler. The list
 * mutex is released before the scheduler lock is taken, so the two are never nested here.
 */
#include "platform/src/common/wake_list.h"

#include <algorithm>

#include "platform/sim/device_state.h"

namespace ce::sim {

std::shared_ptr<WakeList::Token> WakeList::Arm() {
  auto token = std::make_shared<Token>();
  std::lock_guard<std::mutex> lock(mu_);
  armed_.push_back(token);
  return token;
}

void WakeList::Disarm(const std::shared_ptr<Token>& token) {
  std::lock_guard<std::mutex> lock(mu_);
  armed_.erase(std::remove(armed_.begin(), armed_.end(), token), armed_.end());
}

void WakeList::WakeAll() {
  std::vector<std::shared_ptr<Token>> tokens;
  {
    std::lock_guard<std::mutex> lock(mu_);
    tokens.swap(armed_);
  }
  if (tokens.empty()) return;
  auto lk = device_.scheduler.Lock();
  for (auto& t : tokens) {
    t->fired = true;
    device_.scheduler.Signal(*t);
  }
}

DWORD WakeList::Wait(Token& token, DWORD timeoutMs) {
  ThreadState& self = Guest();
  auto lk = device_.scheduler.Lock();
  Waitable* objs[] = {&token};
  return device_.scheduler.Wait(lk, self, objs, 1, timeoutMs);
}

DWORD WakeList::TimeoutUntil(uint64_t nowMicros, uint64_t deadlineMicros) {
  if (deadlineMicros == UINT64_MAX) return INFINITE;
  if (deadlineMicros <= nowMicros) return 0;
  // Rounds up so that a waiter does not wake before its deadline: 1500 microseconds left give 2
  // ms. The cap below keeps a very long finite wait from turning into INFINITE.
  uint64_t ms = (deadlineMicros - nowMicros + 999) / 1000;
  return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace ce::sim
