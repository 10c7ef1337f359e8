// Threads created suspended and threads ended from outside.
#pragma once

#include <memory>

#include "ce/types.h"
#include "platform/src/kernel/objects.h"

namespace ce::sim {

// Records a thread created suspended: it waits on gate until ResumeThread opens it.
void NoteSuspended(DeviceState& device, DWORD thread_id, std::shared_ptr<EventObject> gate);
// On the new thread: waits until the gate opens (a termination ends the wait too).
void WaitForResume(EventObject& gate);

}  // namespace ce::sim
