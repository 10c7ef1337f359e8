#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"

namespace ce {
namespace {

// Applies op to the event under the scheduler lock; FALSE with ERROR_INVALID_HANDLE when h is no event.
template <class Op>
BOOL ModifyEvent(HANDLE h, Op op) {
  sim::ThreadState& self = sim::Guest();
  auto event = std::dynamic_pointer_cast<sim::EventObject>(sim::FindObject(self, h));
  if (!event) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  auto& scheduler = self.device->scheduler;
  auto lock = scheduler.Lock();
  op(*event, scheduler);
  return TRUE;
}

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  bool existed = false;
  auto event = sim::CreateNamed<sim::EventObject>(
      self, name, [&] { return std::make_shared<sim::EventObject>(manualReset != FALSE, initialState != FALSE); },
      &existed);
  if (!event) return nullptr;
  const HANDLE h = self.device->handles.Add(event, self.process->id);
  self.last_error = existed ? ERROR_ALREADY_EXISTS : 0;
  return h;
}

HANDLE OpenEvent(DWORD, BOOL, LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  if (name == nullptr || name[0] == 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  auto event = std::dynamic_pointer_cast<sim::EventObject>(self.device->names.Find(name));
  if (!event) {
    self.last_error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return self.device->handles.Add(event, self.process->id);
}

BOOL SetEvent(HANDLE h) {
  return ModifyEvent(h, [](sim::EventObject& e, sim::Scheduler& s) {
    e.signalled_ = true;
    s.Signal(e);
  });
}

BOOL ResetEvent(HANDLE h) {
  return ModifyEvent(h, [](sim::EventObject& e, sim::Scheduler&) { e.signalled_ = false; });
}

// Releases the threads waiting now (all for a manual-reset event, at most one for an
// auto-reset event) and leaves the event reset.
BOOL PulseEvent(HANDLE h) {
  return ModifyEvent(h, [](sim::EventObject& e, sim::Scheduler& s) {
    e.signalled_ = true;
    s.Signal(e);
    e.signalled_ = false;
  });
}

}  // namespace ce
