/*
 * Converts planar YUV to RGB565 and resizes it in the same pass, so no full-size RGB picture is
 * held in between. Init builds the column and row tables with NearestTable; Convert walks the
 * destination pixels, finds luma through the tables and chroma through the same indices shifted
 * down, and passes each triple to YuvToRgb565Pixel. Output rows are packed at the even width, so
 * the destination buffer must be sized from DestinationWidth() and not from the width given to
 * Init.
 */
#include "media/miniframe/pixel/yuv_to_rgb565.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "media/miniframe/pixel/rgb565_scaler.h"

namespace miniframe {

namespace {

constexpr int32_t kMaxSide = 8192;
// Q20 weights: red from V x 1.403, blue from U x 1.773, green - U x 0.344 - V x 0.714.
constexpr int64_t kRedFromV = 1471152;
constexpr int64_t kGreenFromV = 748683;
constexpr int64_t kBlueFromU = 1859125;
constexpr int64_t kGreenFromU = 360710;

// Clamp tables over the reachable range of a shifted channel (-64..127 after >> 2).
constexpr int32_t kClampBias = 128;
constexpr std::array<uint8_t, 384> MakeClamp(int lo, int hi) {
  std::array<uint8_t, 384> t{};
  for (int i = 0; i < 384; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(i - kClampBias, lo, hi));
  return t;
}
constexpr std::array<uint8_t, 384> kClamp5 = MakeClamp(2, 29);
constexpr std::array<uint8_t, 384> kClamp6 = MakeClamp(4, 58);

// Dither added before the shift: {blue, green, red} per (row parity, pixel of the pair).
constexpr int32_t kDither[4][3] = {{1, 0, 2}, {-3, -3, 3}, {2, -4, 1}, {3, -1, -3}};

}  // namespace

// The inputs must be 0..255, or the table index can leave its range. Y, U and V of 128 with dither
// 0 give blue 129 >> 3 = 16, green 128 >> 2 = 32 and red 130 >> 3 = 16, packed as 0x8410.
uint16_t YuvToRgb565Pixel(int32_t y, int32_t u, int32_t v, int32_t dither) {
  const int64_t a = u - 128;
  const int64_t b = v - 128;
  const int32_t blue = y + static_cast<int32_t>((kBlueFromU * a) >> 20);
  const int32_t green = y - static_cast<int32_t>((kGreenFromU * a + kGreenFromV * b) >> 20);
  const int32_t red = y + static_cast<int32_t>((kRedFromV * b) >> 20);
  const int32_t* d = kDither[dither & 3];
  const auto b5 = kClamp5[static_cast<size_t>(((blue + d[0]) >> 3) + kClampBias)];
  const auto g6 = kClamp6[static_cast<size_t>(((green + d[1]) >> 2) + kClampBias)];
  const auto r5 = kClamp5[static_cast<size_t>(((red + d[2]) >> 3) + kClampBias)];
  return static_cast<uint16_t>(b5 | g6 << 5 | r5 << 11);
}

int32_t CYuvToRgb565::Init(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || sw > kMaxSide || sh > kMaxSide || dw > kMaxSide || dh > kMaxSide) {
    return 0;
  }
  sw_ = sw;
  sh_ = sh;
  // Rounds up to even: 5 becomes 6, and 6 stays 6.
  dwEven_ = (dw + 1) & ~1;
  dh_ = dh;
  columns_ = NearestTable(sw, dw);
  if (dwEven_ != dw) columns_.push_back(columns_.back());  // the padding pixel repeats the last column
  rows_ = NearestTable(sh, dh);
  return 1;
}

int32_t CYuvToRgb565::Convert(int32_t layout, const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yStride,
                              int32_t chromaStride, uint8_t* destination) const {
  // An empty row table means that no Init has succeeded yet.
  if (layout < kLayout444 || layout > kLayout420 || rows_.empty()) return 0;
  const int32_t chromaShiftX = layout == kLayout422 || layout == kLayout420 ? 1 : 0;
  const int32_t chromaShiftY = layout == kLayout440 || layout == kLayout420 ? 1 : 0;
  for (int32_t d = 0; d < dh_; ++d) {
    const int32_t ys = rows_[static_cast<size_t>(d)];
    const uint8_t* yRow = y + static_cast<std::ptrdiff_t>(ys) * yStride;
    const std::ptrdiff_t chromaRow = static_cast<std::ptrdiff_t>(ys >> chromaShiftY) * chromaStride;
    uint8_t* out = destination + static_cast<std::ptrdiff_t>(d) * dwEven_ * 2;
    // Selects the dither pair of the row; adding the pixel's own parity gives 0..3, so the pattern
    // repeats every 2 x 2 output pixels.
    const int32_t parity = (d & 1) * 2;
    for (int32_t i = 0; i < dwEven_; ++i) {
      const int32_t x = columns_[static_cast<size_t>(i)];
      // Chroma is picked, not interpolated: for 4:2:0, luma column 5 in row 3 uses chroma column 2
      // in row 1.
      const std::ptrdiff_t c = chromaRow + (x >> chromaShiftX);
      const uint16_t pixel = YuvToRgb565Pixel(yRow[x], u[c], v[c], parity + (i & 1));
      std::memcpy(out + 2 * i, &pixel, 2);
    }
  }
  return 1;
}

}  // namespace miniframe
