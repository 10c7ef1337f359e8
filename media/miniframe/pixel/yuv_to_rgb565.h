// CYuvToRgb565: nearest-neighbour resize and conversion of planar YUV to RGB565 in one pass,
// with ordered dither and channels clamped to 2..29 (red, blue) and 4..58 (green).
#pragma once

#include <cstdint>
#include <vector>

namespace miniframe {

class CYuvToRgb565 {
 public:
  // Chroma layouts: 0 per pixel, 1 halved across, 2 halved down, 3 halved both ways (4:2:0).
  enum Layout : int32_t { kLayout444 = 0, kLayout422 = 1, kLayout440 = 2, kLayout420 = 3 };

  virtual ~CYuvToRgb565() = default;
  // 1, or 0 for sizes out of range. The destination width is used rounded up to even.
  virtual int32_t Init(int32_t sw, int32_t sh, int32_t dw, int32_t dh);
  // u and v are the second and third planes. Writes rows of DWe pixels, packed, top row
  // first. 0 for an unknown layout (nothing written).
  virtual int32_t Convert(int32_t layout, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride,
                          int32_t chromaStride, uint8_t* destination) const;

  int32_t DestinationWidth() const { return dwEven_; }

 private:
  int32_t sw_ = 0, sh_ = 0, dwEven_ = 0, dh_ = 0;
  std::vector<int32_t> columns_;
  std::vector<int32_t> rows_;
};

// One pixel as the converter makes it (dither d: 0..3 = row parity * 2 + pixel of the pair).
uint16_t YuvToRgb565Pixel(int32_t y, int32_t u, int32_t v, int32_t dither);

}  // namespace miniframe
