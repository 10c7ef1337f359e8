// Pixels, fills, rectangles and lines.
#include <algorithm>
#include <cstdlib>

#include "ce/gdi.h"
#include "platform/src/gdi/gdi_state.h"

namespace ce {
namespace {

using gdi::Target;

// Draws pixels, filled areas and lines on a DC's surface. The public functions look up their
// handles under the state's lock, build a Target with surface, origin and clip, and move DC
// coordinates by the origin before writing. Areas go through FillRects, which paints each clip
// rectangle's share and skips pixels the brush leaves alone; lines go through Line, which stamps
// Plot at each step. MoveToEx and LineTo share the current position kept in the DC's state, while
// Rectangle and Polyline leave it alone.
void FillRects(Target& t, const RECT& area, const gdi::BrushPaint& paint) {
  // Only a fill that leaves no gaps covers the text marks recorded on the surface; a brush that
  // lets the old pixels show through keeps them.
  if (paint.brush.lbStyle == BS_SOLID || paint.opaque) {
    if (paint.Paints()) t.surface->marks.Cover(gdi::IntersectRects(t.clip, area));
  }
  for (const RECT& c : t.clip) {
    const RECT r = gdi::Intersection(c, area);
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        uint32_t argb = 0;
        if (paint.At(x, y, &argb)) t.surface->Set(x, y, argb);
      }
    }
  }
}

RECT OnSurface(const Target& t, const RECT& r) { return gdi::ToSurface(t, r); }

void Plot(Target& t, int x, int y, int width, uint32_t argb) {
  // The square is centred for odd widths and leans right and down for even ones: width 3 spans -1
  // to 1, width 4 spans -1 to 2.
  const int half = (width - 1) / 2;
  for (int dy = -half; dy < width - half; ++dy) {
    for (int dx = -half; dx < width - half; ++dx) {
      const int px = x + t.origin.x + dx, py = y + t.origin.y + dy;
      if (gdi::RectsContain(t.clip, px, py)) t.surface->Set(px, py, argb);
    }
  }
}

// Bresenham from (x0, y0) up to but not including (x1, y1). A dashed pen draws 18 pixels and
// leaves 6; `phase` counts the pixels walked so far, so the pattern runs on around the corners
// of one figure. Dashes are for thin pens only: a wider dashed pen draws solid.
void Line(Target& t, int x0, int y0, int x1, int y1, const LOGPEN& pen, int* phase = nullptr) {
  if (pen.lopnStyle == PS_NULL) return;
  const uint32_t argb = gdi::ArgbFromColorref(pen.lopnColor);
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // err weighs the two directions, with dy held negative. From (0,0) to (3,1) it starts at 3 - 1 =
  // 2, and the walk plots (0,0), (1,0) and (2,1).
  int err = dx + dy;
  constexpr int kDash = 18, kGap = 6;
  const bool dashed = pen.lopnStyle == PS_DASH && pen.lopnWidth.x <= 1;
  int local = 0;
  // Without a shared phase the count starts at zero, so each LineTo begins its own dash.
  int& walked = phase != nullptr ? *phase : local;
  for (; x0 != x1 || y0 != y1; walked = (walked + 1) % (kDash + kGap)) {
    if (!dashed || walked < kDash) Plot(t, x0, y0, static_cast<int>(pen.lopnWidth.x), argb);
    // Taken once before both tests, so that one step can move in x and y together; reading the
    // changed err in the second test would bend the line.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

template <class R, class Fn>
R WithTarget(HDC dc, R fallback, Fn fn) {
  return gdi::WithDc(dc, fallback, [&](gdi::State& g, gdi::DcObject& d) {
    // The target is built anew for each call while the lock is held, so it reflects the DC's
    // present origin, clip and bitmap.
    Target t = gdi::TargetOf(g, d);
    return fn(g, d, t);
  });
}

// Line ends are kept to 16-bit coordinates, so a line's walk stays short.
bool LinePoint(int x, int y) {
  // The limit also keeps the doubled error term in Line well inside an int.
  if (gdi::Within(x, gdi::kMaxLineCoordinate) && gdi::Within(y, gdi::kMaxLineCoordinate)) return true;
  gdi::Fail(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
  return WithTarget(dc, CLR_INVALID, [&](gdi::State&, gdi::DcObject&, Target& t) {
    const int px = gdi::Shift(x, t.origin.x), py = gdi::Shift(y, t.origin.y);
    // A point outside the clip gives the same result as a bad handle, but sets no error here.
    if (!gdi::RectsContain(t.clip, px, py)) return CLR_INVALID;
    return gdi::ColorrefFromArgb(t.surface->Get(px, py));
  });
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  return WithTarget(dc, CLR_INVALID, [&](gdi::State&, gdi::DcObject&, Target& t) {
    const int px = gdi::Shift(x, t.origin.x), py = gdi::Shift(y, t.origin.y);
    if (!gdi::RectsContain(t.clip, px, py)) return CLR_INVALID;
    t.surface->Set(px, py, gdi::ArgbFromColorref(colour));
    // Read back so that the caller gets the colour as the surface holds it, not as it was asked
    // for.
    return gdi::ColorrefFromArgb(t.surface->Get(px, py));
  });
}

int FillRect(HDC dc, LPCRECT rect, HBRUSH brush) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  auto b = g.FindAs<gdi::BrushObject>(brush, gdi::Kind::Brush);
  if (!d || !b || rect == nullptr) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null brush is a success that paints nothing, so no target is needed.
  if (b->brush.lbStyle == BS_NULL) return 1;
  Target t = gdi::TargetOf(g, *d);
  FillRects(t, OnSurface(t, *rect), gdi::BrushPaint(b->brush, d->state, t));
  return 1;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  auto r = g.FindAs<gdi::RegionObject>(region, gdi::Kind::Region);
  auto b = g.FindAs<gdi::BrushObject>(brush, gdi::Kind::Brush);
  if (!d || !r || !b) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (b->brush.lbStyle == BS_NULL) return TRUE;
  Target t = gdi::TargetOf(g, *d);
  // One paint serves all the rectangles and is asked by surface position, so a pattern does not
  // restart at each of them.
  const gdi::BrushPaint paint(b->brush, d->state, t);
  for (const RECT& rect : r->rects) FillRects(t, OnSurface(t, rect), paint);
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!LinePoint(left, top) || !LinePoint(right, bottom)) return FALSE;
  return WithTarget(dc, FALSE, [&](gdi::State&, gdi::DcObject& d, Target& t) -> BOOL {
    // Corners may come in any order; the inset arithmetic below relies on left <= right and top <=
    // bottom.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const LOGPEN& pen = d.state.pen.object->pen;
    const LOGBRUSH& brush = d.state.brush.object->brush;
    const bool outline = pen.lopnStyle != PS_NULL;
    const int inset = outline ? 1 : 0;
    if (brush.lbStyle != BS_NULL) {
      // Without a pen the filled area ends one pixel short, as the border would have taken it.
      const RECT inside =
          outline ? RECT{left + 1, top + 1, right - 1, bottom - 1} : RECT{left, top, right - 1, bottom - 1};
      FillRects(t, OnSurface(t, inside), gdi::BrushPaint(brush, d.state, t));
    }
    if (outline && right - left > 0 && bottom - top > 0) {
      // Right and bottom are exclusive: 0 to 10 puts the border on 0 and 9 and the fill on 1 to 8.
      const int r = right - inset, b = bottom - inset;
      int phase = 0;
      // Each side leaves out its end point and the next side starts there, so the four form a
      // closed outline, with the dash pattern running on through phase.
      Line(t, left, top, r, top, pen, &phase);
      Line(t, r, top, r, b, pen, &phase);
      Line(t, r, b, left, b, pen, &phase);
      Line(t, left, b, left, top, pen, &phase);
    }
    return TRUE;
  });
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  if (!LinePoint(x, y)) return FALSE;
  return WithTarget(dc, FALSE, [&](gdi::State&, gdi::DcObject& d, Target&) -> BOOL {
    // The old position must be handed out before it is overwritten.
    if (previous != nullptr) *previous = d.state.position;
    d.state.position = POINT{x, y};
    return TRUE;
  });
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!LinePoint(x, y)) return FALSE;
  return WithTarget(dc, FALSE, [&](gdi::State&, gdi::DcObject& d, Target& t) -> BOOL {
    Line(t, d.state.position.x, d.state.position.y, x, y, d.state.pen.object->pen);
    // The position moves even when a PS_NULL pen drew nothing. The end pixel itself is left for
    // the next line to start on.
    d.state.position = POINT{x, y};
    return TRUE;
  });
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  if (points == nullptr || count < 2) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // All points are checked before the first is drawn, so a bad one leaves the surface untouched.
  for (int i = 0; i < count; ++i) {
    if (!LinePoint(points[i].x, points[i].y)) return FALSE;
  }
  return WithTarget(dc, FALSE, [&](gdi::State&, gdi::DcObject& d, Target& t) -> BOOL {
    // Shared by all segments, so dashes run on around the corners.
    int phase = 0;
    for (int i = 1; i < count; ++i)
      Line(t, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, d.state.pen.object->pen, &phase);
    return TRUE;
  });
}

}  // namespace ce
