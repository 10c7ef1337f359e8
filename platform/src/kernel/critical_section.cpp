/*
 * Critical sections are built on the scheduler's mutex object, so a blocked thread waits in the
 * scheduler like any other waiter. InitializeCriticalSection must come first, since the enter and
 * leave calls dereference cs->state unchecked. Entering and trying are the same wait with
 * different timeouts, and leaving releases the mutex on behalf of the calling thread.
 */
#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {

struct CriticalSectionState {
  std::shared_ptr<sim::MutexObject> mutex = std::make_shared<sim::MutexObject>();
};

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  sim::Guest();
  cs->state = new CriticalSectionState;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete cs->state;
  // Nulling the pointer turns a repeated delete into a no-op.
  cs->state = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  sim::ThreadState& self = sim::Guest();
  sim::Waitable* object = cs->state->mutex.get();
  auto lock = self.device->scheduler.Lock();
  self.device->scheduler.Wait(lock, self, &object, 1, INFINITE);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  sim::ThreadState& self = sim::Guest();
  sim::Waitable* object = cs->state->mutex.get();
  auto lock = self.device->scheduler.Lock();
  const DWORD r = self.device->scheduler.Wait(lock, self, &object, 1, 0);
  // An abandoned mutex has still been acquired by the caller, so it counts as success; a timeout
  // gives FALSE.
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  sim::ThreadState& self = sim::Guest();
  auto lock = self.device->scheduler.Lock();
  cs->state->mutex->Release(self.device->scheduler, self);
}

}  // namespace ce
