// Threads and processes as the system's code sees them.
#include "ce/kernel.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/kernel/thread_control.h"

namespace ce {
namespace sim {
HANDLE PseudoCurrentThread();
HANDLE PseudoCurrentProcess();
}  // namespace sim

namespace {

// A handle to another kind of object fails the cast and gives the same error as an unknown handle.
// Callers rely on last_error being set already when they get null.
std::shared_ptr<sim::ThreadState> FindThread(sim::ThreadState& self, HANDLE h) {
  auto t = std::dynamic_pointer_cast<sim::ThreadState>(sim::FindObject(self, h));
  if (!t) self.last_error = ERROR_INVALID_HANDLE;
  return t;
}

}  // namespace

// The security attributes and the stack size are ignored; of the flags only CREATE_SUSPENDED has
// an effect.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId) {
  sim::ThreadState& self = sim::Guest();
  if (start == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  std::function<DWORD()> body = [start, parameter] { return start(parameter); };
  std::shared_ptr<sim::EventObject> gate;
  if ((creationFlags & CREATE_SUSPENDED) != 0) {
    gate = std::make_shared<sim::EventObject>(true, false);
    // The wait is wrapped around the start routine, so the new thread does start at once but stops
    // at the gate before any of the caller's code runs. The closure shares ownership of the gate,
    // which keeps it alive for the wait even after ResumeThread has erased the table entry.
    body = [gate, body = std::move(body)] {
      sim::WaitForResume(*gate);
      return body();
    };
  }
  auto t = sim::StartGuestThread(*self.device, self.process, std::move(body), false);
  if (!t) {
    self.last_error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // This must come before the id and the handle are given out: a ResumeThread that found no entry
  // would return 0 and leave the gate closed.
  if (gate) sim::NoteSuspended(*self.device, t->id, gate);
  if (threadId != nullptr) *threadId = t->id;
  return self.device->handles.Add(t, self.process->id);
}

// Ends the thread by throwing, so the stack unwinds and destructors of the frames in between run.
// It does not return to its caller, and code that catches everything on the way must let
// ThreadUnwind pass.
void ExitThread(DWORD exitCode) {
  sim::ThreadState& self = sim::Guest();
  self.unwinding = true;
  throw sim::ThreadUnwind{exitCode};
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  sim::ThreadState& self = sim::Guest();
  auto t = FindThread(self, thread);
  if (!t || exitCode == nullptr) {
    // FindThread has already set the error for a bad handle, so only the null pointer needs one
    // here.
    if (t) self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  // Under the scheduler lock ended and exit_code are read as a pair. A thread that exits with the
  // value of STILL_ACTIVE looks the same as a running one.
  auto lock = self.device->scheduler.Lock();
  *exitCode = t->ended ? t->exit_code : STILL_ACTIVE;
  return TRUE;
}

HANDLE GetCurrentThread() {
  sim::Guest();
  return sim::PseudoCurrentThread();
}

DWORD GetCurrentThreadId() { return sim::Guest().id; }

HANDLE GetCurrentProcess() {
  sim::Guest();
  return sim::PseudoCurrentProcess();
}

DWORD GetCurrentProcessId() { return sim::Guest().process->id; }

// Takes device levels 0 to 255, where 0 is the most urgent. The handle is checked before the
// range, so a bad handle wins when both are wrong.
BOOL CeSetThreadPriority(HANDLE thread, int priority) {
  sim::ThreadState& self = sim::Guest();
  auto t = FindThread(self, thread);
  if (!t) return FALSE;
  if (priority < 0 || priority > 255) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  t->priority = priority;
  return TRUE;
}

int CeGetThreadPriority(HANDLE thread) {
  sim::ThreadState& self = sim::Guest();
  auto t = FindThread(self, thread);
  return t ? t->priority.load() : THREAD_PRIORITY_ERROR_RETURN;
}

// The eight application levels are the top of the 256 device levels (248..255).
BOOL SetThreadPriority(HANDLE thread, int priority) {
  sim::ThreadState& self = sim::Guest();
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  // Application level 3 becomes device level 251, and GetThreadPriority turns 251 back into 3.
  return CeSetThreadPriority(thread, 248 + priority);
}

int GetThreadPriority(HANDLE thread) {
  const int p = CeGetThreadPriority(thread);
  // The error value is a large positive number, so it has to be caught before the mapping below,
  // which would subtract 248 from it.
  if (p == THREAD_PRIORITY_ERROR_RETURN) return p;
  // Levels above the application range have no counterpart there: a thread at device level 100
  // reports as time critical.
  return p >= 248 ? p - 248 : THREAD_PRIORITY_TIME_CRITICAL;
}

// The process is terminated first, then the calling thread unwinds itself by the same throw as in
// ExitThread.
void ExitProcess(UINT exitCode) {
  sim::ThreadState& self = sim::Guest();
  sim::TerminateGuestProcess(*self.device, self.process, exitCode);
  self.unwinding = true;
  throw sim::ThreadUnwind{exitCode};
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  sim::ThreadState& self = sim::Guest();
  auto p = std::dynamic_pointer_cast<sim::ProcessState>(sim::FindObject(self, process));
  if (!p) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  sim::TerminateGuestProcess(*self.device, p, exitCode);
  // When the caller has ended its own process, its thread checks for the unwind here and does not
  // wait for its next blocking call.
  if (p == self.process) sim::CheckUnwind(self);
  return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  sim::ThreadState& self = sim::Guest();
  std::shared_ptr<sim::ProcessState> found;
  {
    // The list lock is dropped before the scheduler lock is taken; the shared pointer in found
    // keeps the process state alive in between.
    std::lock_guard lock(self.device->threads_mu);
    for (const auto& p : self.device->processes) {
      if (p->Id() == processId) found = p->State();
    }
  }
  bool running = false;
  if (found) {
    auto lock = self.device->scheduler.Lock();
    running = !found->exited;
  }
  // An unknown id and a process that has exited fail in the same way.
  if (!running) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  return sim::NewHandle(found);
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  sim::ThreadState& self = sim::Guest();
  auto p = std::dynamic_pointer_cast<sim::ProcessState>(sim::FindObject(self, process));
  if (!p || exitCode == nullptr) {
    self.last_error = p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    return FALSE;
  }
  auto lock = self.device->scheduler.Lock();
  *exitCode = p->exited ? p->exit_code : STILL_ACTIVE;
  return TRUE;
}

}  // namespace ce
