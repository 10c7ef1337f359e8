// An RGBA picture in memory and the few drawing operations the placeholder artwork needs.
// Every operation is integer-only, so the same input gives the same pixels on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height, Rgba fill);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<Rgba>& Pixels() const { return pixels_; }
  Rgba At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // Writes a pixel (no blending); outside the canvas nothing happens.
  void Set(int x, int y, Rgba c);
  // Blends c over the pixel with coverage 0..255 (straight alpha).
  void Blend(int x, int y, Rgba c, int coverage);
  void Fill(Rect r, Rgba c);
  void Outline(Rect r, Rgba c);
  // Rectangle with cut corners: keeps the edges hard (no anti-aliasing).
  void FillBevel(Rect r, int cut, Rgba c);
  // Top-to-bottom gradient between two colours.
  void Gradient(Rect r, Rgba top, Rgba bottom);
  void Line(int x0, int y0, int x1, int y1, Rgba c);
  void Disc(int cx, int cy, int radius, Rgba c);
  // Copies src at (x, y), blending by the source's alpha.
  void Draw(const Canvas& src, int x, int y);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgba> pixels_;
};

}  // namespace imagegen
