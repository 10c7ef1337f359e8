// CPoint, CSize and CRect over the platform's POINT, SIZE and RECT.
#pragma once

#include <utility>

#include "ce/rect.h"

namespace mfc {

// Derives value types from the platform's structures without adding fields, so they pass to and
// from platform calls directly. A rectangle's right and bottom edges lie just outside it, which
// makes its width plainly right minus left. Constructors and SetRect store edges in the order
// given, so swapped corners give negative sizes until NormalizeRect is called.
class CPoint : public ce::POINT {
 public:
  CPoint() : ce::POINT{0, 0} {}
  CPoint(int px, int py) : ce::POINT{px, py} {}
  CPoint(const ce::POINT& p) : ce::POINT(p) {}  // NOLINT
  void Offset(int dx, int dy) { x += dx, y += dy; }
  friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CSize : public ce::SIZE {
 public:
  CSize() : ce::SIZE{0, 0} {}
  CSize(int w, int h) : ce::SIZE{w, h} {}
  CSize(const ce::SIZE& s) : ce::SIZE(s) {}  // NOLINT
};

class CRect : public ce::RECT {
 public:
  CRect() : ce::RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : ce::RECT{l, t, r, b} {}
  CRect(const ce::RECT& r) : ce::RECT(r) {}  // NOLINT
  CRect(ce::POINT topLeft, ce::SIZE size) : ce::RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the half toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  // Stricter than IsRectEmpty: 5, 5, 5, 5 is empty but not null.
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Left and top count as inside, right and bottom do not, so rectangles sharing an edge never
  // both claim a point.
  bool PtInRect(ce::POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  // Both sides move, so the width grows by twice dx: 10..20 with dx 3 becomes 7..23.
  void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  bool IntersectRect(const ce::RECT& a, const ce::RECT& b) { return ce::IntersectRect(this, &a, &b) != 0; }
  bool UnionRect(const ce::RECT& a, const ce::RECT& b) { return ce::UnionRect(this, &a, &b) != 0; }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  operator ce::LPRECT() { return this; }         // NOLINT
  operator ce::LPCRECT() const { return this; }  // NOLINT
  friend bool operator==(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

}  // namespace mfc
