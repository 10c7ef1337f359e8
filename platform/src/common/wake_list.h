// Guest threads waiting for a change of an object that is not itself a kernel object (a
// serial port's queues, a bridge's inbox). A waiter arms a token BEFORE it looks at the
// object's state, then drops the object's lock and waits on the token with a device-clock
// time-out; whoever changes the object wakes every armed token. Waking works from guest and
// host threads alike, and a wake that comes between arming and waiting is not lost.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "ce/types.h"
#include "platform/src/kernel/scheduler.h"

namespace ce::sim {

struct DeviceState;

class WakeList {
 public:
  class Token : public Waitable {
   public:
    bool TryAcquire(ThreadState&, bool&) override { return fired; }
    bool fired = false;  // under the scheduler lock
  };

  explicit WakeList(DeviceState& device) : device_(device) {}

  // Thread-safe; may be called with the owner's lock held.
  std::shared_ptr<Token> Arm();
  void Disarm(const std::shared_ptr<Token>& token);
  // Fires and forgets every armed token. Thread-safe, from guest or host threads.
  void WakeAll();

  // On a guest thread, without the owner's lock: waits until the token fires or timeoutMs
  // passes on the device clock (INFINITE: no limit). WAIT_OBJECT_0 or WAIT_TIMEOUT; throws
  // ThreadUnwind when the thread's process is ending.
  DWORD Wait(Token& token, DWORD timeoutMs);

  // Milliseconds from now until a deadline in device microseconds, rounded up; INFINITE for
  // UINT64_MAX.
  static DWORD TimeoutUntil(uint64_t nowMicros, uint64_t deadlineMicros);

 private:
  DeviceState& device_;
  std::mutex mu_;
  std::vector<std::shared_ptr<Token>> armed_;
};

}  // namespace ce::sim
