/*
 * Blocks the calling guest thread on objects, on time, or on both, and reads the device clock. The
 * waits and Sleep all go through the device's scheduler with its lock held, and a plain sleep is a
 * wait on no objects.
 */
#include <vector>

#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  sim::ThreadState& self = sim::Guest();
  // Waiting for all objects at once is not supported and fails like a bad count.
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr || waitAll) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<sim::Waitable>> objects;  // kept alive for the wait
  std::vector<sim::Waitable*> raw;
  for (DWORD i = 0; i < count; ++i) {
    auto w = std::dynamic_pointer_cast<sim::Waitable>(sim::FindObject(self, handles[i]));
    // One bad handle fails the whole call before any waiting starts.
    if (!w) {
      self.last_error = ERROR_INVALID_HANDLE;
      return WAIT_FAILED;
    }
    raw.push_back(w.get());
    objects.push_back(std::move(w));
  }
  auto lock = self.device->scheduler.Lock();
  return self.device->scheduler.Wait(lock, self, raw.data(), raw.size(), milliseconds);
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

void Sleep(DWORD milliseconds) {
  sim::ThreadState& self = sim::Guest();
  auto lock = self.device->scheduler.Lock();
  // A zero sleep does not enter Wait, so it checks for a requested unwind itself before it gives
  // up its turn.
  if (milliseconds == 0) {
    sim::CheckUnwind(self);
    self.device->scheduler.Yield(lock, self);
    return;
  }
  self.device->scheduler.Wait(lock, self, nullptr, 0, milliseconds);
}

DWORD GetTickCount() {
  sim::ThreadState& self = sim::Guest();
  // The 32-bit result wraps to 0 after 4294967296 ms, about 49.7 days.
  return static_cast<DWORD>(self.device->clock.NowMs());
}

}  // namespace ce
