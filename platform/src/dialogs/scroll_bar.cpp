/*
 * Works out, hit-tests and paints a vertical scroll bar without keeping any state of its own.
 * LayOutScrollBar comes first: it turns a rectangle and the line counts into a ScrollBar value,
 * and the other functions only read that value. A caller must therefore lay the bar out again
 * after its size, the line count or the top line changes. TopForThumb goes the other way, from a
 * dragged thumb's pixel position back to a top line.
 */
#include "platform/src/dialogs/scroll_bar.h"

#include <algorithm>

#include "ce/dialogs.h"

namespace ce::dialogs {

namespace {

constexpr LONG kMinThumb = 8;
constexpr COLORREF kTrackColour = 0x00E0E0E0;
constexpr COLORREF kEdgeColour = 0x00808080;

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A raised face: face colour with a dark outline.
void Face(HDC dc, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  Fill(dc, r, kEdgeColour);
  const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (inner.right > inner.left && inner.bottom > inner.top) Fill(dc, inner, kDialogFaceColour);
}

// A filled triangle pointing up or down, centred in r.
void Arrow(HDC dc, const RECT& r, bool up) {
  const LONG w = r.right - r.left;
  const LONG h = r.bottom - r.top;
  // A 15 by 15 button gives half = 5: five rows, 1, 3, 5, 7 and 9 pixels wide, widening downwards
  // for the up arrow.
  const LONG half = std::max<LONG>(1, std::min(w, h) / 3);
  const LONG cx = r.left + w / 2;
  const LONG top = r.top + (h - half) / 2;
  const HBRUSH black = HBRUSH{GetStockObject(BLACK_BRUSH)};
  for (LONG i = 0; i < half; ++i) {
    const LONG spread = up ? i : half - 1 - i;
    const RECT row{cx - spread - 1, top + i, cx + spread, top + i + 1};
    FillRect(dc, &row, black);
  }
}

}  // namespace

ScrollBar LayOutScrollBar(const RECT& bar, int32_t total, int32_t visible, int32_t top) {
  ScrollBar s;
  s.bar = bar;
  s.total = std::max(0, total);
  s.visible = std::max(1, visible);
  s.top = std::clamp(top, 0, s.MaxTop());
  const LONG width = bar.right - bar.left;
  // The arrows are square but never take more than half the height each, so on a short bar they
  // don't overlap and the track shrinks towards nothing.
  const LONG arrow = std::min(width, (bar.bottom - bar.top) / 2);
  s.up = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
  s.down = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  s.track = RECT{bar.left, s.up.bottom, bar.right, s.down.top};
  const LONG length = s.track.bottom - s.track.top;
  LONG thumb = length;
  LONG offset = 0;
  if (s.total > s.visible) {
    // The thumb is to the track as the visible lines are to the total: 10 of 100 lines on a 200
    // pixel track give 20 pixels. The lower limit is cut to the track's length so that the clamp's
    // limits stay in order.
    thumb =
        std::clamp<LONG>(static_cast<LONG>(int64_t{length} * s.visible / s.total), std::min(kMinThumb, length), length);
    // The thumb's travel is the track less the thumb. In the same example top 45 of at most 90
    // gives 180 * 45 / 90 = 90.
    offset = static_cast<LONG>(int64_t{length - thumb} * s.top / s.MaxTop());
  }
  s.thumb = RECT{bar.left, s.track.top + offset, bar.right, s.track.top + offset + thumb};
  return s;
}

ScrollPart HitScrollBar(const ScrollBar& s, POINT pt) {
  if (!PtInRect(&s.bar, pt)) return ScrollPart::None;
  if (PtInRect(&s.up, pt)) return ScrollPart::LineUp;
  if (PtInRect(&s.down, pt)) return ScrollPart::LineDown;
  // When all lines fit, no thumb is painted and the track does nothing; the arrows are tested
  // before this and still answer.
  if (s.total <= s.visible) return ScrollPart::None;
  if (pt.y < s.thumb.top) return ScrollPart::PageUp;
  if (pt.y >= s.thumb.bottom) return ScrollPart::PageDown;
  return ScrollPart::Thumb;
}

int32_t TopForThumb(const ScrollBar& s, LONG thumbTop) {
  const LONG room = (s.track.bottom - s.track.top) - (s.thumb.bottom - s.thumb.top);
  // A thumb that fills the track has no travel to divide by, so the top line is 0.
  if (room <= 0 || s.MaxTop() == 0) return 0;
  const LONG offset = std::clamp<LONG>(thumbTop - s.track.top, 0, room);
  // To the nearest line, so the thumb lands where the stylus left it.
  return static_cast<int32_t>((int64_t{offset} * s.MaxTop() + room / 2) / room);
}

void PaintScrollBar(HDC dc, const ScrollBar& s) {
  Fill(dc, s.track, kTrackColour);
  Face(dc, s.up);
  Face(dc, s.down);
  Arrow(dc, s.up, true);
  Arrow(dc, s.down, false);
  if (s.total > s.visible) Face(dc, s.thumb);
}

}  // namespace ce::dialogs
