/*
 * Turns a stylus drag on a child screen into a single move of its top-level window. Start records
 * the cursor, and Finish applies the whole shift at release.
 */
#include "media/kinolet/skin/drag_mover.h"

namespace kinolet {

ce::HWND CDragMover::TopLevelOf(ce::HWND window) {
  ce::HWND top = window;
  while (top && (static_cast<ce::DWORD>(ce::GetWindowLong(top, ce::GWL_STYLE)) & ce::WS_CHILD) != 0) {
    const ce::HWND parent = ce::GetParent(top);
    if (!parent) break;
    top = parent;
  }
  return top;
}

void CDragMover::Start(ce::HWND window) {
  ce::SetCapture(window);
  ce::GetCursorPos(&last_);
  dragging_ = true;
}

void CDragMover::Finish(ce::HWND window) {
  if (!dragging_) return;
  dragging_ = false;
  ce::POINT now{};
  ce::GetCursorPos(&now);
  const ce::HWND top = TopLevelOf(window);
  ce::RECT rc{};
  if (top && ce::GetWindowRect(top, &rc)) {
    // Pressing at (100, 50) and releasing at (130, 40) takes a window at (10, 60) to (40, 50), its
    // size unchanged.
    ce::MoveWindow(top, rc.left + now.x - last_.x, rc.top + now.y - last_.y, rc.right - rc.left, rc.bottom - rc.top,
                   ce::TRUE);
  }
  last_ = now;
  ce::ReleaseCapture();
}

}  // namespace kinolet
