/*
 * Inspects and drives a device's windows. The window tree is copied under the window system's lock
 * into flat records, which the text dump then formats without holding it. Messages reach the
 * top-level windows either by posting, which takes a device, or by sending, which needs a calling
 * guest thread. Stylus and key gestures are injected as timed sequences; as their pauses need a
 * guest thread, they run on the caller when it is one of this device's, and otherwise in a helper
 * process.
 */
#include "ce/sim/window_tools.h"

#include <functional>

#include "platform/src/text/utf.h"
#include "platform/src/windows/input.h"
#include "platform/src/windows/window_system.h"

namespace ce::sim {
namespace {

// Appends w and then its subtree, parents before children. z is the position in the parent's child
// list and restarts at 0 on each level: a first top-level window with two children yields depth/z
// pairs 0/0, 1/0 and 1/1. The caller holds the window system's lock, because the tree is walked
// through raw pointers.
void AddInfo(WindowSystem& ws, Window& w, int depth, int z, std::vector<WindowInfo>& out) {
  WindowInfo info;
  info.hwnd = w.hwnd;
  info.parent = depth > 0 ? w.parent->hwnd : HWND{};
  info.owner = w.owner;
  info.title = w.text;
  info.class_name = w.cls ? w.cls->name : std::u16string();
  info.process_id = w.process_id;
  info.thread_id = w.thread_id;
  info.rect = ws.ScreenRect(w);
  info.visible = ws.IsShown(w);
  info.enabled = (w.style & WS_DISABLED) == 0;
  info.topmost = (w.ex_style & WS_EX_TOPMOST) != 0;
  info.depth = depth;
  info.z = z;
  out.push_back(std::move(info));
  int child_z = 0;
  for (Window* c : w.children) AddInfo(ws, *c, depth + 1, child_z++, out);
}

}  // namespace

std::vector<WindowInfo> ListWindows(Device& device) {
  WindowSystem& ws = Windows(device.State());
  std::vector<WindowInfo> out;
  {
    auto s = ws.Lock();
    int z = 0;
    for (Window* w : ws.Desktop().children) AddInfo(ws, *w, 0, z++, out);
  }
  // Taken after the window lock is released, so the two are not held together here. A window whose
  // process is no longer listed gets no process name.
  std::lock_guard lock(device.State().threads_mu);
  for (auto& info : out) {
    for (const auto& p : device.State().processes) {
      if (p->Id() == info.process_id) info.process_name = p->Name();
    }
  }
  return out;
}

std::string DescribeWindows(Device& device) {
  std::string text;
  for (const WindowInfo& w : ListWindows(device)) {
    // Holds just the fixed-size part of the line. Title, class and process name are appended to
    // the string separately, so long ones are not cut.
    char line[160];
    std::snprintf(line, sizeof line, "%*s%08X (%d,%d)-(%d,%d)%s%s%s ", w.depth * 2, "", w.hwnd.value, w.rect.left,
                  w.rect.top, w.rect.right, w.rect.bottom, w.visible ? "" : " hidden", w.enabled ? "" : " disabled",
                  w.topmost ? " topmost" : "");
    text += line;
    text.append(1, '"').append(text::ToUtf8(w.title)).append("\" class \"").append(text::ToUtf8(w.class_name));
    text.append("\" process ").append(text::ToUtf8(w.process_name)).append(1, '\n');
  }
  return text;
}

size_t PostToTopLevelWindows(Device& device, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowSystem& ws = Windows(device.State());
  auto s = ws.Lock();
  size_t reached = 0;
  // The loop runs over a copy and so does not depend on the child list staying unchanged while
  // Post runs.
  const std::vector<Window*> targets = ws.Desktop().children;
  for (Window* w : targets) reached += ws.Post(*w, msg, wParam, lParam, POINT{0, 0}) ? 1 : 0;
  return reached;
}

// Collects the handles under the lock and sends after releasing it, so receivers can use the
// window system meanwhile. timeoutMs is passed afresh for each window: three windows that do not
// answer within 500 ms can take 1500 ms in all.
size_t SendToTopLevelWindows(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
  ThreadState& self = Guest();
  WindowSystem& ws = Windows(self);
  std::vector<HWND> targets;
  {
    auto s = ws.Lock();
    for (const Window* w : ws.Desktop().children) targets.push_back(w->hwnd);
  }
  size_t reached = 0;
  for (HWND h : targets) {
    bool ok = false;
    SendCore(self, h, msg, wParam, lParam, timeoutMs, &ok);
    reached += ok ? 1 : 0;
  }
  return reached;
}

// ---- DeviceInput -------------------------------------------------------------------

DeviceInput::DeviceInput(Device& device) : device_(device), process_(device.NewProcess(u"input")) {}

DeviceInput::~DeviceInput() { process_->Terminate(0); }

// Callers pass lambdas that capture locals by reference and use the result right afterwards, so fn
// must have finished when this returns. A guest thread of another device takes the helper process,
// too.
template <class Fn>
void DeviceInput::OnDevice(Fn&& fn) {
  ThreadState* self = CurrentGuest();
  if (self != nullptr && self->device == &device_.State()) {
    fn();
  } else {
    process_->Run(std::function<void()>(std::forward<Fn>(fn)));
  }
}

HWND DeviceInput::StylusDown(POINT screen) { return InjectStylus(device_.State(), StylusAction::Down, screen); }

HWND DeviceInput::StylusMove(POINT screen) { return InjectStylus(device_.State(), StylusAction::Move, screen); }

HWND DeviceInput::StylusUp(POINT screen) { return InjectStylus(device_.State(), StylusAction::Up, screen); }

HWND DeviceInput::Tap(POINT screen, DWORD holdMs) {
  HWND hit;
  OnDevice([&] {
    hit = StylusDown(screen);
    ce::Sleep(holdMs);
    StylusUp(screen);
  });
  return hit;
}

// gapMs is the time from the first down to the second. The subtraction keeps the odd millisecond:
// 101 gives 50 down, 51 up, then 50 down again.
HWND DeviceInput::DoubleTap(POINT screen, DWORD gapMs) {
  HWND hit;
  OnDevice([&] {
    hit = StylusDown(screen);
    ce::Sleep(gapMs / 2);
    StylusUp(screen);
    ce::Sleep(gapMs - gapMs / 2);
    StylusDown(screen);
    ce::Sleep(gapMs / 2);
    StylusUp(screen);
  });
  return hit;
}

// An empty path injects nothing and returns the default handle. Three points give a down at the
// first, moves to the second and third, and an up at the third, with three pauses of stepMs; a
// single point is a tap.
HWND DeviceInput::Drag(const std::vector<POINT>& path, DWORD stepMs) {
  HWND hit;
  if (path.empty()) return hit;
  OnDevice([&] {
    hit = StylusDown(path.front());
    for (size_t i = 1; i < path.size(); ++i) {
      ce::Sleep(stepMs);
      StylusMove(path[i]);
    }
    ce::Sleep(stepMs);
    StylusUp(path.back());
  });
  return hit;
}

HWND DeviceInput::PressKey(BYTE vk, DWORD holdMs) {
  HWND hit;
  OnDevice([&] {
    hit = InjectKey(device_.State(), vk, true);
    ce::Sleep(holdMs);
    InjectKey(device_.State(), vk, false);
  });
  return hit;
}

void DeviceInput::Wait(DWORD ms) {
  OnDevice([&] { ce::Sleep(ms); });
}

// Returns false at once on a host thread, which the scheduler cannot put to wait, and false when
// the time-out passes before the idle gate opens.
bool WaitUntilOthersWait(DWORD timeoutMs) {
  ThreadState* self = CurrentGuest();
  if (self == nullptr) return false;
  auto lk = self->device->scheduler.Lock();
  Waitable* gate = &self->device->scheduler.IdleGate();
  return self->device->scheduler.Wait(lk, *self, &gate, 1, timeoutMs) == WAIT_OBJECT_0;
}

// Goes through OnDevice so that a host caller gets the guest thread that WaitUntilOthersWait
// requires.
bool DeviceInput::WaitIdle(DWORD timeoutMs) {
  bool idle = false;
  OnDevice([&] { idle = WaitUntilOthersWait(timeoutMs); });
  return idle;
}

}  // namespace ce::sim
