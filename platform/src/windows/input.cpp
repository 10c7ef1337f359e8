// Stylus and key input: hit testing, implicit and explicit capture, key state.
#include "platform/src/windows/input.h"

#include "platform/src/windows/window_system.h"

namespace ce {
namespace sim {

HWND InjectStylus(DeviceState& device, StylusAction action, POINT pt) {
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  ws.stylus_point = pt;
  Window* target = nullptr;
  UINT msg = WM_MOUSEMOVE;
  WPARAM keys = MK_LBUTTON;
  switch (action) {
    case StylusAction::Down: {
      ws.stylus_down = true;
      ws.key_down[VK_LBUTTON] = 1;
      ws.key_pressed[VK_LBUTTON] = 1;
      target = ws.capture ? ws.Find(ws.capture) : ws.HitTest(pt);
      if (target == nullptr || target == &ws.Desktop() || !ws.IsInputEnabled(*target)) return nullptr;
      if (!ws.capture) {
        ws.capture = target->hwnd;
        ws.capture_implicit = true;
      }
      msg = WM_LBUTTONDOWN;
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
  if (!ws.Post(*target, msg, keys, MAKELPARAM(pt.x - c.left, pt.y - c.top), pt)) return nullptr;
  return target->hwnd;
}

HWND InjectKey(DeviceState& device, BYTE vk, bool down) {
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  ws.key_down[vk] = down ? 1 : 0;
  if (down) ws.key_pressed[vk] = 1;
  Window* target = ws.Find(ws.focus);
  if (target == nullptr) target = ws.Find(ws.foreground);
  if (target == nullptr || target == &ws.Desktop() || !ws.IsInputEnabled(*target)) return nullptr;
  const LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  if (!ws.Post(*target, down ? WM_KEYDOWN : WM_KEYUP, vk, flags, POINT{0, 0})) return nullptr;
  return target->hwnd;
}

}  // namespace sim

SHORT GetAsyncKeyState(int vk) {
  sim::ThreadState& self = sim::Guest();
  if (vk < 0 || vk > 255) return 0;
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  const auto i = static_cast<size_t>(vk);
  const int state = (ws.key_down[i] != 0 ? 0x8000 : 0) | (ws.key_pressed[i] != 0 ? 1 : 0);
  ws.key_pressed[i] = 0;
  return static_cast<SHORT>(state);
}

SHORT GetKeyState(int vk) {
  sim::ThreadState& self = sim::Guest();
  if (vk < 0 || vk > 255) return 0;
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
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
    ws.capture_implicit = false;
  }
  if (old && old != hwnd) sim::SendNotify(&self, ws, old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.value));
  return old;
}

BOOL ReleaseCapture() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  HWND old;
  {
    auto s = ws.Lock();
    old = ws.capture;
    ws.capture = nullptr;
    ws.capture_implicit = false;
  }
  if (old) sim::SendNotify(&self, ws, old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(ws.capture);
  return w != nullptr && w->thread_id == self.id ? w->hwnd : HWND{};
}

}  // namespace ce
