// Window classes, creation and destruction, activation and focus.
#include <algorithm>

#include "platform/src/windows/window_system.h"

namespace ce {
namespace sim {
namespace {

// Case is folded for A to Z alone, so "Edit" matches "EDIT" while "É" and "é" stay different. The
// length check comes first and keeps the index into bv in range. b must not be null.
bool SameName(const std::u16string& a, LPCWSTR b) {
  std::u16string_view bv(b);
  if (a.size() != bv.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    if (fold(a[i]) != fold(bv[i])) return false;
  }
  return true;
}

// Reads the procedure under the lock and hands it back for a call made after the lock is released.
// The answer is null once the window is gone.
WNDPROC ProcOf(WindowSystem& ws, HWND hwnd) {
  auto s = ws.Lock();
  Window* w = ws.Find(hwnd);
  return w != nullptr ? w->proc : nullptr;
}

}  // namespace

bool NameMatches(const std::u16string& have, LPCWSTR want) { return SameName(have, want); }

// The caller holds the lock. The process is part of the key, so two processes can each register a
// class of the same name.
std::shared_ptr<WindowClassData> FindClass(WindowSystem& ws, DWORD process_id, LPCWSTR name) {
  for (auto& c : ws.classes) {
    if (c->process_id == process_id && SameName(c->name, name)) return c;
  }
  return nullptr;
}

// Makes `top` the foreground window. The state changes under the lock and the messages go out
// after it, because a window procedure may call functions that take the lock themselves. An
// unknown window, or one already in the foreground, changes nothing and sends nothing.
void Activate(ThreadState& self, WindowSystem& ws, HWND top) {
  HWND old;
  HWND old_focus;
  bool focus_moved = false;
  {
    auto s = ws.Lock();
    Window* w = ws.Find(top);
    if (w == nullptr || ws.foreground == top) return;
    old = ws.foreground;
    ws.foreground = top;
    Window* f = ws.Find(ws.focus);
    // A focus already on `top` or inside it stays where it is; otherwise it moves to `top` itself,
    // and the two focus messages follow the activation messages.
    if (f == nullptr || !ws.IsDescendant(*w, *f)) {
      old_focus = ws.focus;
      ws.focus = top;
      focus_moved = true;
    }
  }
  if (old) SendNotify(&self, ws, old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top.value));
  SendNotify(&self, ws, top, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old.value));
  if (focus_moved) {
    if (old_focus) SendNotify(&self, ws, old_focus, WM_KILLFOCUS, top.value, 0);
    SendNotify(&self, ws, top, WM_SETFOCUS, old_focus.value, 0);
  }
}

// Gives the focus to hwnd, or to no window when hwnd is null, and returns the window that had it.
// The desktop (thread id 0) is refused like an unknown handle.
HWND ChangeFocus(ThreadState& self, WindowSystem& ws, HWND hwnd) {
  HWND old;
  HWND top;
  {
    auto s = ws.Lock();
    Window* w = ws.Find(hwnd);
    if (hwnd && (w == nullptr || w->thread_id == 0)) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    if (w != nullptr) {
      Window* t = ws.TopLevelOf(*w);
      if (t != nullptr && t->hwnd != ws.foreground) top = t->hwnd;
    }
  }
  // Activate can move the focus and run window procedures, so the focus is read afresh below. If
  // hwnd is the top-level window itself, Activate has normally focused it already, and the early
  // return avoids a second pair of focus messages.
  if (top) Activate(self, ws, top);
  {
    auto s = ws.Lock();
    old = ws.focus;
    if (old == hwnd) return old;
    ws.focus = hwnd;
  }
  if (old) SendNotify(&self, ws, old, WM_KILLFOCUS, hwnd.value, 0);
  if (hwnd) SendNotify(&self, ws, hwnd, WM_SETFOCUS, old.value, 0);
  return old;
}

// Picks a new foreground window when the present one is gone or hidden. The desktop's children are
// kept topmost first, so the first one that is visible, enabled and activatable wins. With no
// candidate the foreground stays null.
void ActivateNextIfLost(ThreadState& self, WindowSystem& ws) {
  HWND next;
  {
    auto s = ws.Lock();
    Window* f = ws.Find(ws.foreground);
    if (f != nullptr && ws.IsShown(*f)) return;
    // Cleared before Activate runs, so the window that was lost gets no WM_ACTIVATE.
    ws.foreground = nullptr;
    for (Window* w : ws.Desktop().children) {
      if ((w->style & WS_VISIBLE) != 0 && (w->style & WS_DISABLED) == 0 && (w->ex_style & WS_EX_NOACTIVATE) == 0 &&
          !w->destroying) {
        next = w->hwnd;
        break;
      }
    }
  }
  if (next) Activate(self, ws, next);
}

// Destroys hwnd, its owned windows and its descendants on the thread that created hwnd. Each stage
// looks the window up again, because the procedures called in between can destroy windows too.
bool DestroyOnOwnThread(ThreadState& self, WindowSystem& ws, HWND hwnd) {
  std::vector<HWND> owned;
  {
    auto s = ws.Lock();
    Window* w = ws.Find(hwnd);
    if (w == nullptr || w->thread_id == 0) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return false;
    }
    if (w->thread_id != self.id) {
      self.last_error = ERROR_ACCESS_DENIED;
      return false;
    }
    // Reached when a handler destroys the window again, for example from WM_DESTROY: it succeeds
    // without a second round of messages.
    if (w->destroying) return true;
    w->destroying = true;
    // Only handles are collected here, as the recursion below runs procedures and needs the lock
    // free. Windows owned by hwnd but made by other threads survive; Unlink clears their owner.
    for (Window* o : ws.Desktop().children) {
      if (o->owner == hwnd && o->thread_id == self.id) owned.push_back(o->hwnd);
    }
  }
  for (HWND o : owned) DestroyOnOwnThread(self, ws, o);

  std::vector<HWND> order;  // parents first
  std::vector<DWORD> threads;
  {
    auto s = ws.Lock();
    Window* w = ws.Find(hwnd);
    if (w == nullptr) return true;
    std::vector<Window*> subtree;
    ws.Collect(*w, subtree);
    for (Window* x : subtree) {
      x->destroying = true;
      order.push_back(x->hwnd);
      threads.push_back(x->thread_id);
    }
    // Hidden before any message goes out, so that the windows beneath are already laid out and
    // invalidated when WM_DESTROY arrives. A window that was not on the screen needs no new
    // layout.
    if ((w->style & WS_VISIBLE) != 0) {
      const bool shown = ws.IsShown(*w);
      w->style &= ~WS_VISIBLE;
      if (shown) ws.Relayout({});
    }
    for (Window* x : subtree) {
      if (ws.capture == x->hwnd) ws.capture = nullptr;
      if (ws.focus == x->hwnd) ws.focus = nullptr;
    }
  }
  // WM_DESTROY goes from parent to child and WM_NCDESTROY back up. For P with child C: P, C, then
  // C, P. Descendants made by other threads get neither message.
  for (size_t i = 0; i < order.size(); ++i) {
    if (threads[i] == self.id) CallProc(ProcOf(ws, order[i]), order[i], WM_DESTROY, 0, 0);
  }
  for (size_t i = order.size(); i-- > 0;) {
    if (threads[i] == self.id) CallProc(ProcOf(ws, order[i]), order[i], WM_NCDESTROY, 0, 0);
  }
  {
    auto s = ws.Lock();
    if (Window* w = ws.Find(hwnd)) ws.Unlink(*w);
  }
  ActivateNextIfLost(self, ws);
  return true;
}

}  // namespace sim

ATOM RegisterClass(const WNDCLASS* wc) {
  sim::ThreadState& self = sim::Guest();
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpszClassName[0] == 0 || wc->lpfnWndProc == nullptr ||
      wc->cbWndExtra < 0 || wc->cbWndExtra > 4096) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  if (sim::FindClass(ws, self.process->id, wc->lpszClassName)) {
    self.last_error = ERROR_CLASS_ALREADY_EXISTS;
    return 0;
  }
  // The name is copied and the caller's pointers are cleared, since their strings need not outlive
  // this call.
  auto c = std::make_shared<sim::WindowClassData>();
  c->name = wc->lpszClassName;
  c->wc = *wc;
  c->wc.lpszClassName = nullptr;
  c->wc.lpszMenuName = nullptr;
  c->process_id = self.process->id;
  ws.classes.push_back(c);
  // Keeps the atom within 0xC000 to 0xFFFF; with one class in the list it is 0xC001.
  return static_cast<ATOM>(0xC000 + (ws.classes.size() & 0x3FFF));
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE) {
  sim::ThreadState& self = sim::Guest();
  if (className == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  auto c = sim::FindClass(ws, self.process->id, className);
  if (!c) {
    self.last_error = ERROR_CLASS_DOES_NOT_EXIST;
    return FALSE;
  }
  // Existing windows keep working, as CreateWindowEx copied the procedure into each of them.
  ws.classes.erase(std::find(ws.classes.begin(), ws.classes.end(), c));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCWSTR className, WNDCLASS* wc) {
  sim::ThreadState& self = sim::Guest();
  if (className == nullptr || wc == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  auto c = sim::FindClass(ws, self.process->id, className);
  if (!c) {
    self.last_error = ERROR_CLASS_DOES_NOT_EXIST;
    return FALSE;
  }
  *wc = c->wc;
  return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  if (className == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (self.unwinding) {  // an ending thread keeps no windows
    self.last_error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  HWND hwnd;
  {
    auto s = ws.Lock();
    auto cls = sim::FindClass(ws, self.process->id, className);
    if (!cls) {
      self.last_error = ERROR_CANNOT_FIND_WND_CLASS;
      return nullptr;
    }
    sim::Window* p = parent ? ws.Find(parent) : nullptr;
    // A child must name a parent, and a parent that is named must exist; each failure has its own
    // error code.
    if ((parent && p == nullptr) || (child && !parent)) {
      self.last_error = parent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD;
      return nullptr;
    }
    auto w = std::make_unique<sim::Window>();
    w->thread_id = self.id;
    w->process_id = self.process->id;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    // The window is built hidden. ShowWindow makes it visible at the end, after WM_CREATE has
    // accepted it.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = child ? (exStyle & ~WS_EX_TOPMOST) : exStyle;
    w->text = windowName != nullptr ? windowName : u"";
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    if (child) {
      w->parent = p;
      w->id = static_cast<LONG_PTR>(menu.value);
    } else {
      w->parent = &ws.Desktop();
      // For a top-level window the parent argument names the owner, raised to its top-level
      // window: passing a button inside dialog D makes D the owner.
      if (p != nullptr && p != &ws.Desktop()) {
        sim::Window* top = ws.TopLevelOf(*p);
        w->owner = top != nullptr ? top->hwnd : HWND{};
      }
    }
    // A default position is 0 and a default size reaches to the far edge of the parent's client
    // area: in an area 240 wide, x = 40 gives a width of 200.
    const RECT area = ws.ClientRect(*w->parent);
    const int left = x == CW_USEDEFAULT ? 0 : x;
    const int top = y == CW_USEDEFAULT ? 0 : y;
    const int cx = width == CW_USEDEFAULT ? area.right - left : std::max(width, 0);
    const int cy = height == CW_USEDEFAULT ? area.bottom - top : std::max(height, 0);
    w->rect = RECT{left, top, left + cx, top + cy};
    sim::Window* raw = w.get();
    w->parent->children.insert(w->parent->children.begin(), raw);
    // The handle must be set before Restack, which compares owners with it. `raw` stays valid
    // because the window system now owns the window.
    hwnd = sim::NewWindowHandle(ws, std::move(w));
    ws.Restack(*raw, (exStyle & WS_EX_TOPMOST) != 0 && !child ? HWND_TOPMOST : HWND_TOP);
    // Makes sure the thread has an entry, which WakeThread and Post look for.
    ws.ThreadOf(self);
  }
  CREATESTRUCT cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className, exStyle};
  const WNDPROC proc = sim::ProcOf(ws, hwnd);
  if (sim::CallProc(proc, hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    sim::DestroyOnOwnThread(self, ws, hwnd);
    // Set after the destruction, whose procedures may have changed the last error.
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed while it was being created
  RECT client{};
  GetClientRect(hwnd, &client);
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if ((style & WS_VISIBLE) != 0) ShowWindow(hwnd, (exStyle & WS_EX_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
  return hwnd;
}

HWND CreateWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  return sim::DestroyOnOwnThread(self, sim::Windows(self), hwnd) ? TRUE : FALSE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return sim::CallProc(proc, hwnd, msg, wParam, lParam);
}

}  // namespace ce
