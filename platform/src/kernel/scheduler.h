// The wait core of a device: one lock over every kernel object's state, FIFO hand-off of
// signalled objects to waiting threads, time-outs on the device clock and virtual time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "ce/sim/io_object.h"
#include "ce/types.h"
#include "platform/sim/clock.h"

namespace ce::sim {

struct ThreadState;
struct WaitBlock;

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
  explicit Scheduler(DeviceClock& clock) : clock_(clock) {}

  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mu_); }

  // Under lk: waits until one of objs is taken (lowest index first) or timeout_ms passes.
  // Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or WAIT_TIMEOUT. Throws ThreadUnwind when
  // the thread is asked to end; a thread already unwinding gets WAIT_FAILED instead of blocking.
  DWORD Wait(std::unique_lock<std::mutex>& lk, ThreadState& self, Waitable* const* objs, size_t count,
             DWORD timeout_ms);

  // Under the lock, after obj became signalled: hands it to its waiters in arrival order.
  void Signal(Waitable& obj);

  // Under the lock: bookkeeping of runnable guest threads for virtual time.
  void ThreadCreated() { ++running_; }
  void ThreadEnded();

  // Under the lock: ends the thread's current wait so that it unwinds.
  void Interrupt(ThreadState& t);

  DeviceClock& Clock() { return clock_; }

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

  std::mutex mu_;
  DeviceClock& clock_;
  int running_ = 0;
  std::list<WaitBlock*> waits_;  // every pending wait, in the order it began
  Gate idle_;
};

// Throws ThreadUnwind when t was asked to end and has not begun unwinding yet.
void CheckUnwind(ThreadState& t);

}  // namespace ce::sim
