/*
 * Keeps a list of the texts drawn on a surface, oldest first, and decides when each stops counting
 * as visible. Add joins a redrawn text with its older mark and stores a hash of the pixels under
 * the ink; Cover counts the pixels painted over later and drops a mark at half. CopyFrom scales
 * marks from a source onto the destination and passes them through Add. Showing hashes the pixels
 * again to leave out marks whose pixels changed in some other way. Add and CopyFrom read the
 * surface, so they must follow the drawing they describe.
 */
#include "platform/src/gdi/text_marks.h"

#include <algorithm>

#include "platform/src/gdi/surface.h"

namespace ce::gdi {
namespace {

// Old marks go first once a surface holds this many (a surface redrawn by copies that never
// cover it would otherwise gather them without end).
constexpr size_t kMaxMarks = 2048;

int64_t Area(const RECT& r) {
  return r.right > r.left && r.bottom > r.top ? int64_t{r.right - r.left} * (r.bottom - r.top) : 0;
}

// Exactly half is enough: 50 of 100 pixels gives 2 * 50 >= 100. An empty ink is never covered.
bool MostlyCovered(const RECT& ink, const RectList& area) {
  const int64_t whole = Area(ink);
  return whole > 0 && 2 * CoveredArea(ink, area) >= whole;
}

// Multiplies before dividing to keep precision, in 64 bits. For v = 15 in a span of 20 from 10,
// mapped to a span of 40 from 100, the result is 100 + 5 * 40 / 20 = 110. A zero source span gives
// to0 instead of dividing by zero.
LONG Scale(LONG v, LONG from0, LONG from_span, LONG to0, LONG to_span) {
  if (from_span == 0) return to0;
  return static_cast<LONG>(to0 + (int64_t{v} - from0) * to_span / from_span);
}

RECT Map(const RECT& r, const RECT& src, const RECT& dst) {
  return RECT{Scale(r.left, src.left, src.right - src.left, dst.left, dst.right - dst.left),
              Scale(r.top, src.top, src.bottom - src.top, dst.top, dst.bottom - dst.top),
              Scale(r.right, src.left, src.right - src.left, dst.left, dst.right - dst.left),
              Scale(r.bottom, src.top, src.bottom - src.top, dst.top, dst.bottom - dst.top)};
}

// FNV-1a over the pixels of r inside the surface.
uint64_t PrintOf(const Surface& on, const RECT& r) {
  uint64_t h = 14695981039346656037ull;
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, on.Height()); ++y) {
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, on.Width()); ++x) {
      // The top byte is masked off, so a change of alpha alone leaves the print as it was.
      h = (h ^ (on.Get(x, y) & 0xFFFFFFu)) * 1099511628211ull;
    }
  }
  return h;
}

}  // namespace

int64_t CoveredArea(const RECT& r, const RectList& area) {
  int64_t covered = 0;
  for (const RECT& a : area) covered += Area(Intersection(a, r));
  return covered;
}

void TextMarks::Add(TextMark mark, const Surface& on) {
  if (Area(mark.ink) == 0) return;
  // The predicate also widens mark.ink with each match, so marks tested after a match are compared
  // with the joined box.
  std::erase_if(marks_, [&](const TextMark& m) {
    if (Area(Intersection(m.ink, mark.ink)) == 0) return false;
    if (m.text != mark.text) return false;
    mark.ink = BoundsOf({m.ink, mark.ink});
    mark.frame = BoundsOf({m.frame, mark.frame});
    mark.overdrawn = mark.overdrawn || m.overdrawn;
    return true;  // the joined mark starts with none of its pixels drawn over
  });
  // Whatever still overlaps the new ink is marked as drawn over, which exempts it from the print
  // test in Showing.
  for (TextMark& m : marks_) {
    if (Area(Intersection(m.ink, mark.ink)) > 0) m.overdrawn = true;
  }
  // Taken only now, because the joins above may have widened the ink.
  mark.print = PrintOf(on, mark.ink);
  if (marks_.size() >= kMaxMarks) marks_.erase(marks_.begin());
  marks_.push_back(std::move(mark));
}

void TextMarks::Cover(const RectList& area) {
  for (const RECT& a : area) CoverWhere(a, [](LONG, LONG) { return true; });
}

void TextMarks::CopyFrom(const std::vector<TextMark>& from, const RECT& src, const RECT& dst, const RectList& clip,
                         const Surface& on) {
  const RectList shown = IntersectRects(clip, dst);
  std::vector<TextMark> brought;
  for (const TextMark& m : from) {
    if (!MostlyCovered(m.ink, RectList{src})) continue;
    TextMark moved;
    moved.text = m.text;
    moved.ink = Map(m.ink, src, dst);
    moved.frame = Map(m.frame, src, dst);
    moved.overdrawn = m.overdrawn;
    if (!MostlyCovered(moved.ink, shown)) continue;
    moved.ink = Intersection(moved.ink, BoundsOf(shown));
    brought.push_back(std::move(moved));
  }
  // Added after the loop, so `from` may even be this object's own list. Marks below the copy are
  // not removed here; a Cover of the copied area has to come first, or it would take the new marks
  // too.
  for (TextMark& m : brought) Add(std::move(m), on);
}

std::vector<TextMark> TextMarks::Showing(const Surface& on) const {
  std::vector<TextMark> out;
  for (const TextMark& m : marks_) {
    if (m.overdrawn || PrintOf(on, m.ink) == m.print) out.push_back(m);
  }
  return out;
}

}  // namespace ce::gdi
