// A set of screen pixels kept as non-overlapping rectangles: visible and update regions.
#pragma once

#include <cstdint>
#include <vector>

#include "ce/rect.h"

namespace ce::sim {

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& rc) { Add(rc); }

  const std::vector<RECT>& Rects() const { return rects_; }
  bool Empty() const { return rects_.empty(); }
  RECT Bounds() const;  // empty rectangle when the region is empty
  int64_t Area() const;
  bool Contains(POINT pt) const;
  // True when both cover the same pixels, however they are cut.
  bool SamePixels(const Region& other) const;

  void Clear() { rects_.clear(); }
  void Add(const RECT& rc);
  void Add(const Region& other);
  void Subtract(const RECT& rc);
  void Subtract(const Region& other);
  void Intersect(const RECT& rc);
  void Intersect(const Region& other);
  void Offset(int dx, int dy);

 private:
  std::vector<RECT> rects_;
};

}  // namespace ce::sim
