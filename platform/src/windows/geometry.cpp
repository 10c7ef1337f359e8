// Position, size, visibility and z-order of windows; coordinates; activation and focus.
#include <algorithm>

#include "platform/src/windows/input.h"
#include "platform/src/windows/window_system.h"

namespace ce {

using sim::WithWindow;
namespace {

// Moves, shows, stacks and activates windows, and converts between screen and client coordinates.
// The functions that change a window follow one pattern: they update the shared window tree under
// the window system's lock, note what has to be told, release the lock, and then send messages and
// change the activation. The coordinate functions work from the client area's screen position and
// send nothing. Activatable is the common test that keeps child, disabled and no-activate windows
// from being activated by a move or a show.
bool Activatable(const sim::Window& w) {
  return (w.style & WS_CHILD) == 0 && (w.ex_style & WS_EX_NOACTIVATE) == 0 && (w.style & WS_DISABLED) == 0;
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  bool moved = false;
  bool resized = false;
  bool hidden = false;
  HWND activate;
  RECT client{};
  POINT origin{};
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    // The desktop is refused as well; the code below relies on the window having a parent.
    if (w == nullptr || w == &ws.Desktop() || w->destroying) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return FALSE;
    }
    // A window unseen before and after (it or a parent hidden) changes nobody's visible part.
    const bool shown_before = ws.IsShown(*w);
    RECT r = w->rect;
    // The move keeps the old size, and the size step then starts from the moved corner. For a
    // window at 10,10 sized 100 by 50, moving to 20,30 gives 20,30,120,80; a cx of 40 then sets
    // right to 60. Negative sizes become 0.
    if ((flags & SWP_NOMOVE) == 0) r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    if ((flags & SWP_NOSIZE) == 0) r = RECT{r.left, r.top, r.left + std::max(cx, 0), r.top + std::max(cy, 0)};
    moved = r.left != w->rect.left || r.top != w->rect.top;
    resized =
        (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    const bool was_visible = (w->style & WS_VISIBLE) != 0;
    if ((flags & SWP_SHOWWINDOW) != 0) w->style |= WS_VISIBLE;
    // Tested after SWP_SHOWWINDOW, so hiding wins if both flags are given.
    if ((flags & SWP_HIDEWINDOW) != 0) w->style &= ~WS_VISIBLE;
    hidden = was_visible && (w->style & WS_VISIBLE) == 0;
    if ((flags & SWP_NOZORDER) == 0) ws.Restack(*w, insertAfter);
    std::vector<sim::Window*> moved_windows;
    // SWP_FRAMECHANGED puts the window on the list even when its rectangle stayed the same.
    if (moved || resized || (flags & SWP_FRAMECHANGED) != 0) moved_windows.push_back(w);
    if (shown_before || ws.IsShown(*w)) ws.Relayout(moved_windows);
    const bool raised = (flags & SWP_NOZORDER) == 0 && insertAfter != HWND_BOTTOM;
    // Activation needs a reason, either a z-order change to somewhere other than the bottom or
    // SWP_SHOWWINDOW, and a window that is really shown, parents included.
    if ((flags & SWP_NOACTIVATE) == 0 && Activatable(*w) && ws.IsShown(*w) &&
        (raised || (flags & SWP_SHOWWINDOW) != 0)) {
      activate = hwnd;
    }
    // The message values are worked out while the lock still protects the window; after its
    // release only these copies are used. The origin is relative to the parent's client area.
    client = ws.ClientRect(*w);
    const RECT cs = ws.ClientScreenRect(*w);
    const RECT pc = ws.ClientScreenRect(*w->parent);
    origin = POINT{cs.left - pc.left, cs.top - pc.top};
  }
  // Sent without the lock, because handling a message can lead back into these functions. The
  // order is move, size, activation, then a replacement if hiding cost the window its activation.
  if (moved) sim::SendNotify(&self, ws, hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (resized) sim::SendNotify(&self, ws, hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if (activate) sim::Activate(self, ws, activate);
  if (hidden) sim::ActivateNextIfLost(self, ws);
  return TRUE;
}

// The last argument, the repaint request, has no effect. Stacking and activation stay as they are.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Neither SWP_NOACTIVATE nor SWP_NOZORDER is passed, so this also activates a shown window that
// passes Activatable.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ShowWindow(HWND hwnd, int cmd) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  // Minimizing is treated as hiding.
  const bool show = cmd != SW_HIDE && cmd != SW_MINIMIZE;
  const bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
  bool was = false;
  HWND to_activate;
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    if (w == nullptr || w == &ws.Desktop() || w->destroying) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return FALSE;
    }
    was = (w->style & WS_VISIBLE) != 0;
    if (show) {
      w->style |= WS_VISIBLE;
      if (activate && Activatable(*w)) {
        // Showing a window that is already visible keeps its place in the z-order, though it may
        // still be activated.
        if (!was) ws.Restack(*w, HWND_TOP);
        to_activate = hwnd;
      }
    } else {
      w->style &= ~WS_VISIBLE;
    }
    // Under a hidden parent the window is unseen either way.
    if (was != show && ws.IsShown(*w->parent)) ws.Relayout({});
  }
  // WM_SHOWWINDOW goes out only on a real change, and before any activation.
  if (was != show) sim::SendNotify(&self, ws, hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (to_activate) sim::Activate(self, ws, to_activate);
  if (!show && was) sim::ActivateNextIfLost(self, ws);
  // The result is the visibility before the call, not success.
  return was ? TRUE : FALSE;
}

// ---- Rectangles and coordinates -------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rc) {
  if (rc == nullptr) return FALSE;
  // The rectangle is written by the lambda, so the result tells the caller whether WithWindow
  // found a window to run it on.
  return WithWindow(hwnd, [&](sim::WindowSystem& ws, sim::Window& w) { *rc = ws.ScreenRect(w); }) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rc) {
  if (rc == nullptr) return FALSE;
  return WithWindow(hwnd, [&](sim::WindowSystem& ws, sim::Window& w) { *rc = ws.ClientRect(w); }) ? TRUE : FALSE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (pt == nullptr) return FALSE;
  return WithWindow(hwnd,
                    [&](sim::WindowSystem& ws, sim::Window& w) {
                      // Adds the screen position of the client corner: with the corner at 10,30,
                      // client point 5,5 becomes 15,35. ScreenToClient subtracts the same values.
                      const RECT c = ws.ClientScreenRect(w);
                      pt->x += c.left;
                      pt->y += c.top;
                    })
             ? TRUE
             : FALSE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (pt == nullptr) return FALSE;
  return WithWindow(hwnd,
                    [&](sim::WindowSystem& ws, sim::Window& w) {
                      const RECT c = ws.ClientScreenRect(w);
                      pt->x -= c.left;
                      pt->y -= c.top;
                    })
             ? TRUE
             : FALSE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  // A null handle stands for the screen, whose origin stays 0,0.
  POINT a{0, 0};
  POINT b{0, 0};
  if (from) {
    sim::Window* w = ws.Find(from);
    // An unknown handle ends the call before any point is changed. The 0 returned is also what two
    // windows with the same origin give.
    if (w == nullptr) return 0;
    const RECT c = ws.ClientScreenRect(*w);
    a = POINT{c.left, c.top};
  }
  if (to) {
    sim::Window* w = ws.Find(to);
    if (w == nullptr) return 0;
    const RECT c = ws.ClientScreenRect(*w);
    b = POINT{c.left, c.top};
  }
  // From a client corner at 10,30 to one at 4,5 the shift is 6,25, which is added to the points
  // and returned with x in the low word and y in the high word.
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELPARAM(static_cast<int>(dx), static_cast<int>(dy)));
}

HWND WindowFromPoint(POINT pt) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.HitTest(pt);
  return w != nullptr ? w->hwnd : HWND{};
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPt) {
  HWND out;
  WithWindow(parent, [&](sim::WindowSystem& ws, sim::Window& w) {
    const RECT c = ws.ClientScreenRect(w);
    const POINT screen{clientPt.x + c.left, clientPt.y + c.top};
    const RECT whole = ws.ScreenRect(w);
    // Tested against the whole window, frame included; a point outside leaves the result null.
    if (!PtInRect(&whole, screen)) return;
    out = w.hwnd;
    // Looks at direct children only and takes the first visible one in list order that holds the
    // point. Disabled children count too. With no match the parent itself is returned.
    for (sim::Window* child : w.children) {
      const RECT r = ws.ScreenRect(*child);
      if ((child->style & WS_VISIBLE) != 0 && PtInRect(&r, screen)) {
        out = child->hwnd;
        return;
      }
    }
  });
  return out;
}

// ---- Activation and focus ----------------------------------------------------------------

HWND GetForegroundWindow() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  return ws.foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  HWND top;
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    // A child may be passed; its top-level window is the one raised and activated.
    sim::Window* t = w != nullptr ? ws.TopLevelOf(*w) : nullptr;
    if (t == nullptr) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return FALSE;
    }
    top = t->hwnd;
    ws.Restack(*t, HWND_TOP);
    ws.Relayout({});
  }
  sim::Activate(self, ws, top);
  return TRUE;
}

HWND GetActiveWindow() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(ws.foreground);
  // Null when the foreground window belongs to another thread, unlike GetForegroundWindow.
  return w != nullptr && w->thread_id == self.id ? w->hwnd : HWND{};
}

HWND SetActiveWindow(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  HWND old;
  HWND top;
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    sim::Window* t = w != nullptr ? ws.TopLevelOf(*w) : nullptr;
    if (t == nullptr) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return nullptr;
    }
    // Read before Activate changes it. This is the device's foreground window, whichever thread
    // owns it.
    old = ws.foreground;
    top = t->hwnd;
  }
  sim::Activate(self, ws, top);
  return old;
}

HWND GetFocus() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(ws.focus);
  // As in GetActiveWindow, another thread's window is reported as null.
  return w != nullptr && w->thread_id == self.id ? w->hwnd : HWND{};
}

HWND SetFocus(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  return sim::ChangeFocus(self, sim::Windows(self), hwnd);
}

int GetSystemMetrics(int index) {
  sim::ThreadState& self = sim::Guest();
  const auto& o = self.device->options;
  switch (index) {
    case SM_CXSCREEN:
      return o.screen_width;
    case SM_CYSCREEN:
      return o.screen_height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 13;
    case SM_CYCAPTION:
      return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 1;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      // The same constant as in the double-tap test, so callers see the box that is really
      // applied.
      return sim::kDoubleTapBox;
    default:
      // Unsupported metrics read as 0, with no error set.
      return 0;
  }
}

}  // namespace ce
