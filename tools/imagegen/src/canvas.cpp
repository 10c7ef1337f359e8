/*
 * Draws shapes into one row-major array of pixels, indexed y * width + x. The shapes are broken
 * into single pixels that go through Set, which drops whatever lies outside, so callers may pass
 * rectangles and centres partly off the picture. Blend alone mixes with what is already there, and
 * Draw turns to it for source pixels that are not opaque. The other shapes replace the pixel, its
 * alpha included.
 */
#include "tools/imagegen/src/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace imagegen {

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Canvas::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::Blend(int x, int y, Rgba c, int coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
  // Coverage scales the source alpha: alpha 128 at coverage 128 gives 128 * 128 / 255 = 64.
  const int sa = c.a * std::min(coverage, 255) / 255;
  const int da = d.a;
  const int oa = sa + da * (255 - sa) / 255;
  // Both layers are fully clear; stopping here avoids dividing by zero in mix.
  if (oa == 0) return;
  // Colours are not premultiplied, so the weighted sum is divided by the result's alpha. 200 at sa
  // 64 over an opaque 100 gives (12800 + 19100) / 255 = 125.
  auto mix = [&](int s, int dv) { return static_cast<uint8_t>((s * sa + dv * da * (255 - sa) / 255) / oa); };
  d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(oa)};
}

void Canvas::Fill(Rect r, Rgba c) {
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, height_); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, width_); ++x) Set(x, y, c);
  }
}

void Canvas::Outline(Rect r, Rgba c) {
  if (r.w <= 0 || r.h <= 0) return;
  for (int x = r.x; x < r.x + r.w; ++x) {
    Set(x, r.y, c);
    Set(x, r.y + r.h - 1, c);
  }
  for (int y = r.y; y < r.y + r.h; ++y) {
    Set(r.x, y, c);
    Set(r.x + r.w - 1, y, c);
  }
}

void Canvas::FillBevel(Rect r, int cut, Rgba c) {
  for (int y = 0; y < r.h; ++y) {
    const int fromTop = y, fromBottom = r.h - 1 - y;
    // With cut 3 the rows from either edge are inset by 3, 2 and 1 pixels, then 0.
    const int inset = std::max(0, cut - std::min(fromTop, fromBottom));
    for (int x = r.x + inset; x < r.x + r.w - inset; ++x) Set(x, r.y + y, c);
  }
}

void Canvas::Gradient(Rect r, Rgba top, Rgba bottom) {
  for (int y = 0; y < r.h; ++y) {
    // t runs from 0 to 255; five rows get 0, 63, 127, 191 and 255. A single row takes the top
    // colour, which also avoids dividing by zero.
    const int t = r.h > 1 ? y * 255 / (r.h - 1) : 0;
    auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * (255 - t) + b * t) / 255); };
    const Rgba c{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), mix(top.a, bottom.a)};
    for (int x = r.x; x < r.x + r.w; ++x) Set(x, r.y + y, c);
  }
}

void Canvas::Line(int x0, int y0, int x1, int y1, Rgba c) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Taken before either update, so both tests see the same error and one pass can step
    // diagonally.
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

void Canvas::Disc(int cx, int cy, int radius, Rgba c) {
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      if (x * x + y * y <= radius * radius) Set(cx + x, cy + y, c);
    }
  }
}

void Canvas::Draw(const Canvas& src, int x, int y) {
  for (int sy = 0; sy < src.Height(); ++sy) {
    for (int sx = 0; sx < src.Width(); ++sx) {
      const Rgba p = src.At(sx, sy);
      if (p.a == 255) {
        Set(x + sx, y + sy, p);
      } else {
        Blend(x + sx, y + sy, p, 255);
      }
    }
  }
}

}  // namespace imagegen
