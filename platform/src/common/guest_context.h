// Running code of the system in another guest process's context.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/sim/device_state.h"

namespace ce::sim {

// While alive, the calling guest thread acts in `process` (handles it creates belong there,
// ProcessLocal state is that process's): how a driver's entries run in the device manager's
// process when an application calls them. The thread stays a thread of its own process for
// waits and termination.
class ScopedProcessContext {
 public:
  explicit ScopedProcessContext(const std::shared_ptr<ProcessState>& process) : self_(Guest()) {
    saved_ = std::exchange(self_.process, process);
  }
  ~ScopedProcessContext() { self_.process = std::move(saved_); }
  ScopedProcessContext(const ScopedProcessContext&) = delete;
  ScopedProcessContext& operator=(const ScopedProcessContext&) = delete;

 private:
  ThreadState& self_;
  std::shared_ptr<ProcessState> saved_;
};

// Runs fn in `process`: on the calling guest thread when there is one that may still block,
// else (a host thread, or a thread unwinding through its process's clean-up) on a new guest
// thread of that process.
template <class Fn>
void RunInProcess(Process& process, Fn&& fn) {
  ThreadState* self = CurrentGuest();
  if (self != nullptr && !self->unwinding) {
    ScopedProcessContext context(process.State());
    fn();
  } else if (self == nullptr) {
    if (!process.HasExited()) process.Run(std::function<void()>(std::forward<Fn>(fn)));
  } else if (!process.HasExited()) {
    // An unwinding guest thread may not block in the layer any more: a thread of the target
    // process does the work while this one waits for it, past its own end request.
    struct Done : Waitable {
      bool TryAcquire(ThreadState&, bool&) override { return done; }
      bool done = false;  // under the scheduler lock
    };
    auto done = std::make_shared<Done>();
    Scheduler& scheduler = self->device->scheduler;
    DWORD thread = process.StartThread([done, &fn, &scheduler]() -> DWORD {
      struct Signal {
        Done& gate;
        Scheduler& scheduler;
        ~Signal() {
          auto lk = scheduler.Lock();
          gate.done = true;
          scheduler.Signal(gate);
        }
      } signal{*done, scheduler};
      fn();
      return 0;
    });
    if (thread != 0) {
      auto lk = scheduler.Lock();
      scheduler.WaitUnchecked(lk, *self, *done);
    }
  }
}

}  // namespace ce::sim
