// Load and unload in a process: the library lock and the thread that takes the power
// manager's resume notifications (and does nothing with them).
#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/power.h"
#include "ce/sim/catalogue.h"
#include "drivers/airwave/airwave.h"
#include "drivers/airwave/fm_chip_settings.h"

namespace {

// Equals kQueueMessages times kQueueMessageBytes, 3 x 216, so a single message always fits.
constexpr ce::DWORD kNotificationBufferBytes = 648;
constexpr ce::DWORD kQueueMessages = 3;
constexpr ce::DWORD kQueueMessageBytes = 216;

// Resets the field as well, so a second call does nothing. Null is tested too because CreateMutex
// and CreateEvent report failure with null rather than INVALID_HANDLE_VALUE.
void CloseIfOpen(ce::HANDLE* h) {
  if (*h != ce::INVALID_HANDLE_VALUE && *h) ce::CloseHandle(*h);
  *h = ce::INVALID_HANDLE_VALUE;
}

// The thread's own copy of the two handles. Attach allocates it and the thread deletes it, so the
// thread never touches the settings.
struct ThreadHandles {
  ce::HANDLE queue;
  ce::HANDLE stop;
};

ce::DWORD NotificationThread(ce::LPVOID parameter) {
  const ThreadHandles handles = *static_cast<const ThreadHandles*>(parameter);
  delete static_cast<const ThreadHandles*>(parameter);
  const bool hasQueue = handles.queue != ce::INVALID_HANDLE_VALUE;
  // Stop comes first because the wait reports the lowest signalled index, so ending wins over
  // waiting messages. Without a queue only this first entry is waited on.
  const ce::HANDLE waits[2] = {handles.stop, handles.queue};
  for (;;) {
    const ce::DWORD woke = ce::WaitForMultipleObjects(hasQueue ? 2 : 1, waits, ce::FALSE, ce::INFINITE);
    if (woke != ce::WAIT_OBJECT_0 + 1) return 0;  // told to end, or the wait failed
    uint8_t message[kNotificationBufferBytes];
    ce::DWORD bytes = 0;
    ce::DWORD flags = 0;
    // The message must be taken out even though its content is ignored: the queue stays signalled
    // while it holds one, and the loop would spin.
    ce::ReadMsgQueue(handles.queue, message, sizeof message, &bytes, 0, &flags);
  }
}

// The thread handle marks a finished setup, so a second attach creates nothing new. A failed queue
// or notification request is only logged; the thread then still runs and waits for stop.
void Attach(FmChipSettings& s) {
  s.i2c = ce::INVALID_HANDLE_VALUE;
  if (s.thread == ce::INVALID_HANDLE_VALUE) {
    s.lock = ce::CreateMutex(nullptr, ce::FALSE, nullptr);
    // Manual reset, so the event stays signalled once Detach sets it.
    s.stop = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    // The queue comes before the thread that waits on it.
    ce::MSGQUEUEOPTIONS options{sizeof(ce::MSGQUEUEOPTIONS), 0, kQueueMessages, kQueueMessageBytes, ce::TRUE};
    ce::HANDLE queue = ce::CreateMsgQueue(nullptr, &options);
    if (!queue) {
      ce::NKDbgPrintfW(u"\r\n CreateMessageQueue ERROR:%d\n", ce::GetLastError());
    } else {
      s.queue = queue;
      ce::HANDLE notifications = ce::RequestPowerNotifications(queue, ce::PBT_RESUME);
      if (!notifications) {
        ce::NKDbgPrintfW(u"\r\n RequestPowerNotifications ERROR:%d\n", ce::GetLastError());
      } else {
        s.notifications = notifications;
      }
    }
    ce::HANDLE thread =
        ce::CreateThread(nullptr, 0, &NotificationThread, new ThreadHandles{s.queue, s.stop}, 0, nullptr);
    if (thread) s.thread = thread;
  }
}

// Ends the thread before closing anything it waits on, so stop and queue stay valid until it has
// returned.
void Detach(FmChipSettings& s) {
  if (s.thread != ce::INVALID_HANDLE_VALUE) {
    CloseIfOpen(&s.i2c);
    ce::SetEvent(s.stop);
    ce::WaitForSingleObject(s.thread, ce::INFINITE);
    CloseIfOpen(&s.thread);
    CloseIfOpen(&s.stop);
    CloseIfOpen(&s.lock);
  }
  // Notifications end before the queue that receives them is closed.
  if (s.notifications != ce::INVALID_HANDLE_VALUE) {
    ce::StopPowerNotifications(s.notifications);
    s.notifications = ce::INVALID_HANDLE_VALUE;
  }
  if (s.queue != ce::INVALID_HANDLE_VALUE) {
    ce::CloseMsgQueue(s.queue);
    s.queue = ce::INVALID_HANDLE_VALUE;
  }
}

}  // namespace

// Other reasons are ignored, and the answer is TRUE even when Attach could not create a handle.
ce::BOOL Airwave_DllEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) Attach(Fm_Settings());
  if (reason == ce::DLL_PROCESS_DETACH) Detach(Fm_Settings());
  return ce::TRUE;
}
