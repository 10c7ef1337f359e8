// Timers on the device clock; WM_TIMER is made by GetMessage/PeekMessage when one is due.
#include <algorithm>

#include "platform/src/windows/window_system.h"

namespace ce {
namespace {

constexpr UINT kMinimumElapse = 10;  // a zero period would keep the device from idling

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  if (hwnd) {
    sim::Window* w = ws.Find(hwnd);
    if (w == nullptr || w->thread_id == 0 || w->destroying) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return 0;
    }
    if (w->thread_id != self.id) {
      self.last_error = ERROR_ACCESS_DENIED;
      return 0;
    }
  }
  sim::ThreadWindows& tw = ws.ThreadOf(self);
  auto it = std::find_if(tw.timers.begin(), tw.timers.end(),
                         [&](const sim::Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id != 0); });
  if (it == tw.timers.end()) {
    sim::Timer t;
    t.hwnd = hwnd;
    t.id = hwnd ? id : ws.next_timer_id++;
    tw.timers.push_back(t);
    it = std::prev(tw.timers.end());
  }
  it->elapse = std::max(elapse, kMinimumElapse);
  it->proc = proc;
  it->due_ms = ws.device.clock.NowMs() + it->elapse;
  ws.WakeThread(self.id);
  return hwnd ? (it->id != 0 ? it->id : 1) : it->id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::ThreadWindows& tw = ws.ThreadOf(self);
  const auto it = std::find_if(tw.timers.begin(), tw.timers.end(),
                               [&](const sim::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == tw.timers.end()) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  tw.timers.erase(it);
  return TRUE;
}

}  // namespace ce
