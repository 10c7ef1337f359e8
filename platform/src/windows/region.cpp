// The window system's regions on the drawing layer's band-merged rectangle lists.
#include "platform/src/windows/region.h"

#include "ce/gdi.h"
#include "platform/src/gdi/region.h"

namespace ce::sim {

RECT Region::Bounds() const { return gdi::BoundsOf(rects_); }

int64_t Region::Area() const {
  int64_t area = 0;
  for (const RECT& r : rects_) area += int64_t{r.right - r.left} * (r.bottom - r.top);
  return area;
}

bool Region::Contains(POINT pt) const { return gdi::RectsContain(rects_, pt.x, pt.y); }

bool Region::SamePixels(const Region& other) const { return gdi::CombineRects(rects_, other.rects_, RGN_XOR).empty(); }

void Region::Add(const RECT& rc) { rects_ = gdi::CombineRects(rects_, {rc}, RGN_OR); }
void Region::Add(const Region& other) { rects_ = gdi::CombineRects(rects_, other.rects_, RGN_OR); }
void Region::Subtract(const RECT& rc) { rects_ = gdi::CombineRects(rects_, {rc}, RGN_DIFF); }
void Region::Subtract(const Region& other) { rects_ = gdi::CombineRects(rects_, other.rects_, RGN_DIFF); }
void Region::Intersect(const RECT& rc) { rects_ = gdi::IntersectRects(rects_, rc); }
void Region::Intersect(const Region& other) { rects_ = gdi::CombineRects(rects_, other.rects_, RGN_AND); }
void Region::Offset(int dx, int dy) { rects_ = gdi::OffsetRects(std::move(rects_), dx, dy); }

}  // namespace ce::sim
