#include "platform/src/kernel/scheduler.h"

#include <algorithm>
#include <vector>

#include "platform/sim/device_state.h"

namespace ce::sim {

struct WaitBlock {
  ThreadState* thread = nullptr;
  std::vector<Waitable*> objects;
  int64_t deadline = -1;  // device ms; -1: none
  bool done = false;
  bool unwind = false;
  DWORD result = WAIT_FAILED;
  std::condition_variable cv;
};

void CheckUnwind(ThreadState& t) {
  if (t.unwind_requested.load() && !t.unwinding) {
    t.unwinding = true;
    throw ThreadUnwind{t.unwind_code};
  }
}

namespace {

// Lowest index whose object t can take now, with the wait result; false when none.
bool TryTake(ThreadState& t, Waitable* const* objs, size_t count, DWORD* result) {
  for (size_t i = 0; i < count; ++i) {
    bool abandoned = false;
    if (objs[i]->TryAcquire(t, abandoned)) {
      *result = static_cast<DWORD>(i) + (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0);
      return true;
    }
  }
  return false;
}

}  // namespace

DWORD Scheduler::Wait(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
                      DWORD timeout_ms) {
  CheckUnwind(self);
  DWORD result = WAIT_TIMEOUT;
  if (TryTake(self, objs, count, &result)) return result;
  if (timeout_ms == 0) return WAIT_TIMEOUT;
  if (self.unwinding) return WAIT_FAILED;

  WaitBlock wb;
  wb.thread = &self;
  wb.objects.assign(objs, objs + count);
  if (timeout_ms != INFINITE) wb.deadline = clock_.NowMs() + timeout_ms;
  for (auto* o : wb.objects) o->waiters_.push_back(&wb);
  waits_.push_back(&wb);
  self.current_wait = &wb;
  --running_;
  NoteIdle();
  if (clock_.Mode() == ClockMode::Virtual && running_ == 0) AdvanceVirtualTime();

  if (clock_.Mode() == ClockMode::Real && wb.deadline >= 0) {
    const auto until = clock_.RealTimeOf(wb.deadline);
    while (!wb.done) {
      if (wb.cv.wait_until(lk, until) == std::cv_status::timeout && !wb.done) Complete(wb, WAIT_TIMEOUT, false);
    }
  } else {
    wb.cv.wait(lk, [&] { return wb.done; });
  }
  self.current_wait = nullptr;
  if (wb.unwind) CheckUnwind(self);
  return wb.result;
}

void Scheduler::Complete(WaitBlock& wb, DWORD result, bool unwind) {
  wb.done = true;
  wb.result = result;
  wb.unwind = unwind;
  for (auto* o : wb.objects) {
    auto& list = o->waiters_;
    const auto it = std::find(list.begin(), list.end(), &wb);
    if (it != list.end()) list.erase(it);
  }
  waits_.remove(&wb);
  ++running_;
  wb.cv.notify_one();
}

void Scheduler::Signal(Waitable& obj) {
  for (auto it = obj.waiters_.begin(); it != obj.waiters_.end();) {
    WaitBlock* wb = *it;
    ++it;
    DWORD result = WAIT_FAILED;
    if (TryTake(*wb->thread, wb->objects.data(), wb->objects.size(), &result)) {
      // Completing removes wb from this list; start again to stay clear of moved iterators.
      Complete(*wb, result, false);
      it = obj.waiters_.begin();
    }
  }
}

void Scheduler::NoteIdle() {
  if (running_ != 0) return;
  idle_.open = true;
  Signal(idle_);
  idle_.open = false;
}

void Scheduler::ThreadEnded() {
  --running_;
  NoteIdle();
  if (clock_.Mode() == ClockMode::Virtual && running_ == 0) AdvanceVirtualTime();
}

void Scheduler::Interrupt(ThreadState& t) {
  if (t.current_wait != nullptr && !t.current_wait->done) Complete(*t.current_wait, WAIT_FAILED, true);
}

void Scheduler::AdvanceVirtualTime() {
  while (running_ == 0) {
    int64_t earliest = -1;
    for (const auto* wb : waits_) {
      if (wb->deadline >= 0 && (earliest < 0 || wb->deadline < earliest)) earliest = wb->deadline;
    }
    if (earliest < 0) return;  // every thread waits without time-out
    clock_.AdvanceTo(earliest);
    const int64_t now = clock_.NowMs();
    std::vector<WaitBlock*> due;
    for (auto* wb : waits_) {
      if (wb->deadline >= 0 && wb->deadline <= now) due.push_back(wb);
    }
    for (auto* wb : due) Complete(*wb, WAIT_TIMEOUT, false);
  }
}

}  // namespace ce::sim
