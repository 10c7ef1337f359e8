// YCbCr to RGB (JFIF factors 1.402, 1.772, 0.71414, 0.34414 in 16-bit fixed point).
#pragma once

#include <array>
#include <cstdint>

namespace pictarn {

// The red and blue entries are finished integers; the green ones stay scaled by 65536, so their
// sum is rounded once.
struct YccTables {
  std::array<int32_t, 256> crToR{};
  std::array<int32_t, 256> cbToB{};
  std::array<int32_t, 256> crToG{};
  std::array<int32_t, 256> cbToG{};
};

constexpr YccTables MakeYccTables() {
  YccTables t;
  for (int i = 0; i < 256; ++i) {
    // Doubling the centred sample lets the factors be scaled by 32768: 1.402 becomes 45941, and cr
    // 255 adds 178 to red.
    const int32_t a = 2 * (i - 128);
    t.crToR[i] = (a * 45941 + 32768) >> 16;
    t.cbToB[i] = (a * 58065 + 32768) >> 16;
    t.crToG[i] = -23401 * a;
    // The rounding half sits in this table alone, as YccToRgb adds both green entries before
    // shifting.
    t.cbToG[i] = 32768 - 11277 * a;
  }
  return t;
}

inline constexpr YccTables kYccTables = MakeYccTables();

// Sums do leave the byte range: y 255 with cr 255 gives 433.
inline uint8_t ClampSample(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Writes R, G, B, 0.
inline void YccToRgb(int32_t y, int cb, int cr, uint8_t* out) {
  out[0] = ClampSample(y + kYccTables.crToR[cr]);
  out[1] = ClampSample(y + ((kYccTables.crToG[cr] + kYccTables.cbToG[cb]) >> 16));
  out[2] = ClampSample(y + kYccTables.cbToB[cb]);
  out[3] = 0;
}

}  // namespace pictarn
