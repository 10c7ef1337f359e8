// Where the texts drawn on a surface stand and the frame each was drawn for, so that a check
// can find a text that runs out of its frame or over another. A mark follows its pixels:
// an opaque fill or copy over most of a text takes its mark away, and a copy from another
// surface brings the marks of the texts it copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/rect.h"
#include "platform/src/gdi/region.h"

namespace ce::gdi {

class Surface;

struct TextMark {
  std::string text;          // UTF-8
  RECT ink{};                // the glyphs' ink as drawn (surface coordinates, within the clip)
  RECT frame{};              // the rectangle the text was laid out in
  uint64_t print = 0;        // the pixels under the ink when it was drawn or copied
  bool overdrawn = false;    // another text was drawn over it since
  std::vector<bool> hidden;  // the ink's pixels drawn over since, row by row (empty: none)
  int64_t hidden_count = 0;
};

class TextMarks {
 public:
  // A mark of the same text over an older one is the same text drawn again (an outline drawn
  // around it, a redraw): the two become one, their inks and frames joined.
  // Called once the text is on `on`.
  void Add(TextMark mark, const Surface& on);
  // The pixels of `area` are drawn over; a mark whose ink is at least half drawn over, by one
  // drawing or several, is gone.
  void Cover(const RectList& area);
  // The marks `from` (those showing on the source) that show in `src`, scaled onto `dst` and kept where at least half
  // of their ink falls inside `clip`. Called once the copy is on `on`.
  void CopyFrom(const std::vector<TextMark>& from, const RECT& src, const RECT& dst, const RectList& clip,
                const Surface& on);
  // As Cover, for the pixels of `area` where drawn(x, y) holds.
  template <class Drawn>
  void CoverWhere(const RECT& area, Drawn drawn) {
    std::erase_if(marks_, [&](TextMark& m) {
      const RECT r = Intersection(m.ink, area);
      if (r.right <= r.left || r.bottom <= r.top) return false;
      const int64_t w = m.ink.right - m.ink.left, all = w * (m.ink.bottom - m.ink.top);
      if (m.hidden.empty()) m.hidden.assign(static_cast<size_t>(all), false);
      for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
          const auto i = static_cast<size_t>((y - m.ink.top) * w + (x - m.ink.left));
          if (m.hidden[i] || !drawn(x, y)) continue;
          m.hidden[i] = true;
          ++m.hidden_count;
        }
      }
      return 2 * m.hidden_count >= all;
    });
  }
  const std::vector<TextMark>& All() const { return marks_; }
  // The marks whose pixels are still as drawn, or changed only by texts drawn over them (a
  // program may also write a bitmap's pixels directly, past the drawing calls).
  std::vector<TextMark> Showing(const Surface& on) const;

 private:
  std::vector<TextMark> marks_;
};

// The pixels of r that `area` covers (area's rectangles do not overlap).
int64_t CoveredArea(const RECT& r, const RectList& area);

}  // namespace ce::gdi
