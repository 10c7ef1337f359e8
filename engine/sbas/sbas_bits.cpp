/*
 * Reads bit fields, most significant bit first, and sign-extends them; a request outside the data
 * yields 0.
 */
#include "engine/sbas/sbas_bits.h"

uint32_t Sbas_Get_Bits(int first, int width, const uint8_t* data) {
  if (data == nullptr || width < 1 || width > 32 || first < 1 || first - 1 + width > kSbasDataBytes * 8) {
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) {
    const int bit = first - 1 + i;  // 0-based
    // First bit 10 has index 9: byte 1, shifted right by 6.
    const uint32_t b = (data[bit >> 3] >> (7 - (bit & 7))) & 1u;
    v = (v << 1) | b;
  }
  return v;
}

int32_t Util_Sign_Extend(uint32_t value, int n) {
  // Shifting by 32 is undefined, so full width passes through unchanged.
  if (n <= 0 || n >= 32) return static_cast<int32_t>(value);
  const uint32_t mask = (1u << n) - 1u;
  value &= mask;
  if (value & (1u << (n - 1))) value |= ~mask;
  return static_cast<int32_t>(value);
}
