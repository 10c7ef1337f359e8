// Regions as lists of non-overlapping rectangles, sorted top to bottom, left to right.
#pragma once

#include <vector>

#include "ce/rect.h"

namespace ce::gdi {

using RectList = std::vector<RECT>;

// a <op> b with op one of RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY; the result is
// normalised (empty rectangles dropped, bands merged).
RectList CombineRects(const RectList& a, const RectList& b, int op);
RectList IntersectRects(const RectList& a, const RECT& r);
RectList OffsetRects(RectList rects, int dx, int dy);
RECT BoundsOf(const RectList& rects);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionKind(const RectList& rects);
bool RectsContain(const RectList& rects, int x, int y);
inline bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT Intersection(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
         a.bottom < b.bottom ? a.bottom : b.bottom};
  if (Empty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

}  // namespace ce::gdi
