// The window system's regions on the drawing layer's band-merged rectangle lists.
//
// The window system combines regions for every window each time the screen's layout changes, so
// the cases that need no cutting are answered directly: a region apart from another, a plain
// rectangle against a shape. The rectangles then still cover the same pixels without overlapping,
// though they may be cut differently; whoever draws through them merges them first.
#include "platform/src/windows/region.h"

#include "ce/gdi.h"
#include "platform/src/gdi/region.h"

namespace ce::sim {
namespace {

bool Apart(const RECT& a, const RECT& b) { return gdi::Empty(gdi::Intersection(a, b)); }

}  // namespace

RECT Region::Bounds() const { return gdi::BoundsOf(rects_); }

int64_t Region::Area() const {
  int64_t area = 0;
  for (const RECT& r : rects_) area += int64_t{r.right - r.left} * (r.bottom - r.top);
  return area;
}

bool Region::Contains(POINT pt) const { return gdi::RectsContain(rects_, pt.x, pt.y); }

bool Region::SamePixels(const Region& other) const {
  if (rects_ == other.rects_) return true;
  // Neither list overlaps itself, so its area counts its pixels.
  if (Area() != other.Area() || Bounds() != other.Bounds()) return false;
  return gdi::CombineRects(rects_, other.rects_, RGN_XOR).empty();
}

void Region::Add(const RECT& rc) {
  if (gdi::Empty(rc)) return;
  if (Empty() || Apart(Bounds(), rc)) {
    rects_.push_back(rc);
  } else {
    rects_ = gdi::CombineRects(rects_, {rc}, RGN_OR);
  }
}

void Region::Add(const Region& other) {
  if (other.Empty()) return;
  if (Empty()) {
    rects_ = other.rects_;
  } else if (Apart(Bounds(), other.Bounds())) {
    rects_.insert(rects_.end(), other.rects_.begin(), other.rects_.end());
  } else {
    rects_ = gdi::CombineRects(rects_, other.rects_, RGN_OR);
  }
}

void Region::Subtract(const RECT& rc) {
  if (Empty() || Apart(Bounds(), rc)) return;
  rects_ = gdi::CombineRects(rects_, {rc}, RGN_DIFF);
}

void Region::Subtract(const Region& other) {
  if (Empty() || other.Empty() || Apart(Bounds(), other.Bounds())) return;
  rects_ = gdi::CombineRects(rects_, other.rects_, RGN_DIFF);
}

void Region::Intersect(const RECT& rc) { rects_ = gdi::IntersectRects(rects_, rc); }

void Region::Intersect(const Region& other) {
  if (other.rects_.size() == 1) {
    Intersect(other.rects_.front());
  } else if (rects_.size() == 1) {
    rects_ = gdi::IntersectRects(other.rects_, rects_.front());
  } else if (Empty() || other.Empty() || Apart(Bounds(), other.Bounds())) {
    rects_.clear();
  } else {
    rects_ = gdi::CombineRects(rects_, other.rects_, RGN_AND);
  }
}

void Region::Offset(int dx, int dy) { rects_ = gdi::OffsetRects(std::move(rects_), dx, dy); }

}  // namespace ce::sim
