// ExtTextOut, TextOut, text extents and metrics.
#include <algorithm>

#include "ce/gdi.h"
#include "platform/src/gdi/text_render.h"

namespace ce {
namespace {

// A negative count asks for the length up to the terminating zero. A null text gives 0 whatever
// the count, so the scan for the terminator does not run on null.
size_t Length(LPCWSTR text, int count) {
  if (text == nullptr) return 0;
  if (count >= 0) return static_cast<size_t>(count);
  return std::char_traits<WCHAR>::length(text);
}

// Looks up the face of the font selected in the DC and hands it to fn, so that measuring and
// drawing work from the same face. The fallback is passed on to WithDc.
template <class R, class Fn>
R WithFont(HDC dc, R fallback, Fn fn) {
  return gdi::WithDc(dc, fallback,
                     [&](gdi::State& g, gdi::DcObject& d) { return fn(g, d, g.FaceOf(*d.state.font.object)); });
}

// r is in DC coordinates and clip in surface coordinates, hence the shift first. Marks of older
// texts are covered only within both clip and r, the same pixels that are painted.
void Fill(gdi::Target& t, const gdi::RectList& clip, const RECT& r, COLORREF colour) {
  const RECT on = gdi::ToSurface(t, r);
  const uint32_t argb = gdi::ArgbFromColorref(colour);
  t.surface->marks.Cover(gdi::IntersectRects(clip, on));
  for (const RECT& c : clip) {
    const RECT i = gdi::Intersection(c, on);
    for (LONG y = i.top; y < i.bottom; ++y) {
      for (LONG x = i.left; x < i.right; ++x) t.surface->Set(x, y, argb);
    }
  }
}

}  // namespace

// A null text passes only with a count of zero or less and then measures 0 wide at the full line
// height. The width is the sum of the advances, not the extent of the ink.
BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  if (size == nullptr || (text == nullptr && count > 0)) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(dc, FALSE, [&](gdi::State&, gdi::DcObject&, gdi::FontFace& face) -> BOOL {
    const std::u32string s = gdi::DecodeUtf16(text, Length(text, count));
    *size = SIZE{gdi::MeasureRun(face, s, 0, s.size()), face.Height()};
    return TRUE;
  });
}

BOOL GetTextExtentPoint(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32(dc, text, count, size);
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  if (metrics == nullptr) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(dc, FALSE, [&](gdi::State&, gdi::DcObject& d, gdi::FontFace& face) -> BOOL {
    const LOGFONT& f = d.state.font.object->font;
    *metrics = TEXTMETRIC{};
    // Fields not set from here on stay 0 from the reset above.
    metrics->tmHeight = face.Height();
    metrics->tmAscent = face.Ascent();
    metrics->tmDescent = face.Descent();
    metrics->tmAveCharWidth = face.AverageWidth();
    metrics->tmMaxCharWidth = face.MaxWidth();
    // A weight of 0 states no preference, so FW_NORMAL is reported in its place.
    metrics->tmWeight = f.lfWeight == 0 ? FW_NORMAL : f.lfWeight;
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFFFD;
    metrics->tmDefaultChar = u'?';
    metrics->tmBreakChar = u' ';
    metrics->tmItalic = f.lfItalic;
    metrics->tmUnderlined = f.lfUnderline;
    metrics->tmStruckOut = f.lfStrikeOut;
    metrics->tmCharSet = f.lfCharSet;
    return TRUE;
  });
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, LPCRECT rect, LPCWSTR text, UINT count, const int* dx) {
  if ((text == nullptr && count > 0) || !gdi::Within(x, gdi::kMaxTextCoordinate) ||
      !gdi::Within(y, gdi::kMaxTextCoordinate) || count > gdi::kMaxTextCoordinate / 1024) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithFont(dc, FALSE, [&](gdi::State& g, gdi::DcObject& d, gdi::FontFace& face) -> BOOL {
    const std::u32string s = gdi::DecodeUtf16(text, count);
    const std::vector<int> advances = dx != nullptr ? std::vector<int>(dx, dx + s.size()) : std::vector<int>{};
    int width = 0;
    // Alignment needs the whole width before anything is drawn. The sum must use the advances
    // DrawRun will step by, dx or the face's, or the text would stand off its reference point.
    for (size_t i = 0; i < s.size(); ++i) width += dx != nullptr ? advances[i] : face.Advance(s[i]);
    const UINT align = d.state.text_align;
    // TA_CENTER includes the TA_RIGHT bit, so it is tested first and with all its bits. A text 101
    // wide at x = 200 starts at 150 when centred and at 99 when right-aligned.
    if ((align & TA_CENTER) == TA_CENTER) {
      x -= width / 2;
    } else if ((align & TA_RIGHT) != 0) {
      x -= width;
    }
    int top = y;
    // TA_BASELINE likewise includes the TA_BOTTOM bit. With y = 100, ascent 12 and height 16, top
    // becomes 88 for baseline and 84 for bottom.
    if ((align & TA_BASELINE) == TA_BASELINE) {
      top = y - face.Ascent();
    } else if ((align & TA_BOTTOM) != 0) {
      top = y - face.Height();
    }
    gdi::Target t = gdi::TargetOf(g, d);
    gdi::RectList clip = t.clip;
    if (rect != nullptr && (options & ETO_CLIPPED) != 0) {
      clip = gdi::IntersectRects(clip, gdi::ToSurface(t, *rect));
    }
    // At most one background is painted: the given rectangle, or else the text's cells. It must
    // come before DrawRun and before the new mark is added, or it would hide the glyphs and cover
    // their mark.
    if (rect != nullptr && (options & ETO_OPAQUE) != 0) {
      Fill(t, t.clip, *rect, d.state.bk_colour);
    } else if (d.state.bk_mode == OPAQUE && !s.empty()) {
      Fill(t, clip, RECT{x, top, x + width, top + face.Height()}, d.state.bk_colour);
    }
    const LOGFONT& f = d.state.font.object->font;
    gdi::RunStyle style;
    style.argb = gdi::ArgbFromColorref(d.state.text_colour);
    style.underline = f.lfUnderline != 0;
    style.strike_out = f.lfStrikeOut != 0;
    style.dx = dx != nullptr ? advances.data() : nullptr;
    gdi::DrawRun(t, clip, face, x, top, s, 0, s.size(), style);
    const RECT shown = gdi::BoundsOf(t.clip);
    const bool clipped = rect != nullptr && (options & ETO_CLIPPED) != 0;
    gdi::TextMark mark;
    mark.text = gdi::Utf8(s);
    // The ink is cut to the target's clip, not to the narrower ETO_CLIPPED one, so a text too long
    // for its rectangle still shows ink beyond its frame.
    mark.ink = gdi::Intersection(gdi::ToSurface(t, gdi::InkBox(face, x, top, s, 0, s.size(), style.dx)), shown);
    mark.frame = clipped ? gdi::ToSurface(t, *rect) : shown;
    // Add reads the pixels under the ink, so the run has to be drawn by now.
    t.surface->marks.Add(std::move(mark), *t.surface);
    return TRUE;
  });
}

BOOL TextOut(HDC dc, int x, int y, LPCWSTR text, int count) {
  // Unlike the extent calls, a negative count is refused here: cast to UINT, -1 would become
  // 4294967295.
  if (count < 0) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

}  // namespace ce
