// BitBlt, StretchBlt, PatBlt, TransparentImage and AlphaBlend.
#include "platform/src/gdi/blit.h"

#include <algorithm>

#include "ce/gdi.h"

namespace ce {
namespace {

using gdi::BlitSource;
using gdi::Target;

// Ternary raster operation on 24-bit colours: bit (P<<2 | S<<1 | D) of code is the result.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  // Common codes take a short cut; the loop below would give the same colour bits.
  switch (code) {
    case 0xCC:
      return s;
    case 0xEE:
      return s | d;
    case 0x88:
      return s & d;
    case 0x66:
      return s ^ d;
    case 0xF0:
      return p;
    default:
      break;
  }
  uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    if (((code >> i) & 1) == 0) continue;
    // Index i stands for one combination of P, S and D bits, and this term selects the positions
    // where that combination occurs. Code 0x5A has bits 1, 3, 4 and 6 set, the cases where P and D
    // differ, so the result is p ^ d. The complements also set the top byte, which the caller
    // masks off.
    result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return result;
}

// Compares the table entries for S = 1 with those for S = 0; if they are equal, the source has no
// influence. 0xCC gives 0x33 against 0x00 and uses the source, 0xF0 gives 0x30 on both sides and
// does not.
bool UsesSource(uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
// The same test for P, whose two halves are the high and low four bits: 0x5A uses the pattern,
// 0xCC does not.
bool UsesPattern(uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Both DCs of a blit, looked up under the drawing lock.
struct BlitDcs {
  std::shared_ptr<gdi::DcObject> dst, src;
};

BlitSource SourceOf(gdi::State& g, gdi::DcObject& src, int x, int y, int w, int h) {
  BlitSource s;
  // A memory DC is read from its own bitmap without an origin; other DCs read the screen, shifted
  // by theirs. The surface is borrowed, so the result is for use under the drawing lock.
  if (src.memory) {
    s.surface = &src.state.bitmap.object->surface;
    s.rect = gdi::MakeRect64(x, y, w, h);
  } else {
    s.surface = &g.Screen().surface;
    s.rect = gdi::MakeRect64(int64_t{x} + src.origin.x, int64_t{y} + src.origin.y, w, h);
  }
  return s;
}

gdi::Rect64 DestOf(const Target& t, int x, int y, int w, int h) {
  // Widened before adding, so a program's extreme coordinates cannot overflow int.
  return gdi::MakeRect64(int64_t{x} + t.origin.x, int64_t{y} + t.origin.y, w, h);
}

// Checks sizes and handles; runs fn(g, dst DC, src DC or null) under the lock.
template <class Fn>
BOOL WithBlit(HDC dst, HDC src, bool needs_source, int w, int h, int sw, int sh, Fn fn) {
  gdi::State& g = gdi::Current();
  // Negative sizes are refused, so there are no mirrored blits.
  if (w < 0 || h < 0 || sw < 0 || sh < 0) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dst);
  std::shared_ptr<gdi::DcObject> s;
  // A source handle is looked up only when the operation reads it, so otherwise it may be null and
  // fn gets a null source.
  if (needs_source) s = g.FindDc(src);
  if (!d || (needs_source && !s)) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Comes after the handle test: an empty blit succeeds without drawing, but only with valid
  // handles.
  if (w == 0 || h == 0 || (needs_source && (sw == 0 || sh == 0))) return TRUE;
  fn(g, *d, s.get());
  return TRUE;
}

// Rounds to the nearest value: 100 * 127 = 12700 gives 50, where plain division would give 49.
uint32_t Div255(uint32_t v) { return (v + 127) / 255; }

// A blend at least this opaque hides the text under it.
constexpr uint32_t kHidingAlpha = 224;

// Text marks work with 32-bit rectangles, so coordinates beyond that range stick to its limits and
// do not wrap around.
RECT Clamped(const gdi::Rect64& r) {
  auto c = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return RECT{c(r.left), c(r.top), c(r.right), c(r.bottom)};
}

// Moves the text marks with a blit, once its pixels are drawn: what an opaque blit covers loses
// its marks, and the texts of the copied source come along.
void MarkCopy(Target& t, const gdi::Rect64& dst, const BlitSource* src, bool opaque) {
  const RECT to = Clamped(dst);
  // Collected before the destination is covered. Within one surface, covering first could remove
  // the very marks that are to be copied.
  const std::vector<gdi::TextMark> brought =
      src != nullptr ? src->surface->marks.Showing(*src->surface) : std::vector<gdi::TextMark>{};
  if (opaque) t.surface->marks.Cover(gdi::IntersectRects(t.clip, to));
  if (src != nullptr) t.surface->marks.CopyFrom(brought, Clamped(src->rect), to, t.clip, *t.surface);
}

// A blit draws over the marks of the destination where its source is opaque (opaque(source
// pixel)).
template <class Opaque>
void CoverWhereOpaque(Target& t, const gdi::Rect64& dst, const BlitSource& src, Opaque opaque) {
  const RECT to = gdi::Intersection(Clamped(dst), gdi::BoundsOf(t.clip));
  const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int64_t sw = src.rect.right - src.rect.left, sh = src.rect.bottom - src.rect.top;
  // Also protects the divisions by dw and dh below.
  if (dw <= 0 || dh <= 0) return;
  t.surface->marks.CoverWhere(to, [&](LONG x, LONG y) {
    // The area passed in is only the bounding box of the clip, which may be several rectangles
    // with gaps between them.
    if (!gdi::RectsContain(t.clip, x, y)) return false;
    // The same nearest-pixel mapping as in ForEachBlitPixel, so marks go where pixels are drawn.
    // Stretching 100 columns to 200, destination offset 51 reads source offset 25.
    const int64_t sx = src.rect.left + (x - dst.left) * sw / dw, sy = src.rect.top + (y - dst.top) * sh / dh;
    // No pixel is drawn where the source has none, so the marks there stay.
    if (sx < 0 || sy < 0 || sx >= src.surface->Width() || sy >= src.surface->Height()) return false;
    return opaque(src.surface->Get(static_cast<int>(sx), static_cast<int>(sy)));
  });
}

}  // namespace

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop) {
  // The ternary code is bits 16 to 23 of the operation: SRCCOPY, 0x00CC0020, gives 0xCC.
  const auto code = static_cast<uint8_t>(rop >> 16);
  const bool source = UsesSource(code);
  return WithBlit(
      dst, src, source, width, height, srcWidth, srcHeight, [&](gdi::State& g, gdi::DcObject& d, gdi::DcObject* s) {
        const auto& brush = d.state.brush.object->brush;
        const bool pattern = UsesPattern(code);
        // A null brush leaves the destination alone, and the call still succeeds.
        if (pattern && brush.lbStyle == BS_NULL) return;
        Target t = gdi::TargetOf(g, d);
        const gdi::BrushPaint paint(brush, d.state, t);
        // Stays without a surface when the operation takes no source; the pixel loop then passes 0
        // as the source pixel.
        BlitSource bs;
        if (s != nullptr) bs = SourceOf(g, *s, srcX, srcY, srcWidth, srcHeight);
        // Copies and solid fills replace what was there; the other operations mix into it.
        const bool replaces =
            code == 0xCC || code == 0x00 || code == 0xFF || (code == 0xF0 && brush.lbStyle == BS_SOLID);
        // Called after the pixels on both the fast and the slow path. Only a plain copy brings the
        // source's texts along; fills just remove what they cover.
        const auto marks = [&] {
          if (replaces) MarkCopy(t, DestOf(t, x, y, width, height), code == 0xCC ? &bs : nullptr, true);
        };
        // Returns false, having drawn nothing, for stretched blits, blits within one surface and
        // differing depths; the pixel loop then does the work.
        if (code == 0xCC && gdi::CopyBlitRows(t, DestOf(t, x, y, width, height), bs)) {
          marks();
          return;
        }
        gdi::ForEachBlitPixel(t, DestOf(t, x, y, width, height), bs, [&](uint32_t sp, uint32_t& dp, LONG px, LONG py) {
          uint32_t brushColour = 0;
          // A hatch's gap in transparent mode leaves the pixel.
          if (!paint.At(px, py, &brushColour) && pattern) return false;
          const uint32_t colour = Rop3(code, brushColour, sp, dp) & 0xFFFFFFu;
          // The top byte comes from the source pixel when the operation uses one and is cleared
          // otherwise.
          dp = colour | (source ? sp & 0xFF000000u : 0);
          return true;
        });
        marks();
      });
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  // Equal sizes on both sides mean no stretching, which lets plain copies take the row path.
  return StretchBlt(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  // No source is passed on below, so codes that read one are refused here. The source sizes given
  // there only have to get through the size checks.
  if (UsesSource(static_cast<uint8_t>(rop >> 16))) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return StretchBlt(dc, x, y, width, height, nullptr, 0, 0, width, height, rop);
}

BOOL TransparentImage(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                      int srcHeight, COLORREF key) {
  return WithBlit(dst, src, true, width, height, srcWidth, srcHeight,
                  [&](gdi::State& g, gdi::DcObject& d, gdi::DcObject* s) {
                    Target t = gdi::TargetOf(g, d);
                    const BlitSource bs = SourceOf(g, *s, srcX, srcY, srcWidth, srcHeight);
                    // The key in the source's own precision, so a 16-bit source still matches.
                    const uint32_t k = bs.surface->Quantize(gdi::ArgbFromColorref(key));
                    const bool rgb565 = g.options.key_colour_rgb565;
                    // Runs before the pixels are drawn: within one surface, drawing would change
                    // the source pixels this test reads.
                    CoverWhereOpaque(t, DestOf(t, x, y, width, height), bs, [&](uint32_t sp) {
                      return !(rgb565 ? gdi::Rgb565(sp) == gdi::Rgb565(k) : (sp & 0xFFFFFFu) == k);
                    });
                    gdi::ForEachBlitPixel(t, DestOf(t, x, y, width, height), bs, [&](uint32_t sp, uint32_t& dp) {
                      const bool is_key = rgb565 ? gdi::Rgb565(sp) == gdi::Rgb565(k) : (sp & 0xFFFFFFu) == k;
                      // Key pixels leave the destination as it was, matching the test above that
                      // keeps the marks under them.
                      if (is_key) return false;
                      dp = sp;
                      return true;
                    });
                    // Not opaque, because covering was already decided pixel by pixel; this only
                    // brings the source's texts.
                    MarkCopy(t, DestOf(t, x, y, width, height), &bs, false);
                  });
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT key) {
  return TransparentImage(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, key);
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithBlit(
      dst, src, true, width, height, srcWidth, srcHeight, [&](gdi::State& g, gdi::DcObject& d, gdi::DcObject* s) {
        Target t = gdi::TargetOf(g, d);
        const BlitSource bs = SourceOf(g, *s, srcX, srcY, srcWidth, srcHeight);
        const uint32_t sca = blend.SourceConstantAlpha;
        // Only a 32-bit source has an alpha byte to read. For other depths the flag is accepted
        // and the constant alpha alone applies.
        const bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0 && bs.surface->BitsPerPixel() == 32;
        // Nearly opaque pixels hide what was there.
        CoverWhereOpaque(t, DestOf(t, x, y, width, height), bs,
                         [&](uint32_t sp) { return (per_pixel ? Div255((sp >> 24) * sca) : sca) >= kHidingAlpha; });
        gdi::ForEachBlitPixel(t, DestOf(t, x, y, width, height), bs, [&](uint32_t sp, uint32_t& dp) {
          // Premultiplied source over destination; without per-pixel alpha the source is opaque.
          const uint32_t sa = per_pixel ? Div255((sp >> 24) * sca) : sca;
          uint32_t out = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            // The channel is already multiplied by its own alpha, so only the constant is applied.
            // For an opaque source pixel with channel 200, constant 128 and destination 100, this
            // is 100, the destination adds Div255(100 * 127) = 50, and the result is 150.
            const uint32_t sc = Div255(((sp >> shift) & 0xFFu) * sca);
            const uint32_t dc = (dp >> shift) & 0xFFu;
            // A source channel larger than its alpha could push the sum past 255 and spill into
            // the next channel, so it is capped.
            out |= std::min<uint32_t>(255, sc + Div255(dc * (255 - sa))) << shift;
          }
          const uint32_t da = dp >> 24;
          // Alpha follows the same formula: 128 over an opaque 255 gives 128 + 127 = 255, so an
          // opaque destination stays opaque.
          out |= std::min<uint32_t>(255, sa + Div255(da * (255 - sa))) << 24;
          dp = out;
          return true;
        });
        MarkCopy(t, DestOf(t, x, y, width, height), &bs, false);
      });
}

}  // namespace ce
