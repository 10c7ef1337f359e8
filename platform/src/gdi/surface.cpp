/*
 * Lays out the pixel buffer of a surface and converts colours to what its depth can hold. The
 * constructor fixes the stride and the default palette that the inline Get and Set depend on. At 1
 * and 8 bits, Set and Quantize both go through NearestIndex, so they choose the same palette
 * entry.
 */
#include "platform/src/gdi/surface.h"

#include <cstdlib>

namespace ce::gdi {

Surface::Surface(int width, int height, int bits_per_pixel, bool bottom_up, int row_align)
    : width_(width), height_(height), bpp_(bits_per_pixel), bottom_up_(bottom_up) {
  const int row_bytes = (width * bpp_ + 7) / 8;
  // Rounds up to a multiple of row_align: 5 pixels at 24 bits take 15 bytes, padded to 16.
  stride_ = (row_bytes + row_align - 1) / row_align * row_align;
  bits_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height), 0);
  if (bpp_ == 1) {
    palette_ = {0x000000u, 0xFFFFFFu};
  } else if (bpp_ == 8) {
    palette_.resize(256);
    for (uint32_t i = 0; i < 256; ++i) palette_[i] = (i << 16) | (i << 8) | i;
  }
}

uint8_t Surface::NearestIndex(uint32_t argb) const {
  int best = 0;
  int best_distance = 1 << 30;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const uint32_t p = palette_[i];
    const int dr = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((argb >> 16) & 0xFF);
    const int dg = static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((argb >> 8) & 0xFF);
    const int db = static_cast<int>(p & 0xFF) - static_cast<int>(argb & 0xFF);
    const int distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index on a tie.
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

uint32_t Surface::Quantize(uint32_t argb) const {
  switch (bpp_) {
    case 32:
    case 24:
      return argb & 0xFFFFFFu;
    case 16:
      // The round trip drops low bits: 0x123456 becomes 0x103452.
      return ArgbFrom565(Rgb565(argb));
    default:
      return palette_[NearestIndex(argb)] & 0xFFFFFFu;
  }
}

}  // namespace ce::gdi
