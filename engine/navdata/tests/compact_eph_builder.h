// Compact ephemeris words built from engineering values (test side).
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/navdata/eph_slot_store.h"
#include "tools/testsupport/nav_encoder.h"

// Rounds to the nearest count and keeps the low bits in two's complement: -3 counts in 16 bits
// become 0xFFFD. Values too large for the field wrap silently. A width of 32 has its own mask
// because shifting a 32-bit value by 32 is undefined.
inline uint32_t Count(double v, int pow2, double unit = 1.0, int bits = 32) {
  const int64_t c = std::llround(v / unit / std::ldexp(1.0, pow2));
  return static_cast<uint32_t>(c) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u));
}

inline CompactEph Compact_From(const NavEncEph& e, int health_bit = 0) {
  constexpr double kPi = 3.1415926535898;
  CompactEph c{};
  c.r[0] = Count(e.idot, -43, kPi, 14) | (static_cast<uint32_t>(e.ura_index) << 14);
  c.r[1] = (static_cast<uint32_t>(e.toc / 16) << 16) | Count(e.af1, -43, 1.0, 16);
  c.r[2] = (Count(e.crs, -5, 1.0, 16) << 16) | Count(e.delta_n, -43, kPi, 16);
  c.r[3] = (Count(e.cuc, -29, 1.0, 16) << 16) | Count(e.cus, -29, 1.0, 16);
  c.r[4] = (static_cast<uint32_t>(e.toe / 16) << 16) | Count(e.cic, -29, 1.0, 16);
  // From the top: fit flag in bit 31, health in 30, tgd in 29-22 and af0 in 21-0.
  c.r[5] = (Count(e.cis, -29, 1.0, 16) << 16) | Count(e.crc, -5, 1.0, 16);
  c.r[6] = (static_cast<uint32_t>(e.fit_flag) << 31) | (static_cast<uint32_t>(health_bit) << 30) |
           (Count(e.tgd, -31, 1.0, 8) << 22) | Count(e.af0, -31, 1.0, 22);
  c.r[7] = (static_cast<uint32_t>(e.iode & 0xFF) << 24) | Count(e.omega_dot, -43, kPi, 24);
  c.r[8] = Count(e.m0, -31, kPi);
  c.r[9] = Count(e.e, -33);
  // A root of 5120 gives 2684354560, which fits the word only as unsigned.
  c.r[10] = Count(e.sqrt_a, -19);
  c.r[11] = Count(e.omega0, -31, kPi);
  c.r[12] = Count(e.i0, -31, kPi);
  c.r[13] = Count(e.omega, -31, kPi);
  return c;
}
