// Timers on the device clock; WM_TIMER is made by GetMessage/PeekMessage when one is due.
// A window's timers belong to the window's thread (its queue gets the WM_TIMER), but any
// thread of the window's process may set and kill them.
#include <algorithm>

#include "ce/sim/window_tools.h"
#include "platform/src/windows/window_system.h"

namespace ce {
namespace {

constexpr UINT kMinimumElapse = 10;  // a zero period would keep the device from idling

// Under the lock: the timer list that holds hwnd's timers (the calling thread's for hwnd null);
// null with the last error set when the caller may not touch them.
sim::ThreadWindows* TimerOwner(sim::ThreadState& self, sim::WindowSystem& ws, HWND hwnd) {
  if (!hwnd) return &ws.ThreadOf(self);
  sim::Window* w = ws.Find(hwnd);
  if (w == nullptr || w->thread_id == 0 || w->destroying) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  if (w->process_id != self.process->id) {
    self.last_error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  sim::ThreadWindows* tw = ws.FindThread(w->thread_id);
  if (tw == nullptr || tw->ended) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  return tw;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::ThreadWindows* tw = TimerOwner(self, ws, hwnd);
  if (tw == nullptr) return 0;
  auto it = std::find_if(tw->timers.begin(), tw->timers.end(),
                         [&](const sim::Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id != 0); });
  if (it == tw->timers.end()) {
    sim::Timer t;
    t.hwnd = hwnd;
    t.id = hwnd ? id : ws.next_timer_id++;
    tw->timers.push_back(t);
    it = std::prev(tw->timers.end());
  }
  it->elapse = std::max(elapse, kMinimumElapse);
  it->proc = proc;
  it->due_ms = ws.device.clock.NowMs() + it->elapse;
  ws.WakeThread(tw->thread_id);
  return hwnd ? (it->id != 0 ? it->id : 1) : it->id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::ThreadWindows* tw = TimerOwner(self, ws, hwnd);
  if (tw == nullptr) return FALSE;
  const auto it = std::find_if(tw->timers.begin(), tw->timers.end(),
                               [&](const sim::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == tw->timers.end()) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  tw->timers.erase(it);
  return TRUE;
}

}  // namespace ce

namespace ce::sim {

std::vector<UINT_PTR> WindowTimers(Device& device, HWND hwnd) {
  WindowSystem& ws = Windows(device.State());
  auto s = ws.Lock();
  std::vector<UINT_PTR> ids;
  const Window* w = ws.Find(hwnd);
  if (w == nullptr) return ids;
  if (const ThreadWindows* tw = ws.FindThread(w->thread_id)) {
    for (const Timer& t : tw->timers) {
      if (t.hwnd == hwnd) ids.push_back(t.id);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace ce::sim
