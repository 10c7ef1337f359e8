/*
 * Holds back threads that were created suspended and ends threads from outside. Each suspended
 * thread waits on its own gate event, and a per-device table maps its thread id to that gate and a
 * suspend count. ResumeThread lowers the count and opens the gate at zero, while TerminateThread
 * marks the target for unwinding and interrupts its wait. The table has its own mutex; the gate's
 * state changes under the scheduler lock.
 */
#include "platform/src/kernel/thread_control.h"

#include <map>
#include <mutex>

#include "ce/kernel.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/kernel/scheduler.h"

namespace ce::sim {
namespace {

// An entry exists only while count is above zero; ResumeThread erases it when the count runs out.
struct Suspended {
  std::shared_ptr<EventObject> gate;
  DWORD count = 1;
};

struct SuspendedThreads {
  explicit SuspendedThreads(DeviceState&) {}
  std::mutex mu;
  std::map<DWORD, Suspended> threads;
};

SuspendedThreads& SuspendedOf(DeviceState& d) { return DeviceExtension<SuspendedThreads>(d); }

}  // namespace

void NoteSuspended(DeviceState& device, DWORD thread_id, std::shared_ptr<EventObject> gate) {
  SuspendedThreads& s = SuspendedOf(device);
  std::lock_guard lock(s.mu);
  s.threads[thread_id] = Suspended{std::move(gate), 1};
}

void WaitForResume(EventObject& gate) {
  ThreadState& self = Guest();
  auto lock = self.device->scheduler.Lock();
  Waitable* objs[] = {&gate};
  self.device->scheduler.Wait(lock, self, objs, 1, INFINITE);
}

}  // namespace ce::sim

namespace ce {

// Returns the count from before the call: 1 for the resume that frees a new thread, 0 for a thread
// that is not in the table.
DWORD ResumeThread(HANDLE thread) {
  sim::ThreadState& self = sim::Guest();
  auto t = std::dynamic_pointer_cast<sim::ThreadState>(sim::FindObject(self, thread));
  if (!t) {
    self.last_error = ERROR_INVALID_HANDLE;
    return 0xFFFFFFFFu;
  }
  sim::SuspendedThreads& s = sim::SuspendedOf(*self.device);
  std::shared_ptr<sim::EventObject> open;
  DWORD before = 0;
  {
    std::lock_guard lock(s.mu);
    const auto it = s.threads.find(t->id);
    if (it == s.threads.end()) return 0;
    before = it->second.count;
    if (--it->second.count == 0) {
      open = it->second.gate;
      s.threads.erase(it);
    }
  }
  // The gate is opened after s.mu is released, so the table mutex and the scheduler lock are never
  // held together here.
  if (open) {
    auto lock = self.device->scheduler.Lock();
    open->signalled_ = true;
    self.device->scheduler.Signal(*open);
  }
  return before;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  sim::ThreadState& self = sim::Guest();
  auto t = std::dynamic_pointer_cast<sim::ThreadState>(sim::FindObject(self, thread));
  if (!t) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // ExitThread throws, so a thread that ends itself never reaches the scheduler lock below.
  if (t.get() == &self) ExitThread(exitCode);
  auto lock = self.device->scheduler.Lock();
  // A thread that has already ended keeps its first exit code, and the call still succeeds.
  if (t->ended) return TRUE;
  sim::RequestUnwind(*t, exitCode);
  self.device->scheduler.Interrupt(*t);
  return TRUE;
}

}  // namespace ce
