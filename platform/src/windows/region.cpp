#include "platform/src/windows/region.h"

#include <algorithm>

namespace ce::sim {
namespace {

bool EmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Meet(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Appends the parts of a outside cut (at most four bands).
void AppendDifference(const RECT& a, const RECT& cut, std::vector<RECT>& out) {
  const RECT m = Meet(a, cut);
  if (EmptyRect(m)) {
    out.push_back(a);
    return;
  }
  if (a.top < m.top) out.push_back(RECT{a.left, a.top, a.right, m.top});
  if (m.bottom < a.bottom) out.push_back(RECT{a.left, m.bottom, a.right, a.bottom});
  if (a.left < m.left) out.push_back(RECT{a.left, m.top, m.left, m.bottom});
  if (m.right < a.right) out.push_back(RECT{m.right, m.top, a.right, m.bottom});
}

}  // namespace

RECT Region::Bounds() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects_.front();
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

int64_t Region::Area() const {
  int64_t area = 0;
  for (const RECT& r : rects_) area += int64_t{r.right - r.left} * (r.bottom - r.top);
  return area;
}

bool Region::Contains(POINT pt) const {
  return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
  });
}

bool Region::SamePixels(const Region& other) const {
  if (Area() != other.Area()) return false;
  Region rest = *this;
  rest.Subtract(other);
  return rest.Empty();
}

void Region::Add(const RECT& rc) {
  if (EmptyRect(rc)) return;
  // Keep the pieces apart: add only what no rectangle covers yet.
  std::vector<RECT> pieces{rc};
  for (const RECT& have : rects_) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) AppendDifference(p, have, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::Add(const Region& other) {
  for (const RECT& r : other.rects_) Add(r);
}

void Region::Subtract(const RECT& rc) {
  if (EmptyRect(rc)) return;
  std::vector<RECT> next;
  for (const RECT& r : rects_) AppendDifference(r, rc, next);
  rects_.swap(next);
}

void Region::Subtract(const Region& other) {
  for (const RECT& r : other.rects_) Subtract(r);
}

void Region::Intersect(const RECT& rc) {
  std::vector<RECT> next;
  for (const RECT& r : rects_) {
    const RECT m = Meet(r, rc);
    if (!EmptyRect(m)) next.push_back(m);
  }
  rects_.swap(next);
}

void Region::Intersect(const Region& other) {
  std::vector<RECT> next;
  for (const RECT& a : rects_) {
    for (const RECT& b : other.rects_) {
      const RECT m = Meet(a, b);
      if (!EmptyRect(m)) next.push_back(m);
    }
  }
  rects_.swap(next);
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

}  // namespace ce::sim
