// SetParent: a window moves to another place of the window tree.
#include <algorithm>

#include "platform/src/windows/window_system.h"

namespace ce {

// Returns the former parent, or null on failure. The rectangle is not converted: it now counts
// from the new parent's client area, so the window can move on the screen.
HWND SetParent(HWND child, HWND newParent) {
  sim::ThreadState& self = sim::Guest();
  sim::WindowSystem& ws = sim::Windows(self);
  HWND old;
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(child);
    sim::Window* to = newParent ? ws.Find(newParent) : &ws.Desktop();
    if (w == nullptr || w == &ws.Desktop() || to == nullptr || w->destroying) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return HWND{};
    }
    if (ws.IsDescendant(*w, *to)) {  // under itself: a loop
      self.last_error = ERROR_INVALID_PARAMETER;
      return HWND{};
    }
    sim::Window* from = w->parent;
    old = from != nullptr ? from->hwnd : HWND{};
    if (from != to) {
      const bool shown = ws.IsShown(*w);
      if (from != nullptr) {
        auto& list = from->children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
      }
      w->parent = to;
      // Only top-level windows have an owner, so a window that becomes a child loses it.
      if (to != &ws.Desktop()) w->owner = HWND{};
      to->children.insert(to->children.begin(), w);
      ws.Restack(*w, HWND_TOP);
      // Needed if the window was seen before or is seen now; passing w repaints it whole.
      if (shown || ws.IsShown(*w)) ws.Relayout({w});
    }
  }
  return old;
}

}  // namespace ce
