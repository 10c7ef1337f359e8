/*
 * Turns two named events into window messages. Start opens the events and runs Watch on its own
 * thread, which shares stop_, the handles and the window with the owner; Stop sets stop_, joins
 * and closes the handles. CCallPause keeps the matching pause state apart from the thread.
 */
#include "media/kinolet/screens/call_watcher.h"

#include "ce/kernel.h"
#include "ce/windows.h"

namespace kinolet {

CCallWatcher::~CCallWatcher() { Stop(); }

bool CCallWatcher::Start(ce::HWND window) {
  if (Running()) return true;
  window_ = window;
  events_[0] = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventBtLetMp3Pause");
  events_[1] = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventBtLetMp3Play");
  if (events_[0] == ce::HANDLE{} || events_[1] == ce::HANDLE{}) {
    Stop();
    return false;
  }
  // Cleared before the thread exists; otherwise Watch could find it set and return at once.
  stop_ = false;
  thread_ = ce::CreateThread(nullptr, 0, &CCallWatcher::ThreadMain, this, 0, nullptr);
  if (thread_ == ce::HANDLE{}) {
    stop_ = true;
    Stop();
    return false;
  }
  return true;
}

bool CCallWatcher::Stop() {
  stop_ = true;
  bool ended = true;
  if (thread_ != ce::HANDLE{}) {
    // Watch wakes at least every 100 ms to look at stop_, well within the 2000 ms allowed here.
    ended = ce::WaitForSingleObject(thread_, kJoinMs) == ce::WAIT_OBJECT_0;
    ce::CloseHandle(thread_);
    thread_ = ce::HANDLE{};
  }
  for (ce::HANDLE& e : events_) {
    if (e != ce::HANDLE{}) ce::CloseHandle(e);
    e = ce::HANDLE{};
  }
  return ended;
}

ce::DWORD CCallWatcher::ThreadMain(void* self) { return static_cast<CCallWatcher*>(self)->Watch(); }

ce::DWORD CCallWatcher::Watch() {
  while (!stop_) {
    const ce::DWORD r = ce::WaitForMultipleObjects(2, events_, ce::FALSE, kPollMs);
    if (stop_) break;
    if (r == ce::WAIT_OBJECT_0) ce::PostMessage(window_, kMsgCallEvent, 1, 0);
    if (r == ce::WAIT_OBJECT_0 + 1) ce::PostMessage(window_, kMsgCallEvent, 0, 0);
  }
  return 0;
}

bool CCallPause::OnCallStarted(bool playing) {
  if (!playing) return false;
  pausedByCall_ = true;
  return true;
}

bool CCallPause::OnCallEnded() {
  if (!pausedByCall_) return false;
  pausedByCall_ = false;
  return true;
}

}  // namespace kinolet
