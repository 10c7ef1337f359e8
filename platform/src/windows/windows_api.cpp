// Window properties, relations, look-up, text and the default procedure.
#include <algorithm>
#include <cstring>

#include "ce/icons.h"
#include "platform/src/windows/window_system.h"

namespace ce {

using sim::WithWindow;
namespace {

// Returns the number of UTF-16 units copied, without the terminator, and keeps one slot for that
// terminator: "hello" with maxCount 4 stores "hel" plus 0 and returns 3. A null buffer or a
// maxCount of 0 or less writes nothing and returns 0; maxCount 1 stores just the terminator.
int CopyText(const std::u16string& text, LPWSTR out, int maxCount) {
  if (out == nullptr || maxCount <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(text.size()), maxCount - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return n;
}

// Turns window pointers into handles while the caller holds the lock. The pointers mean nothing
// once the lock is released, but a handle can be looked up again later.
std::vector<HWND> Handles(const std::vector<sim::Window*>& windows) {
  std::vector<HWND> out;
  for (const sim::Window* w : windows) out.push_back(w->hwnd);
  return out;
}

}  // namespace

// Calls Find directly instead of WithWindow, so asking about a dead handle leaves the thread's
// last error alone.
BOOL IsWindow(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(hwnd);
  return w != nullptr ? TRUE : FALSE;
}

// Takes the ancestors into account: a window with its own WS_VISIBLE set still gives FALSE while
// its parent is hidden.
BOOL IsWindowVisible(HWND hwnd) {
  bool shown = false;
  WithWindow(hwnd, [&](sim::WindowSystem& ws, sim::Window& w) { shown = ws.IsShown(w); });
  return shown ? TRUE : FALSE;
}

// Tests the window's own style bit only, so a child of a disabled parent still counts as enabled;
// IsInputEnabled is the check that includes the ancestors.
BOOL IsWindowEnabled(HWND hwnd) {
  bool enabled = false;
  WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) { enabled = (w.style & WS_DISABLED) == 0; });
  return enabled ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  bool child = false;
  WithWindow(hwnd, [&](sim::WindowSystem& ws, sim::Window& w) {
    sim::Window* p = ws.Find(parent);
    // A window is not its own child. The WS_CHILD test rules out top-level windows, whose parent
    // pointer leads to the desktop although they are not children in the API's sense.
    child = p != nullptr && p != &w && (w.style & WS_CHILD) != 0 && ws.IsDescendant(*p, w);
  });
  return child ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call worked. The style
// bit changes first, then focus and capture are given up, and WM_ENABLE goes out last, so the
// handler already sees the new state.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false;
  bool changed = false;
  if (!WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
        was_disabled = (w.style & WS_DISABLED) != 0;
        // True when the request differs from the current state. Disabled and enable TRUE compares
        // true with true, a change; enabled and enable TRUE compares false with true, no change,
        // so no message is sent.
        changed = was_disabled == (enable != FALSE);
        if (enable) {
          w.style &= ~WS_DISABLED;
        } else {
          w.style |= WS_DISABLED;
        }
      })) {
    return FALSE;
  }
  if (changed) {
    sim::ThreadState& self = sim::Guest();
    sim::WindowSystem& ws = sim::Windows(self);
    if (!enable) {
      // A disabled window loses focus and capture.
      bool had_focus = false;
      {
        // The lock was dropped after the style change, so the window is looked up again. The focus
        // test covers descendants too, since focus may sit in a control inside the disabled
        // window. ChangeFocus sends messages and therefore runs only after this block has released
        // the lock.
        auto s = ws.Lock();
        sim::Window* w = ws.Find(hwnd);
        sim::Window* f = ws.Find(ws.focus);
        had_focus = w != nullptr && f != nullptr && ws.IsDescendant(*w, *f);
        if (ws.capture == hwnd) ws.capture = nullptr;
      }
      if (had_focus) sim::ChangeFocus(self, ws, nullptr);
    }
    // Queued without waiting when the window belongs to another thread, so a busy owner does not
    // hold up the caller.
    sim::SendNotify(&self, ws, hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

// A WS_CHILD window reports its tree parent, any other window its owner. An unowned top-level
// window gives null rather than the desktop that its parent pointer names, and the desktop itself
// gives null.
HWND GetParent(HWND hwnd) {
  HWND out;
  WithWindow(hwnd, [&](sim::WindowSystem& ws, sim::Window& w) {
    if ((w.style & WS_CHILD) != 0 && w.parent != nullptr) {
      out = w.parent->hwnd;
    } else if (&w != &ws.Desktop()) {
      out = w.owner;
    }
  });
  return out;
}

HWND GetDesktopWindow() {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  return ws.Desktop().hwnd;
}

// Leaves *processId untouched when the handle is invalid. The desktop belongs to no thread, so its
// result is 0 as well.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  DWORD thread = 0;
  WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
    thread = w.thread_id;
    if (processId != nullptr) *processId = w.process_id;
  });
  return thread;
}

// Child lists run from the top of the z-order down, so GW_CHILD gives the topmost child. A
// relation not handled here, or one with no such window, gives null.
HWND GetWindow(HWND hwnd, UINT relation) {
  HWND out;
  WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
    if (relation == GW_CHILD) {
      if (!w.children.empty()) out = w.children.front()->hwnd;
      return;
    }
    if (relation == GW_OWNER) {
      out = w.owner;
      return;
    }
    if (w.parent == nullptr) return;
    const auto& list = w.parent->children;
    // The steps below assume the search succeeds: a window whose parent is set must be in that
    // parent's list. With siblings A, B, C from the top, B's next is C, below it, and its previous
    // is A, above it.
    const auto it = std::find(list.begin(), list.end(), &w);
    if (relation == GW_HWNDFIRST) out = list.front()->hwnd;
    if (relation == GW_HWNDLAST) out = list.back()->hwnd;
    if (relation == GW_HWNDNEXT && std::next(it) != list.end()) out = (*std::next(it))->hwnd;
    if (relation == GW_HWNDPREV && it != list.begin()) out = (*std::prev(it))->hwnd;
  });
  return out;
}

// Walks a snapshot of the top-level handles with the lock released, because the callback may
// itself create, destroy or restack windows. Windows created meanwhile are not visited, and ones
// destroyed before their turn are skipped by the IsWindow check.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  sim::ThreadState& self = sim::Guest();
  if (proc == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  std::vector<HWND> list;
  {
    sim::WindowSystem& ws = sim::Windows(self);
    auto s = ws.Lock();
    list = Handles(ws.Desktop().children);
  }
  for (HWND h : list) {
    if (IsWindow(h) && !proc(h, lParam)) break;
  }
  return TRUE;
}

// Visits the whole subtree, not only direct children, using the same snapshot and recheck as
// EnumWindows.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  if (proc == nullptr || !WithWindow(parent, [&](sim::WindowSystem& ws, sim::Window& w) {
        std::vector<sim::Window*> all;
        ws.Collect(w, all);
        // Collect lists parents before children, so the first entry is the starting window itself,
        // which is not one of its own children. The list therefore has at least one entry here.
        all.erase(all.begin());
        list = Handles(all);
      })) {
    return FALSE;
  }
  for (HWND h : list) {
    if (IsWindow(h) && !proc(h, lParam)) break;
  }
  return TRUE;
}

// A null argument matches anything. Among several matches the topmost wins, as the desktop's
// children are in z-order. Titles are compared as stored, without asking the window through
// WM_GETTEXT.
HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  for (const sim::Window* w : ws.Desktop().children) {
    if (w->destroying) continue;
    if (className != nullptr && !sim::NameMatches(w->cls->name, className)) continue;
    if (windowName != nullptr && !sim::NameMatches(w->text, windowName)) continue;
    return w->hwnd;
  }
  self.last_error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

// ---- Text ----------------------------------------------------------------------------

int GetWindowText(HWND hwnd, LPWSTR text, int maxCount) {
  sim::ThreadState& self = sim::Guest();
  // Cleared up front so the caller finds an empty string if the handle is invalid or the window
  // procedure writes nothing.
  if (text != nullptr && maxCount > 0) text[0] = 0;
  bool same_process = false;
  std::u16string stored;
  if (!WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
        same_process = w.process_id == self.process->id;
        stored = w.text;
      })) {
    return 0;
  }
  // A window of the caller's process answers itself; others are read as stored.
  if (same_process) {
    // Sent after WithWindow has released the lock, since a window procedure must not run under it.
    // A negative maxCount is raised to 0 first; converted to the unsigned WPARAM it would look
    // like an enormous buffer.
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(std::max(maxCount, 0)), reinterpret_cast<LPARAM>(text)));
  }
  return CopyText(stored, text, maxCount);
}

// Follows the same split as GetWindowText: the window's own procedure may answer with a different
// length, while a window of another process is read from the stored text without waiting on its
// thread.
int GetWindowTextLength(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  bool same_process = false;
  int length = 0;
  if (!WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
        same_process = w.process_id == self.process->id;
        length = static_cast<int>(w.text.size());
      })) {
    return 0;
  }
  return same_process ? static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : length;
}

// Unlike the readers, this sends the message even to a window of another process and waits without
// a time limit. Success needs both a completed send and a nonzero answer, so a procedure that
// handles WM_SETTEXT and returns 0 makes this FALSE. Null text is sent as an empty string.
BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
  sim::ThreadState& self = sim::Guest();
  bool ok = true;
  const LRESULT r =
      sim::SendCore(self, hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : u""), INFINITE, &ok);
  return ok && r != 0 ? TRUE : FALSE;
}

// A window without a class record yields an empty name. With an invalid handle the buffer is not
// written at all.
int GetClassName(HWND hwnd, LPWSTR className, int maxCount) {
  int n = 0;
  WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
    n = CopyText(w.cls ? w.cls->name : std::u16string(), className, maxCount);
  });
  return n;
}

// ---- Window data -----------------------------------------------------------------------

LONG_PTR GetWindowLong(HWND hwnd, int index) {
  // A stored value may itself be 0, so the result alone does not tell a failure from a real value;
  // the last error is set on failure but not cleared on success.
  sim::ThreadState& self = sim::Guest();
  LONG_PTR value = 0;
  WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
    switch (index) {
      case GWL_WNDPROC:
        value = reinterpret_cast<LONG_PTR>(w.proc);
        break;
      case GWL_ID:
        value = w.id;
        break;
      case GWL_STYLE:
        value = static_cast<LONG_PTR>(w.style);
        break;
      case GWL_EXSTYLE:
        value = static_cast<LONG_PTR>(w.ex_style);
        break;
      case GWL_USERDATA:
        value = w.user_data;
        break;
      default:
        // The sign is tested before the cast, which would turn a negative index into a huge
        // offset. The whole value must fit: with an 8-byte LONG_PTR and 16 extra bytes, index 8 is
        // accepted and 9 is refused. memcpy is used because the offset need not be aligned.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size()) {
          std::memcpy(&value, w.extra.data() + index, sizeof value);
        } else {
          self.last_error = ERROR_INVALID_PARAMETER;
        }
    }
  });
  return value;
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  sim::ThreadState& self = sim::Guest();
  LONG_PTR old = 0;
  bool restyle = false;
  WithWindow(hwnd, [&](sim::WindowSystem& ws, sim::Window& w) {
    switch (index) {
      case GWL_WNDPROC:
        // The desktop, marked by thread id 0, keeps its procedure; the call then returns 0.
        if (w.thread_id == 0) break;
        old = reinterpret_cast<LONG_PTR>(w.proc);
        w.proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWL_ID:
        old = std::exchange(w.id, value);
        break;
      case GWL_STYLE: {
        old = static_cast<LONG_PTR>(w.style);
        // The caller's WS_VISIBLE bit is ignored both ways: a style value without it does not hide
        // a shown window, and one with it does not show a hidden window.
        const DWORD keep = w.style & WS_VISIBLE;  // visibility changes through ShowWindow
        w.style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | keep;
        restyle = ws.IsShown(w);
        break;
      }
      case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w.ex_style);
        w.ex_style = static_cast<DWORD>(value);
        break;
      case GWL_USERDATA:
        old = std::exchange(w.user_data, value);
        break;
      default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size()) {
          std::memcpy(&old, w.extra.data() + index, sizeof old);
          std::memcpy(w.extra.data() + index, &value, sizeof value);
        } else {
          self.last_error = ERROR_INVALID_PARAMETER;
        }
    }
    // Passing the window as moved makes its whole area, children included, join the update
    // regions, so the frame and contents are repainted. A window that is not shown needs no new
    // layout.
    if (restyle) ws.Relayout({&w});  // borders and caption may have changed
  });
  return old;
}

// ---- Dialog items ------------------------------------------------------------------------

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLong(hwnd, GWL_ID)); }

// Searches direct children only, topmost first, so with duplicate ids the one higher in the
// z-order is returned.
HWND GetDlgItem(HWND dialog, int id) {
  sim::ThreadState& self = sim::Guest();
  HWND out;
  if (WithWindow(dialog,
                 [&](sim::WindowSystem&, sim::Window& w) {
                   for (const sim::Window* c : w.children) {
                     if (c->id == id) {
                       out = c->hwnd;
                       return;
                     }
                   }
                 }) &&
      !out) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
  }
  return out;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text) {
  const HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

// The buffer is emptied here when the item is missing, because GetWindowText, which would
// otherwise do it, is not reached.
UINT GetDlgItemText(HWND dialog, int id, LPWSTR text, int maxCount) {
  const HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (text != nullptr && maxCount > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, text, maxCount));
}

// A result of 0 can mean either that the item does not exist or that its procedure answered 0.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

// ---- Default procedure ------------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are reserved for the system and are masked off: 0xF063
      // becomes 0xF060, SC_CLOSE. WM_CLOSE is sent rather than the window destroyed directly, so
      // the window's own handler can still refuse to close.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // Even with nothing to draw, the begin and end pair is needed to validate the update region;
      // otherwise the window would keep being asked to paint.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      sim::ThreadState& self = sim::Guest();
      sim::WindowSystem& ws = sim::Windows(self);
      std::shared_ptr<sim::PaintDcFactory> factory;
      HBRUSH brush;
      {
        // The factory and brush are copied out under the lock and used after it is released. The
        // shared pointer keeps the factory alive during the drawing even if the window system
        // replaces its own. A result of 0 tells the sender that the background was not erased.
        auto s = ws.Lock();
        sim::Window* w = ws.Find(hwnd);
        if (w == nullptr || !w->cls) return 0;
        factory = ws.dc_factory;
        brush = w->cls->wc.hbrBackground;
      }
      if (!factory || !brush) return 0;
      return factory->EraseBackground(hwnd, HDC{static_cast<uint32_t>(wParam)}, brush) ? 1 : 0;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // Replaces the stored text that WM_GETTEXT, FindWindow and cross-process reads return. The
      // TRUE on success is what SetWindowText checks for.
      return WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) { w.text = text != nullptr ? text : u""; })
                 ? TRUE
                 : FALSE;
    }
    case WM_GETTEXT: {
      int n = 0;
      WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
        // Capped at the largest int before the cast, so a huge buffer size does not turn negative
        // and make CopyText return nothing.
        n = CopyText(w.text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
      });
      return n;
    }
    case WM_SETICON: {
      // The window keeps the handle; the icon stays the caller's to destroy.
      if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
      HICON previous;
      WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) {
        // The check above doubles as the bounds check of this two-entry array, which wParam
        // indexes directly. The earlier handle is returned so the caller can destroy it once it is
        // no longer in use; it is null if none was set.
        previous = w.icons[wParam];
        w.icons[wParam] = HICON{static_cast<uint32_t>(lParam)};
      });
      return static_cast<LRESULT>(previous.value);
    }
    case WM_GETICON: {
      if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
      HICON icon;
      WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) { icon = w.icons[wParam]; });
      return static_cast<LRESULT>(icon.value);
    }
    case WM_GETTEXTLENGTH: {
      int n = 0;
      WithWindow(hwnd, [&](sim::WindowSystem&, sim::Window& w) { n = static_cast<int>(w.text.size()); });
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace ce
