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
  std::string text;        // UTF-8
  RECT ink{};              // the glyphs' ink as drawn (surface coordinates, within the clip)
  RECT frame{};            // the rectangle the text was laid out in
  uint64_t print = 0;      // the pixels under the ink when it was drawn or copied
  bool overdrawn = false;  // another text was drawn over it since
};

class TextMarks {
 public:
  // A mark of the same text over an older one is the same text drawn again (an outline drawn
  // around it, a redraw): the two become one, their inks and frames joined.
  // Called once the text is on `on`.
  void Add(TextMark mark, const Surface& on);
  // Marks whose ink lies at least half under `area` are gone.
  void Cover(const RectList& area);
  // The marks of `from` that show in `src`, scaled onto `dst` and kept where at least half of
  // their ink falls inside `clip`. Called once the copy is on `on`.
  void CopyFrom(const TextMarks& from, const RECT& src, const RECT& dst, const RectList& clip, const Surface& on);
  // Marks for which gone(ink) holds are gone (pixels drawn over them).
  template <class Gone>
  void DropIf(Gone gone) {
    std::erase_if(marks_, [&](const TextMark& m) { return gone(m.ink); });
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
