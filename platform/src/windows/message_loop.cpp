// Taking messages: sends first, then posted messages, then paint, then due timers.
#include <algorithm>

#include "platform/src/windows/window_system.h"

namespace ce {
namespace sim {
namespace {

// Picks a thread's next message and hands it to the code that handles it. GetMessage and
// PeekMessage both go through NextMessage under the session lock; when nothing is ready GetMessage
// sleeps and tries again, while PeekMessage returns at once. Paint and timer messages are not
// taken from the queue but built on the spot, from a window's update region and a timer's
// deadline. TranslateMessage adds a character message for a key press, and DispatchMessage calls
// the window procedure once the lock is released.
bool InFilter(UINT msg, UINT min, UINT max) { return (min == 0 && max == 0) || (msg >= min && msg <= max); }

MSG MakeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int64_t now) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(now);
  return m;
}

// Under the session: the next message for the thread, serving the sends on the way.
// *next_due receives the earliest timer deadline (device ms) when nothing is ready, else -1.
bool NextMessage(ThreadState& self, WindowSystem& ws, WindowSystem::Session& s, ThreadWindows& tw, MSG* out, HWND hwnd,
                 UINT min, UINT max, bool remove, int64_t* next_due) {
  *next_due = -1;
  // Sends are served whatever the filter says. Each one releases the lock while its procedure
  // runs, so the queue is searched only after the last.
  while (ServeOneSent(self, ws, s, tw)) {}
  auto& q = self.queue->messages;
  const auto it =
      std::find_if(q.begin(), q.end(), [&](const MSG& m) { return MessageQueue::Matches(m, hwnd, min, max); });
  if (it != q.end()) {
    *out = *it;
    if (remove) q.erase(it);
    return true;
  }
  const int64_t now = ws.device.clock.NowMs();
  if (InFilter(WM_PAINT, min, max)) {
    std::vector<Window*> all;
    ws.Collect(ws.Desktop(), all);
    for (Window* w : all) {
      // The update region is not cleared here, so WM_PAINT keeps coming back, even with remove
      // set, until BeginPaint or ValidateRect empties the region.
      if (w->thread_id != self.id || w->update.Empty() || !ws.IsShown(*w)) continue;
      if (hwnd && w->hwnd != hwnd) continue;
      *out = MakeMessage(w->hwnd, WM_PAINT, 0, 0, now);
      return true;
    }
  }
  if (InFilter(WM_TIMER, min, max)) {
    for (Timer& t : tw.timers) {
      if (hwnd && t.hwnd != hwnd) continue;
      if (t.due_ms <= now) {
        *out = MakeMessage(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now);
        if (remove) {
          // Stepping from the old deadline keeps the pace: due at 1000 with elapse 100 and taken
          // at 1030, the timer is next due at 1100. Taken at 1250 instead, 1100 has passed, so it
          // restarts at 1350 and the missed ticks are dropped.
          t.due_ms += t.elapse;
          if (t.due_ms <= now) t.due_ms = now + t.elapse;  // one pending at most
        }
        return true;
      }
      if (*next_due < 0 || t.due_ms < *next_due) *next_due = t.due_ms;
    }
  }
  return false;
}

}  // namespace
}  // namespace sim

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  sim::ThreadState& self = sim::Guest();
  if (msg == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::ThreadWindows& tw = ws.ThreadOf(self);
  for (;;) {
    int64_t next_due = -1;
    if (sim::NextMessage(self, ws, s, tw, msg, hwnd, filterMin, filterMax, true, &next_due)) {
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    auto& q = *self.queue;
    q.filter_hwnd = hwnd;
    q.filter_min = filterMin;
    q.filter_max = filterMax;
    DWORD timeout = INFINITE;
    if (next_due >= 0) {
      const int64_t left = next_due - ws.device.clock.NowMs();
      // A timer due at 1500 gives a wait of 20 ms at 1480; a deadline already past gives 0, so the
      // loop comes round at once.
      timeout = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    sim::Waitable* objs[] = {&tw.inbox, &q, &tw.wake};
    // Waking up delivers nothing by itself: after a signal or a time-out the loop asks NextMessage
    // again. Only a failed wait leaves with -1.
    if (ws.device.scheduler.Wait(s.Lock(), self, objs, 3, timeout) == WAIT_FAILED) {
      self.last_error = ERROR_INVALID_HANDLE;
      return -1;
    }
  }
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  sim::ThreadState& self = sim::Guest();
  sim::StopIfPowerOff(self);  // polling loops stop here when the power goes
  sim::CheckUnwind(self);     // and end here
  if (msg == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::ThreadWindows& tw = ws.ThreadOf(self);
  int64_t next_due = -1;
  // Without PM_REMOVE a posted message stays queued and a timer keeps its deadline, but waiting
  // sends are served all the same.
  return sim::NextMessage(self, ws, s, tw, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, &next_due)
             ? TRUE
             : FALSE;
}

void PostQuitMessage(int exitCode) {
  sim::ThreadState& self = sim::Guest();
  auto lock = self.device->scheduler.Lock();
  MSG m{};
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(exitCode);
  m.time = static_cast<DWORD>(self.device->clock.NowMs());
  self.queue->messages.push_back(m);
  self.device->scheduler.Signal(*self.queue);
}

LRESULT DispatchMessage(const MSG* msg) {
  sim::ThreadState& self = sim::Guest();
  if (msg == nullptr) return 0;
  // A timer with its own procedure is called before the window checks, so it works without a
  // window too.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(self.device->clock.NowMs()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(msg->hwnd);
  if (w == nullptr || w->thread_id == 0) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  if (w->thread_id != self.id) {
    self.last_error = ERROR_WINDOW_OF_OTHER_THREAD;
    return 0;
  }
  // Copied while the lock is held: once it is released, another thread may destroy the window and
  // w must not be used.
  const WNDPROC proc = w->proc;
  s.Unlock();
  return sim::CallProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  sim::ThreadState& self = sim::Guest();
  if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
  const auto vk = static_cast<int>(msg->wParam);
  WCHAR ch = 0;
  if (vk >= '0' && vk <= '9') ch = static_cast<WCHAR>(vk);
  if (vk >= 'A' && vk <= 'Z') {
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // A letter's key code is its upper-case form, so without Shift 65 ('A') becomes 97 ('a').
    ch = static_cast<WCHAR>(shift ? vk : vk - 'A' + 'a');
  }
  if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB)
    ch = static_cast<WCHAR>(vk);
  if (ch == 0) return FALSE;
  auto lock = self.device->scheduler.Lock();
  MSG m = *msg;
  m.message = WM_CHAR;
  m.wParam = ch;
  self.queue->messages.push_front(m);  // the character comes next
  self.device->scheduler.Signal(*self.queue);
  return TRUE;
}

}  // namespace ce
