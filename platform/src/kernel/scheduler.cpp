#include "platform/src/kernel/scheduler.h"

#include <time.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/sim/device_state.h"
#include "platform/src/kernel/fiber.h"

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

void RequestUnwind(ThreadState& t, DWORD code) {
  if (t.unwind_requested.load(std::memory_order_acquire)) return;
  t.unwind_code.store(code, std::memory_order_relaxed);
  t.unwind_requested.store(true, std::memory_order_release);
}

void CheckUnwind(ThreadState& t) {
  if (t.unwind_requested.load(std::memory_order_acquire) && !t.unwinding) {
    t.unwinding = true;
    throw ThreadUnwind{t.unwind_code.load(std::memory_order_relaxed)};
  }
}

void StopIfPowerOff(ThreadState& t) {
  Scheduler& s = t.device->scheduler;
  if (!s.Frozen()) return;
  auto lk = s.Lock();
  s.Park(lk, t);
}

namespace {

// A guest thread's stack: address space only, pages come as they are touched (as a host
// thread's default stack).
constexpr size_t kFiberStackBytes = size_t{8} << 20;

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

// An unwinding thread may still wait for threads of its own process that are ending too:
// they cannot block any more, and its clean-up must not free what they still use. A wait
// that would close a ring of such waits fails instead.
const ThreadState* EndingSibling(const ThreadState& self, Waitable* const* objs, size_t count) {
  if (count != 1) return nullptr;
  const auto* t = dynamic_cast<const ThreadState*>(objs[0]);
  if (t == nullptr || t == &self || t->process != self.process || !t->unwind_requested.load(std::memory_order_acquire))
    return nullptr;
  for (const ThreadState* x = t; x != nullptr; x = x->joining)
    if (x == &self) return nullptr;
  return t;
}

// A thread asked to end (not yet unwinding) that waits for one other thread of its own process:
// it takes an ended one and joins an ending one, and unwinds at its next call into the layer.
// Destructors join their workers, and an unwind thrown out of a destructor would end the whole
// host program.
bool JoinsSibling(const ThreadState& self, Waitable* const* objs, size_t count) {
  if (self.unwinding || !self.unwind_requested.load(std::memory_order_acquire) || count != 1) return false;
  const auto* t = dynamic_cast<const ThreadState*>(objs[0]);
  return t != nullptr && t != &self && t->process == self.process;
}

bool WakesFirst(const ThreadState& t) { return t.process != nullptr && t.process->wakes_first; }

uint64_t ThreadCpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

Scheduler::Scheduler(DeviceClock& clock, bool fibers)
    : clock_(clock), fibers_(fibers && clock.Mode() == ClockMode::Virtual) {}

Scheduler::~Scheduler() = default;

DWORD Scheduler::Wait(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
                      DWORD timeout_ms) {
  if (Frozen()) Park(lk, self);
  DWORD result = WAIT_TIMEOUT;
  if (JoinsSibling(self, objs, count)) {
    // Asked to end while joining a thread of its own process: an ended one is taken, an ending
    // one joined; the unwind comes at the next call.
    if (TryTake(self, objs, count, &result)) return result;
    if (EndingSibling(self, objs, count) != nullptr) return Join(lk, self, objs, count, timeout_ms);
  }
  CheckUnwind(self);
  if (TryTake(self, objs, count, &result)) return result;
  if (timeout_ms == 0) return WAIT_TIMEOUT;
  if (self.unwinding) return Join(lk, self, objs, count, timeout_ms);
  return Block(lk, self, objs, count, timeout_ms);
}

DWORD Scheduler::Join(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
                      DWORD timeout_ms) {
  const ThreadState* sibling = EndingSibling(self, objs, count);
  if (sibling == nullptr) return WAIT_FAILED;
  // A join woken to see its own end may find the sibling ended while it stood ready: its end
  // was signalled to no one, so it is taken here, never waited for.
  DWORD result = WAIT_FAILED;
  if (TryTake(self, objs, count, &result)) return result;
  self.joining = sibling;
  result = Block(lk, self, objs, count, timeout_ms);
  self.joining = nullptr;
  return result;
}

void Scheduler::WaitUnchecked(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable& obj) {
  Waitable* objs[] = {&obj};
  DWORD result = WAIT_TIMEOUT;
  while (!TryTake(self, objs, 1, &result)) Block(lk, self, objs, 1, INFINITE);
}

DWORD Scheduler::Block(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
                       DWORD timeout_ms) {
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

  if (self.fiber != nullptr) {
    if (wb.done) LetFirstWakersRun(lk, *self.fiber);
    while (!wb.done) SwitchAway(lk, *self.fiber);
  } else if (clock_.Mode() == ClockMode::Real && wb.deadline >= 0) {
    const auto until = clock_.RealTimeOf(wb.deadline);
    while (!wb.done) {
      if (wb.cv.wait_until(lk, until) == std::cv_status::timeout && !wb.done) Complete(wb, WAIT_TIMEOUT, false);
    }
  } else {
    wb.cv.wait(lk, [&] { return wb.done; });
  }
  self.current_wait = nullptr;
  if (Frozen()) Park(lk, self);
  if (wb.unwind) {
    // Asked to end while joining a thread of its own process that ends too: join it to the end.
    if (JoinsSibling(self, objs, count) && EndingSibling(self, objs, count) != nullptr)
      return Join(lk, self, objs, count, timeout_ms);
    CheckUnwind(self);
  }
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
  if (GuestFiber* f = wb.thread->fiber) {
    if (f->blocked) MakeReady(*f);
  } else {
    wb.cv.notify_one();
  }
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
    std::stable_partition(due.begin(), due.end(), [](const WaitBlock* wb) { return WakesFirst(*wb->thread); });
    for (auto* wb : due) Complete(*wb, WAIT_TIMEOUT, false);
  }
}

// ---- fibers -------------------------------------------------------------------

bool Scheduler::StartFiber(ThreadState& t, std::function<void()> body) {
  auto owned = std::make_unique<GuestFiber>();
  GuestFiber* g = owned.get();
  g->thread = &t;
  g->process = t.process.get();
  g->fiber = std::make_unique<Fiber>(
      [this, g, body = std::move(body)]() mutable {
        {
          auto run = std::move(body);  // its captures end on this stack, as on a host thread
          run();
          auto lk = Lock();
          g->thread->fiber = nullptr;  // the thread's state may outlive its fiber
          g->thread = nullptr;
        }
        auto lk = Lock();
        GuestFiber* next = nullptr;
        if (!ready_.empty() && !Frozen()) {
          next = ready_.front();
          ready_.pop_front();
        }
        ChargeCpu(nullptr);
        current_ = next;
        Fiber& to = next != nullptr ? *next->fiber : *runner_;
        finished_.push_back(g);
        lk.unlock();
        g->fiber->ExitTo(to);
      },
      kFiberStackBytes);
  auto lk = Lock();
  t.fiber = g;
  fibers_alive_.push_back(std::move(owned));
  MakeReady(*g);
  if (runner_active_) return false;
  runner_active_ = true;
  return true;
}

void Scheduler::MakeReady(GuestFiber& f) {
  f.blocked = false;
  ready_.push_back(&f);
  runner_cv_.notify_one();
}

// The clock is read only where the process changes (or the runner takes over): what a run of
// threads of one process used goes to the last of them, and the sums per process stay right.
void Scheduler::ChargeCpu(const GuestFiber* next) {
  if (current_ != nullptr && next != nullptr && current_->process == next->process) return;
  const uint64_t now = ThreadCpuNow();
  if (current_ != nullptr) current_->cpu_ns += now - cpu_mark_ns_;
  cpu_mark_ns_ = now;
}

void Scheduler::SwitchAway(std::unique_lock<std::mutex>& lk, GuestFiber& self) {
  self.blocked = true;
  GuestFiber* next = nullptr;
  if (!ready_.empty() && !Frozen()) {
    next = ready_.front();
    ready_.pop_front();
  }
  ChargeCpu(next);
  current_ = next;
  Fiber& to = next != nullptr ? *next->fiber : *runner_;
  ThreadState* me = self.thread;
  lk.unlock();
  self.fiber->SwitchTo(to);
  lk.lock();
  SetCurrentGuest(me);
}

void Scheduler::LetFirstWakersRun(std::unique_lock<std::mutex>& lk, GuestFiber& self) {
  if (WakesFirst(*self.thread) || Frozen()) return;
  auto after = ready_.begin();
  while (after != ready_.end() && (*after)->thread != nullptr && WakesFirst(*(*after)->thread)) ++after;
  if (after == ready_.begin()) return;
  ready_.insert(after, &self);
  GuestFiber* next = ready_.front();
  ready_.pop_front();
  ChargeCpu(next);
  current_ = next;
  ThreadState* me = self.thread;
  lk.unlock();
  self.fiber->SwitchTo(*next->fiber);
  lk.lock();
  SetCurrentGuest(me);
}

void Scheduler::Yield(std::unique_lock<std::mutex>& lk, ThreadState& self) {
  if (Frozen()) Park(lk, self);
  GuestFiber* f = self.fiber;
  if (f == nullptr) {
    lk.unlock();
    std::this_thread::yield();
    return;
  }
  if (ready_.empty()) return;
  GuestFiber* next = ready_.front();
  ready_.pop_front();
  ready_.push_back(f);
  ChargeCpu(next);
  current_ = next;
  lk.unlock();
  f->fiber->SwitchTo(*next->fiber);
  lk.lock();
  SetCurrentGuest(&self);
}

uint64_t Scheduler::ThreadCpuNs(ThreadState& self) {
  if (self.fiber == nullptr) return ThreadCpuNow();
  auto lk = Lock();
  ChargeCpu(nullptr);
  return self.fiber->cpu_ns;
}

void Scheduler::RunFibers() {
  Fiber home;
  auto lk = Lock();
  runner_ = &home;
  for (;;) {
    if (Frozen()) break;  // the power is off: no fiber runs again
    // Fibers that have ended left their stacks; none of them runs now.
    for (GuestFiber* g : finished_) {
      fibers_alive_.remove_if([g](const std::unique_ptr<GuestFiber>& p) { return p.get() == g; });
    }
    finished_.clear();
    if (!ready_.empty()) {
      GuestFiber* f = ready_.front();
      ready_.pop_front();
      ChargeCpu(f);
      current_ = f;
      lk.unlock();
      home.SwitchTo(*f->fiber);
      lk.lock();
      SetCurrentGuest(nullptr);
      continue;
    }
    if (fibers_alive_.empty()) break;
    runner_cv_.wait(lk);
  }
  runner_ = nullptr;
  runner_active_ = false;
}

// ---- power off ----------------------------------------------------------------

void Scheduler::Freeze() {
  frozen_.store(true, std::memory_order_release);
  runner_cv_.notify_all();
}

void Scheduler::Park(std::unique_lock<std::mutex>& lk, ThreadState& self) {
  self.parked = true;
  if (GuestFiber* f = self.fiber; f != nullptr && runner_ != nullptr) {
    // Back to the runner, which sees the frozen device and leaves; nothing switches here again.
    for (;;) {
      f->blocked = true;
      ChargeCpu(nullptr);
      current_ = nullptr;
      lk.unlock();
      f->fiber->SwitchTo(*runner_);
      lk.lock();
    }
  }
  for (;;) parked_cv_.wait(lk);
}

bool Scheduler::GuestCodeStopped(const std::vector<std::shared_ptr<ThreadState>>& threads) {
  if (!Frozen()) return false;
  // Fibers: every switch of a frozen device goes back to the runner, so the fiber it is in is
  // the last one that runs guest code.
  if (fibers_) return current_ == nullptr;
  for (const auto& t : threads) {
    if (!t->ended && !t->parked && t->current_wait == nullptr) return false;
  }
  return true;
}

void Scheduler::KeepFrozenFibers() {
  auto lk = Lock();
  for (auto& g : fibers_alive_) g->fiber->KeepForLeakCheck();
}

}  // namespace ce::sim
