#include "platform/src/gdi/region.h"

#include <algorithm>
#include <iterator>

#include "ce/gdi.h"

namespace ce::gdi {
namespace {

bool Covers(const RectList& rects, LONG x, LONG y) {
  for (const RECT& r : rects) {
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

using Spans = std::vector<std::pair<LONG, LONG>>;

// Walks a list's rows from top to bottom: the x-intervals of the rectangles that cover each row,
// sorted and merged. Only the rectangles crossing the row are looked at, and the buffers are kept
// from row to row.
class RowWalker {
 public:
  explicit RowWalker(const RectList& rects) {
    for (const RECT& r : rects) {
      if (!Empty(r)) by_top_.push_back(r);
    }
    std::sort(by_top_.begin(), by_top_.end(), [](const RECT& x, const RECT& y) { return x.top < y.top; });
  }

  // Rows must come in rising order.
  const Spans& SpansAt(LONG y) {
    while (next_ < by_top_.size() && by_top_[next_].top <= y) active_.push_back(by_top_[next_++]);
    active_.erase(std::remove_if(active_.begin(), active_.end(), [y](const RECT& r) { return r.bottom <= y; }),
                  active_.end());
    scratch_.clear();
    for (const RECT& r : active_) scratch_.emplace_back(r.left, r.right);
    std::sort(scratch_.begin(), scratch_.end());
    merged_.clear();
    for (const auto& s : scratch_) {
      if (!merged_.empty() && s.first <= merged_.back().second) {
        merged_.back().second = std::max(merged_.back().second, s.second);
      } else {
        merged_.push_back(s);
      }
    }
    return merged_;
  }

 private:
  RectList by_top_, active_;
  size_t next_ = 0;
  Spans scratch_, merged_;
};

// Walks the cells of a band left to right: is x inside the spans?
class SpanCursor {
 public:
  explicit SpanCursor(const Spans& spans) : spans_(spans) {}
  bool Inside(LONG x) {
    while (next_ < spans_.size() && spans_[next_].second <= x) ++next_;
    return next_ < spans_.size() && spans_[next_].first <= x;
  }

 private:
  const Spans& spans_;
  size_t next_ = 0;
};

// The ends of merged spans, left to right (they are disjoint and sorted, so already in order).
void EdgesOf(const Spans& spans, std::vector<LONG>& edges) {
  edges.clear();
  for (const auto& [left, right] : spans) edges.insert(edges.end(), {left, right});
}

bool Inside(bool in_a, bool in_b, int op) {
  switch (op) {
    case RGN_AND:
      return in_a && in_b;
    case RGN_OR:
      return in_a || in_b;
    case RGN_XOR:
      return in_a != in_b;
    case RGN_DIFF:
      return in_a && !in_b;
    default:
      return in_a;
  }
}

}  // namespace

// Cuts the plane into bands at every top and bottom edge of both lists; in each band keeps the
// runs between the band's own span ends that are inside the result, then merges equal
// neighbouring bands. Each band looks only at the rectangles that cross it.
RectList CombineRects(const RectList& a, const RectList& b, int op) {
  std::vector<LONG> ys, edges, edges_a, edges_b;
  for (const RectList* list : {&a, &b}) {
    for (const RECT& r : *list) {
      if (!Empty(r)) ys.insert(ys.end(), {r.top, r.bottom});
    }
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  RectList out, band;
  RowWalker rows_a(a), rows_b(b);
  size_t previous_band_start = 0, previous_band_end = 0;
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    band.clear();
    const Spans& spans_a = rows_a.SpansAt(ys[j]);
    const Spans& spans_b = rows_b.SpansAt(ys[j]);
    // Inside this band the result changes only at the ends of its own spans: walk those, not every
    // edge of both lists.
    EdgesOf(spans_a, edges_a);
    EdgesOf(spans_b, edges_b);
    edges.clear();
    std::merge(edges_a.begin(), edges_a.end(), edges_b.begin(), edges_b.end(), std::back_inserter(edges));
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    SpanCursor in_a(spans_a), in_b(spans_b);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      const bool inside = Inside(in_a.Inside(edges[i]), in_b.Inside(edges[i]), op);
      if (!inside) continue;
      if (!band.empty() && band.back().right == edges[i]) {
        band.back().right = edges[i + 1];
      } else {
        band.push_back(RECT{edges[i], ys[j], edges[i + 1], ys[j + 1]});
      }
    }
    if (band.empty()) continue;
    // Extend the previous band downwards when it has the same runs and touches this one.
    const size_t previous_size = previous_band_end - previous_band_start;
    bool same = previous_size == band.size() && previous_size > 0 && out[previous_band_start].bottom == ys[j];
    for (size_t k = 0; same && k < band.size(); ++k) {
      same = out[previous_band_start + k].left == band[k].left && out[previous_band_start + k].right == band[k].right;
    }
    if (same) {
      for (size_t k = 0; k < band.size(); ++k) out[previous_band_start + k].bottom = ys[j + 1];
    } else {
      previous_band_start = out.size();
      out.insert(out.end(), band.begin(), band.end());
      previous_band_end = out.size();
    }
  }
  return out;
}

RectList IntersectRects(const RectList& a, const RECT& r) {
  RectList out;
  for (const RECT& x : a) {
    const RECT i = Intersection(x, r);
    if (!Empty(i)) out.push_back(i);
  }
  return out;
}

RectList OffsetRects(RectList rects, int dx, int dy) {
  for (RECT& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return rects;
}

RECT BoundsOf(const RectList& rects) {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects.front();
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

int RegionKind(const RectList& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool RectsContain(const RectList& rects, int x, int y) { return Covers(rects, x, y); }

}  // namespace ce::gdi
