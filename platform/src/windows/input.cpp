// Stylus and key input: hit testing, implicit and explicit capture, key state.
#include "platform/src/windows/input.h"

#include <cstdlib>

#include "platform/src/common/device_extension.h"
#include "platform/src/power/inactivity.h"
#include "platform/src/windows/window_system.h"

namespace ce {
namespace sim {
namespace {

// The last stylus down, for double taps (under the window system's lock).
struct DoubleTapState {
  // The device argument is not used; the state starts from the defaults below.
  explicit DoubleTapState(DeviceState&) {}
  UINT time_ms = kDefaultDoubleTapMs;
  HWND window;
  POINT at{};
  int64_t down_ms = 0;
};

DoubleTapState& DoubleTaps(DeviceState& device) { return DeviceExtension<DoubleTapState>(device); }

// Under the lock: whether a down at pt on w completes a double tap; remembers the down.
bool IsSecondTap(WindowSystem& ws, const Window& w, POINT pt) {
  DoubleTapState& d = DoubleTaps(ws.device);
  const int64_t now = ws.device.clock.NowMs();
  // Half the box is allowed each way, limits included: after a down at 100,50, one at 104,46
  // matches and one at 105,50 does not. The time limit is inclusive too.
  const bool second = d.window == w.hwnd && now - d.down_ms <= static_cast<int64_t>(d.time_ms) &&
                      std::abs(pt.x - d.at.x) <= kDoubleTapBox / 2 && std::abs(pt.y - d.at.y) <= kDoubleTapBox / 2;
  // A third tap starts a new pair.
  d.window = second ? HWND{} : w.hwnd;
  d.at = pt;
  d.down_ms = now;
  // The class style is checked last, after the down has been recorded, so a window without
  // CS_DBLCLKS still uses up its pair.
  return second && w.cls != nullptr && (w.cls->wc.style & CS_DBLCLKS) != 0;
}

}  // namespace

HWND InjectStylus(DeviceState& device, StylusAction action, POINT pt) {
  // Input taken here stops before any window state changes, so a down that is taken leaves
  // stylus_down unset.
  if (TakeUserInput(device, action == StylusAction::Down ? UserInput::TapDown : UserInput::TapMoveOrUp)) return nullptr;
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  ws.stylus_point = pt;
  Window* target = nullptr;
  UINT msg = WM_MOUSEMOVE;
  WPARAM keys = MK_LBUTTON;
  switch (action) {
    case StylusAction::Down: {
      // Recorded before a target is sought, so the key state shows the touch even when no window
      // gets it.
      ws.stylus_down = true;
      ws.key_down[VK_LBUTTON] = 1;
      ws.key_pressed[VK_LBUTTON] = 1;
      target = ws.capture ? ws.Find(ws.capture) : ws.HitTest(pt);
      if (target == nullptr || target == &ws.Desktop() || !ws.IsInputEnabled(*target)) return nullptr;
      if (!ws.capture) {
        // The implicit capture sends the following moves and the up to this window, even when the
        // stylus leaves it.
        ws.capture = target->hwnd;
        ws.capture_implicit = true;
      }
      msg = IsSecondTap(ws, *target, pt) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      break;
    }
    case StylusAction::Move:
      // A touch screen reports moves only while the stylus is down.
      if (!ws.stylus_down || !ws.capture) return nullptr;
      target = ws.Find(ws.capture);
      break;
    case StylusAction::Up:
      if (!ws.stylus_down) return nullptr;
      ws.stylus_down = false;
      ws.key_down[VK_LBUTTON] = 0;
      // Looked up before the implicit capture is dropped, or the up would have no target. A
      // capture set by SetCapture stays in force.
      target = ws.capture ? ws.Find(ws.capture) : nullptr;
      if (ws.capture_implicit) {
        ws.capture = nullptr;
        ws.capture_implicit = false;
      }
      msg = WM_LBUTTONUP;
      keys = 0;
      break;
  }
  if (target == nullptr) return nullptr;
  const RECT c = ws.ClientScreenRect(*target);
  // Coordinates are relative to the client area and can be negative while a capture is held.
  if (!ws.Post(*target, msg, keys, MAKELPARAM(pt.x - c.left, pt.y - c.top), pt)) return nullptr;
  return target->hwnd;
}

HWND InjectKey(DeviceState& device, BYTE vk, bool down) {
  if (TakeUserInput(device, UserInput::Key)) return nullptr;
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  // Key state changes even if no window takes the message.
  ws.key_down[vk] = down ? 1 : 0;
  if (down) ws.key_pressed[vk] = 1;
  Window* target = ws.Find(ws.focus);
  // Used when the focus handle names no existing window.
  if (target == nullptr) target = ws.Find(ws.foreground);
  if (target == nullptr || target == &ws.Desktop() || !ws.IsInputEnabled(*target)) return nullptr;
  // The repeat count is 1; a key-up also sets bits 30 and 31, for a key that was down and is being
  // released.
  const LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  if (!ws.Post(*target, down ? WM_KEYDOWN : WM_KEYUP, vk, flags, POINT{0, 0})) return nullptr;
  return target->hwnd;
}

// Leaves the key state alone and, unlike InjectKey, does not go through TakeUserInput.
HWND InjectChar(DeviceState& device, WCHAR ch) {
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  Window* target = ws.Find(ws.focus);
  if (target == nullptr) target = ws.Find(ws.foreground);
  if (target == nullptr || target == &ws.Desktop() || !ws.IsInputEnabled(*target)) return nullptr;
  if (!ws.Post(*target, WM_CHAR, ch, 1, POINT{0, 0})) return nullptr;
  return target->hwnd;
}

}  // namespace sim

SHORT GetAsyncKeyState(int vk) {
  sim::ThreadState& self = sim::Guest();
  if (vk < 0 || vk > 255) return 0;
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  const auto i = static_cast<size_t>(vk);
  // The high bit means down now, the low bit pressed since the last call. A key pressed and
  // released between two calls gives 1, then 0.
  const int state = (ws.key_down[i] != 0 ? 0x8000 : 0) | (ws.key_pressed[i] != 0 ? 1 : 0);
  ws.key_pressed[i] = 0;
  return static_cast<SHORT>(state);
}

SHORT GetKeyState(int vk) {
  sim::ThreadState& self = sim::Guest();
  if (vk < 0 || vk > 255) return 0;
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  // Reads the same key table but leaves the pressed mark for GetAsyncKeyState.
  return static_cast<SHORT>(ws.key_down[static_cast<size_t>(vk)] != 0 ? 0x8000 : 0);
}

HWND SetCapture(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  HWND old;
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    if (w == nullptr || w->thread_id == 0) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    old = ws.capture;
    ws.capture = hwnd;
    // Makes the capture explicit, so lifting the stylus no longer ends it.
    ws.capture_implicit = false;
  }
  // Sent after the lock is released, and skipped when the window already had the capture.
  if (old && old != hwnd) sim::SendNotify(&self, ws, old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.value));
  return old;
}

BOOL ReleaseCapture() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  HWND old;
  {
    auto s = ws.Lock();
    // Drops the capture whichever thread's window holds it, implicit ones included.
    old = ws.capture;
    ws.capture = nullptr;
    ws.capture_implicit = false;
  }
  if (old) sim::SendNotify(&self, ws, old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

UINT GetDoubleClickTime() {
  sim::WindowSystem& ws = sim::Windows(sim::Guest());
  auto s = ws.Lock();
  return sim::DoubleTaps(ws.device).time_ms;
}

BOOL SetDoubleClickTime(UINT ms) {
  sim::WindowSystem& ws = sim::Windows(sim::Guest());
  auto s = ws.Lock();
  // Zero restores the default of 500 ms.
  sim::DoubleTaps(ws.device).time_ms = ms != 0 ? ms : sim::kDefaultDoubleTapMs;
  return TRUE;
}

HWND GetCapture() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(ws.capture);
  // A capture held by another thread's window is reported as null.
  return w != nullptr && w->thread_id == self.id ? w->hwnd : HWND{};
}

}  // namespace ce
