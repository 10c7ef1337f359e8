/*
 * Turns UTF-16 into code points, measures them and blends their glyphs onto a surface. MeasureRun,
 * InkBox and DrawRun each walk the run from begin to end, stepping by glyph advances; the last two
 * can take the steps from dx instead, and both put the baseline at the top plus the face's ascent.
 * They must keep in step, or measured boxes would no longer match the drawn pixels. DrawRun alone
 * adds the target's origin, since it writes in surface coordinates, while InkBox stays in the
 * caller's.
 */
#include "platform/src/gdi/text_render.h"

#include "platform/src/text/utf.h"

#include <algorithm>

namespace ce::gdi {
namespace {

// Blends each channel by a / 255, with 127 added to round to nearest. For colour 200 over 100 at a
// = 64: (12800 + 19100 + 127) / 255 = 125. The result cannot pass 255, so channels do not spill
// into each other.
uint32_t Mix(uint32_t colour, uint32_t dst, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFFu, d = (dst >> shift) & 0xFFu;
    out |= ((c * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;  // text leaves alpha 0, as fills do
}

// The clip rectangles must not overlap, since a partly covered pixel found in two of them would be
// blended twice.
void DrawGlyph(Target& t, const RectList& clip, const Glyph& g, int pen_x, int baseline, uint32_t argb) {
  if (g.width == 0 || g.height == 0) return;
  const int gx = pen_x + g.left, gy = baseline - g.top;
  const RECT box{gx, gy, gx + g.width, gy + g.height};
  for (const RECT& c : clip) {
    const RECT r = Intersection(c, box);
    for (LONG y = r.top; y < r.bottom; ++y) {
      // Coverage rows count from the glyph's own top, not the clipped one: with baseline 20 and
      // g.top 12 the glyph starts at y = 8, so y = 10 reads row 2.
      const uint8_t* row = g.coverage.data() + static_cast<size_t>(y - gy) * static_cast<size_t>(g.width);
      for (LONG x = r.left; x < r.right; ++x) {
        const uint32_t a = row[x - gx];
        if (a == 0) continue;
        t.surface->Set(x, y, a == 255 ? argb : Mix(argb, t.surface->Get(x, y), a));
      }
    }
  }
}

void Bar(Target& t, const RectList& clip, const RECT& bar, uint32_t argb) {
  for (const RECT& c : clip) {
    const RECT r = Intersection(c, bar);
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) t.surface->Set(x, y, argb);
    }
  }
}

}  // namespace

std::u32string DecodeUtf16(const WCHAR* text, size_t count) {
  std::u32string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second
      // unit is then skipped.
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int MeasureRun(FontFace& face, const std::u32string& text, size_t begin, size_t end) {
  int width = 0;
  for (size_t i = begin; i < end; ++i) width += face.Advance(text[i]);
  return width;
}

// Covers glyph ink only; underline and strike-out bars are not included.
RECT InkBox(FontFace& face, int x, int top, const std::u32string& text, size_t begin, size_t end, const int* dx) {
  RECT box{};
  const int baseline = top + face.Ascent();
  int pen = x;
  for (size_t i = begin; i < end; ++i) {
    const Glyph& g = face.GetGlyph(text[i]);
    if (g.width > 0 && g.height > 0) {
      const RECT ink{pen + g.left, baseline - g.top, pen + g.left + g.width, baseline - g.top + g.height};
      // The first glyph with ink replaces the empty box; a union with it would wrongly take in the
      // point (0, 0).
      box = box.right > box.left ? RECT{std::min(box.left, ink.left), std::min(box.top, ink.top),
                                        std::max(box.right, ink.right), std::max(box.bottom, ink.bottom)}
                                 : ink;
    }
    // The pen also moves past glyphs without ink, such as a space.
    pen += dx != nullptr ? dx[i - begin] : g.advance;
  }
  return box;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) ce::text::AppendUtf8(out, c);
  return out;
}

int DrawRun(Target& t, const RectList& clip, FontFace& face, int x, int top, const std::u32string& text, size_t begin,
            size_t end, const RunStyle& style) {
  int pen = x + t.origin.x;
  const int cell_top = top + t.origin.y;
  const int baseline = cell_top + face.Ascent();
  // One pixel per 16 of height, but at least one: height 12 gives 1, height 40 gives 2.
  const int thickness = std::max(1, face.Height() / 16);
  const int start = pen;
  for (size_t i = begin; i < end; ++i) {
    const Glyph& g = face.GetGlyph(text[i]);
    const int advance = style.dx != nullptr ? style.dx[i - begin] : g.advance;
    DrawGlyph(t, clip, g, pen, baseline, style.argb);
    // underlined is indexed by position in the whole text, dx by position in the run.
    if (style.underlined != nullptr && (*style.underlined)[i]) {
      Bar(t, clip, RECT{pen, baseline + 1, pen + advance, baseline + 1 + thickness}, style.argb);
    }
    pen += advance;
  }
  // Drawn after the loop, when pen holds the end of the run, so the bar also spans gaps between
  // glyphs.
  if (style.underline) Bar(t, clip, RECT{start, baseline + 1, pen, baseline + 1 + thickness}, style.argb);
  if (style.strike_out) {
    const int y = baseline - face.Ascent() / 3;
    Bar(t, clip, RECT{start, y, pen, y + thickness}, style.argb);
  }
  // Takes the origin off again, so the caller can go on from here in DC coordinates.
  return pen - t.origin.x;
}

}  // namespace ce::gdi
