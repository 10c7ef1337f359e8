// The wait core of a device: one lock over every kernel object's state, FIFO hand-off of
// signalled objects to waiting threads, time-outs on the device clock and virtual time.
//
// In real time every guest thread is a host thread. Under virtual time the guest threads are
// fibers on one host thread, the runner: one of them runs until it waits, and the wait passes
// control to the next ready one (first come, first run) without a kernel hand-off. The clock
// moves when none is ready. Host threads (tests, tty readers, the device's end) still signal
// objects; a guest thread they make ready runs when the runner gets to it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "ce/sim/io_object.h"
#include "ce/types.h"
#include "platform/sim/clock.h"

namespace ce::sim {

struct ThreadState;
struct WaitBlock;
class Fiber;

// A guest thread run as a fiber (virtual time); owned by the scheduler, under its lock.
struct GuestFiber {
  ThreadState* thread = nullptr;
  const void* process = nullptr;  // the guest process the thread was started in
  std::unique_ptr<Fiber> fiber;
  bool blocked = false;  // switched away in a wait: the wait's completion makes it ready
  uint64_t cpu_ns = 0;   // processor time while it ran
};

// A kernel object that threads can wait for. Its state is guarded by the scheduler lock.
class Waitable : public KernelObject {
 public:
  // Under the lock: true when signalled for t, and then taken (an auto-reset event resets,
  // a mutex becomes t's); abandoned is set when t takes an abandoned mutex.
  virtual bool TryAcquire(ThreadState& t, bool& abandoned) = 0;

 private:
  friend class Scheduler;
  std::list<WaitBlock*> waiters_;
};

class Scheduler {
 public:
  // fibers: run guest threads as fibers when the clock is virtual.
  Scheduler(DeviceClock& clock, bool fibers);
  ~Scheduler();

  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mu_); }

  // Under lk: waits until one of objs is taken (lowest index first) or timeout_ms passes.
  // Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or WAIT_TIMEOUT. Throws ThreadUnwind when
  // the thread is asked to end; a thread already unwinding gets WAIT_FAILED instead of blocking,
  // unless it waits for one ending thread of its own process. A thread asked to end that waits
  // for one ending thread of its own process (a destructor joining its worker) joins it and
  // unwinds at its next call.
  DWORD Wait(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
             DWORD timeout_ms);

  // Under the lock, after obj became signalled: hands it to its waiters in arrival order.
  void Signal(Waitable& obj);

  // Under the lock: bookkeeping of runnable guest threads (and clock holds) for virtual time.
  void ThreadCreated() { ++running_; }
  void ThreadEnded();

  // Under the lock: ends the thread's current wait so that it unwinds.
  void Interrupt(ThreadState& t);

  // Whether guest threads run as fibers (virtual time).
  bool Fibers() const { return fibers_; }
  // Fibers: makes t a fiber that runs body when its turn comes (t counted by ThreadCreated
  // already). True when no runner is active: the caller then starts a host thread that calls
  // RunFibers.
  bool StartFiber(ThreadState& t, std::function<void()> body);
  // The runner's loop: runs ready fibers until none is left alive.
  void RunFibers();
  // On a guest thread: lets the other ready guest threads run first (Sleep(0)).
  void Yield(std::unique_lock<std::mutex>& lk, ThreadState& self);
  // On a guest thread near its end: processor time it has used so far (ns).
  uint64_t ThreadCpuNs(ThreadState& self);

  // On a guest thread, under lk: waits, whatever the thread's end request, until obj can be
  // taken. For the layer's own clean-up work done by an ending thread.
  void WaitUnchecked(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable& obj);

  DeviceClock& Clock() { return clock_; }

  // The power is off (under the lock): no guest thread runs again. A thread that runs now stops
  // at its next call into the layer that can block or yield, without unwinding; the fibers'
  // runner leaves its loop and no fiber is switched to again.
  void Freeze();
  bool Frozen() const { return frozen_.load(std::memory_order_acquire); }
  // Under lk, on a guest thread of a frozen device: never returns (the thread is kept, not ended).
  [[noreturn]] void Park(std::unique_lock<std::mutex>& lk, ThreadState& self);
  // Under the lock, on a frozen device: true once no guest thread runs guest code any more
  // (each has ended, stopped for good, or waits in a wait it will never return from).
  bool GuestCodeStopped(const std::vector<std::shared_ptr<ThreadState>>& threads);
  // After the run of a frozen device, before it is kept for good: the fibers' stacks stay as
  // they were, and the leak check counts what they point to as still held.
  void KeepFrozenFibers();

  // Taken by a waiter at the moment every guest thread waits, before virtual time moves on:
  // how a test or tool waits until the device is idle.
  Waitable& IdleGate() { return idle_; }

 private:
  class Gate : public Waitable {
   public:
    bool TryAcquire(ThreadState&, bool&) override { return open; }
    bool open = false;
  };
  void NoteIdle();

  void Complete(WaitBlock& wb, DWORD result, bool unwind);
  void AdvanceVirtualTime();
  DWORD Block(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
              DWORD timeout_ms);
  // Blocks on one ending thread of self's process (WAIT_FAILED when objs is not one).
  DWORD Join(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
             DWORD timeout_ms);
  // Fibers, under lk, on the running fiber: passes control to the next ready fiber (or the
  // runner) and returns when this one runs again.
  void SwitchAway(std::unique_lock<std::mutex>& lk, GuestFiber& self);
  // Fibers, under lk, on the running fiber whose wait the clock's last move ended: lets the
  // threads of processes that wake first, made ready by that move, run before it.
  void LetFirstWakersRun(std::unique_lock<std::mutex>& lk, GuestFiber& self);
  void MakeReady(GuestFiber& f);
  // Before the runner's host thread passes from the current fiber to next (null: the runner).
  void ChargeCpu(const GuestFiber* next);

  std::mutex mu_;
  DeviceClock& clock_;
  const bool fibers_;
  std::atomic<bool> frozen_{false};
  std::condition_variable parked_cv_;  // host threads of a frozen device wait here for good
  int running_ = 0;
  std::list<WaitBlock*> waits_;  // every pending wait, in the order it began
  Gate idle_;

  // Fibers (under mu_).
  Fiber* runner_ = nullptr;  // the runner's own context, while it runs
  bool runner_active_ = false;
  std::condition_variable runner_cv_;  // the runner waits here for a ready fiber
  std::deque<GuestFiber*> ready_;
  std::list<std::unique_ptr<GuestFiber>> fibers_alive_;
  std::vector<GuestFiber*> finished_;  // ended, their stacks freed by the runner
  GuestFiber* current_ = nullptr;      // the fiber the runner is in (null: its own loop)
  uint64_t cpu_mark_ns_ = 0;           // runner thread's processor time at the last switch
};

// Under the lock: asks t to end with code; a thread already asked keeps its first code.
void RequestUnwind(ThreadState& t, DWORD code);

// Throws ThreadUnwind when t was asked to end and has not begun unwinding yet.
void CheckUnwind(ThreadState& t);

// Without the scheduler lock, on a guest thread: when the device's power is off, the thread
// stops here for good (polling loops that never wait).
void StopIfPowerOff(ThreadState& t);

}  // namespace ce::sim
