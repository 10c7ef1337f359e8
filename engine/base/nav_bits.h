// Field access in 24-bit navigation data words (d1 in bit 23).
#pragma once
#include <cstdint>

// Unsigned field of len bits whose lowest bit is at bit `low`.
inline uint32_t Nav_Bits_U(uint32_t word, int32_t low, int32_t len) {
  return (word >> low) & ((len >= 32) ? 0xFFFFFFFFu : ((1u << len) - 1u));
}
// Two's-complement field of len bits (len 1-32).
inline int32_t Nav_Bits_S(uint32_t value, int32_t len) {
  const uint32_t v = len >= 32 ? value : (value & ((1u << len) - 1u));
  if (len < 32 && (v & (1u << (len - 1)))) return static_cast<int32_t>(v | ~((1u << len) - 1u));
  return static_cast<int32_t>(v);
}
// 32-bit field: 8 bits (bits 7-0 of hi) then 24 bits of lo.
inline uint32_t Nav_Bits_8_24(uint32_t hi, uint32_t lo) { return ((hi & 0xFFu) << 24) | (lo & 0xFFFFFFu); }
