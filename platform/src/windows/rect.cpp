// Rectangle helpers.
#include <algorithm>

#include "ce/rect.h"

namespace ce {

// Does arithmetic on rectangles whose right and bottom edges lie just outside them. A null pointer
// gives FALSE instead of a crash, except that IsRectEmpty counts null as empty. A rectangle with
// no width or height, or with crossed edges, is empty, and the intersection and union depend on
// that test.
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) {
  if (rc == nullptr) return FALSE;
  *rc = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, LPCRECT src) {
  if (dst == nullptr || src == nullptr) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(LPCRECT rc) { return rc == nullptr || rc->right <= rc->left || rc->bottom <= rc->top; }

BOOL EqualRect(LPCRECT a, LPCRECT b) { return a != nullptr && b != nullptr && *a == *b; }

BOOL PtInRect(LPCRECT rc, POINT pt) {
  // With left 0 and right 10, x = 9 is inside and x = 10 is not.
  return rc != nullptr && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(LPRECT rc, int dx, int dy) {
  if (rc == nullptr) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT rc, int dx, int dy) {
  if (rc == nullptr) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  const RECT m{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
  // Rectangles that only touch, such as 0 to 10 and 10 to 20, give left 10 and right 10, which is
  // empty.
  if (IsRectEmpty(&m)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = m;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  // An empty rectangle must not stretch the union towards its position, so the other one is copied
  // alone.
  if (IsRectEmpty(a)) return CopyRect(dst, b) && !IsRectEmpty(b);
  if (IsRectEmpty(b)) return CopyRect(dst, a);
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

}  // namespace ce
