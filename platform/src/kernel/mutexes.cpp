/*
 * Creates mutexes, or opens them by name, and releases them by handle for the calling thread;
 * ownership itself changes in MutexObject under the scheduler lock.
 */
#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  bool existed = false;
  auto mutex = sim::CreateNamed<sim::MutexObject>(
      self, name, [] { return std::make_shared<sim::MutexObject>(); }, &existed);
  if (!mutex) return nullptr;
  // An opened mutex ignores initialOwner, so the caller must still wait for it.
  if (initialOwner && !existed) {
    auto lock = self.device->scheduler.Lock();
    bool abandoned = false;
    mutex->TryAcquire(self, abandoned);
  }
  const HANDLE h = self.device->handles.Add(mutex, self.process->id);
  self.last_error = existed ? ERROR_ALREADY_EXISTS : 0;
  return h;
}

BOOL ReleaseMutex(HANDLE h) {
  sim::ThreadState& self = sim::Guest();
  auto mutex = std::dynamic_pointer_cast<sim::MutexObject>(sim::FindObject(self, h));
  if (!mutex) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  auto lock = self.device->scheduler.Lock();
  // After two takes by one thread, the first release returns TRUE yet leaves the mutex owned.
  if (!mutex->Release(self.device->scheduler, self)) {
    self.last_error = ERROR_NOT_OWNER;
    return FALSE;
  }
  return TRUE;
}

}  // namespace ce
