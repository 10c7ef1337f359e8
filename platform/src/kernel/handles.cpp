// Handles, CloseHandle and the thread's last error.
#include <stdexcept>

#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {
namespace sim {
namespace {

// Table ids start at 0x104 and advance by 4, so they are multiples of 4 and cannot equal these two
// values.
constexpr HANDLE kCurrentThread{0x41};
constexpr HANDLE kCurrentProcess{0x42};
// Serves host threads that are not running as a guest thread.
thread_local DWORD host_last_error = 0;

}  // namespace

// Pseudo handles resolve to the calling thread or its process without a table entry, so
// CloseHandle on one fails with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> FindObject(ThreadState& self, HANDLE h) {
  if (h == kCurrentThread) return self.shared_from_this();
  if (h == kCurrentProcess) return self.process;
  return self.device->handles.Get(h);
}

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  ThreadState& self = Guest();
  return self.device->handles.Add(std::move(object), self.process->id);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h) { return FindObject(Guest(), h); }

HANDLE PseudoCurrentThread() { return kCurrentThread; }
HANDLE PseudoCurrentProcess() { return kCurrentProcess; }

// Returns a reference so that one lookup serves both reading and writing.
DWORD& LastErrorSlot() {
  ThreadState* t = CurrentGuest();
  return t != nullptr ? t->last_error : host_last_error;
}

}  // namespace sim

DWORD GetLastError() { return sim::LastErrorSlot(); }

void SetLastError(DWORD error) { sim::LastErrorSlot() = error; }

BOOL CloseHandle(HANDLE h) {
  sim::ThreadState& self = sim::Guest();
  std::shared_ptr<sim::KernelObject> last;
  if (!self.device->handles.Close(h, &last)) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // Runs once Close has returned and the table's mutex is free, so the callback may use the handle
  // table.
  if (last) last->OnLastHandleClosed();
  return TRUE;
}

}  // namespace ce
