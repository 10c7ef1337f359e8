// Pixels of a bitmap or of the screen in their declared format; pixels are read and written
// as 0xAARRGGBB words and converted on the way.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ce/gdi.h"
#include "platform/src/gdi/text_marks.h"

namespace ce::gdi {

inline uint32_t ArgbFromColorref(COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }
inline COLORREF ColorrefFromArgb(uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }
inline uint16_t Rgb565(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}
inline uint32_t ArgbFrom565(uint16_t v) {
  const uint32_t r = (v >> 11) & 0x1Fu, g = (v >> 5) & 0x3Fu, b = v & 0x1Fu;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

class Surface {
 public:
  // Rows padded to `row_align` bytes (2 for device bitmaps, 4 for DIBs). Zero-filled.
  Surface(int width, int height, int bits_per_pixel, bool bottom_up, int row_align);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bpp_; }
  int Stride() const { return stride_; }
  bool BottomUp() const { return bottom_up_; }
  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  size_t ByteSize() const { return bits_.size(); }
  // Colour table of 1- and 8-bit surfaces (0xAARRGGBB).
  std::vector<uint32_t>& Palette() { return palette_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  uint8_t* Row(int y) { return bits_.data() + static_cast<size_t>(bottom_up_ ? height_ - 1 - y : y) * stride_; }
  const uint8_t* Row(int y) const {
    return bits_.data() + static_cast<size_t>(bottom_up_ ? height_ - 1 - y : y) * stride_;
  }

  // Alpha is 0 for formats without it. x, y must be inside.
  uint32_t Get(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp_) {
      case 32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
      }
      case 24:
        return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
      case 16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return ArgbFrom565(v);
      }
      case 8:
        return palette_[row[x]] & 0xFFFFFFu;
      default:
        return palette_[(row[x >> 3] >> (7 - (x & 7))) & 1u] & 0xFFFFFFu;
    }
  }
  void Set(int x, int y, uint32_t argb) {
    uint8_t* row = Row(y);
    switch (bpp_) {
      case 32:
        std::memcpy(row + 4 * x, &argb, 4);
        return;
      case 24:
        row[3 * x] = static_cast<uint8_t>(argb);
        row[3 * x + 1] = static_cast<uint8_t>(argb >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(argb >> 16);
        return;
      case 16: {
        const uint16_t v = Rgb565(argb);
        std::memcpy(row + 2 * x, &v, 2);
        return;
      }
      case 8:
        row[x] = NearestIndex(argb);
        return;
      default: {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
        if (NearestIndex(argb) != 0) {
          row[x >> 3] |= mask;
        } else {
          row[x >> 3] &= static_cast<uint8_t>(~mask);
        }
      }
    }
  }
  // The colour this surface would store for argb (its precision), as read back by Get.
  uint32_t Quantize(uint32_t argb) const;

  // The texts drawn on these pixels that still show.
  TextMarks marks;

 private:
  uint8_t NearestIndex(uint32_t argb) const;

  int width_, height_, bpp_, stride_;
  bool bottom_up_;
  std::vector<uint8_t> bits_;
  std::vector<uint32_t> palette_;
};

// Row stride of a DIB of that width and depth (rows padded to 4 bytes).
inline int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

}  // namespace ce::gdi
