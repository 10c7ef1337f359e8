// Builds raw ephemeris and almanac words for decoder tests.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/base/nav_records.h"

namespace navtest {

// Scales v by 2^-pow2, rounds, and keeps the low bits in two's complement; the int64_t step lets a
// negative v wrap. Q(-1.1e-8, -31, 8) scales to -23.6, rounds to -24 and returns 0xE8. The
// full-width case has its own mask because shifting 1u by 32 is undefined.
inline uint32_t Q(double v, int pow2, int bits) {
  return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(std::ldexp(v, -pow2)))) &
         (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u));
}

struct EphSpec {
  // toc and toe must be multiples of 16 s, as BuildEph divides them as integers: 345600 becomes
  // 21600.
  int week10 = 566, ura = 0, health = 0, iodc = 33, toc = 345600, toe = 345600, fit = 0;
  double tgd = -1.1e-8, af0 = 1e-4, af1 = 1e-12, crs = 10, dn = 1.4e-9, m0 = 0.5, cuc = 1e-6, e = 0.01, cus = 5e-6,
         sqrt_a = 5153.7, cic = 1e-7, omega0 = 2.0, cis = -1e-7, i0 = 0.96, crc = 250, omega = 0.8, omega_dot = -8e-9,
         idot = 1e-10;
};

inline void BuildEph(const EphSpec& s, RawEphRecord* r) {
  constexpr double kPi = 3.1415926535898;
  uint32_t* w = r->eph.words;
  const uint32_t m0 = Q(s.m0 / kPi, -31, 32), e = Q(s.e, -33, 32), sa = Q(s.sqrt_a, -19, 32);
  const uint32_t o0 = Q(s.omega0 / kPi, -31, 32), i0 = Q(s.i0 / kPi, -31, 32), om = Q(s.omega / kPi, -31, 32);
  w[0] = (static_cast<uint32_t>(s.week10) << 14) | (1u << 12) | (static_cast<uint32_t>(s.ura) << 8) |
         (static_cast<uint32_t>(s.health) << 2);
  w[1] = w[2] = w[3] = 0;
  w[4] = Q(s.tgd, -31, 8);
  w[5] = (static_cast<uint32_t>(s.iodc & 0xFF) << 16) | static_cast<uint32_t>(s.toc / 16);
  w[6] = Q(s.af1, -43, 16);
  w[7] = Q(s.af0, -31, 22) << 2;
  w[8] = Q(s.crs, -5, 16);
  // A 32-bit value spans two words: its top 8 bits go in the low byte here, the other 24 in the
  // next word.
  w[9] = (Q(s.dn / kPi, -43, 16) << 8) | (m0 >> 24);
  w[10] = m0 & 0xFFFFFF;
  w[11] = (Q(s.cuc, -29, 16) << 8) | (e >> 24);
  w[12] = e & 0xFFFFFF;
  w[13] = (Q(s.cus, -29, 16) << 8) | (sa >> 24);
  w[14] = sa & 0xFFFFFF;
  w[15] = (static_cast<uint32_t>(s.toe / 16) << 8) | (static_cast<uint32_t>(s.fit) << 7);
  w[16] = (Q(s.cic, -29, 16) << 8) | (o0 >> 24);
  w[17] = o0 & 0xFFFFFF;
  w[18] = (Q(s.cis, -29, 16) << 8) | (i0 >> 24);
  w[19] = i0 & 0xFFFFFF;
  w[20] = (Q(s.crc, -5, 16) << 8) | (om >> 24);
  w[21] = om & 0xFFFFFF;
  w[22] = Q(s.omega_dot / kPi, -43, 24);
  w[23] = Q(s.idot / kPi, -43, 14) << 2;
}

inline void BuildAlm(double e, double sqrt_a, double i_rad, int toa, double af0, int week, RawAlmRecord* r) {
  constexpr double kPi = 3.1415926535898;
  r->reserved = 0;
  r->week = static_cast<int16_t>(week);
  r->words[0] = (1u << 22) | (5u << 16) | Q(e, -21, 16);
  // Inclination is stored as an offset from 0.3 semicircles: 0.96 rad is 0.30558 semicircles, so
  // 0.00558 is scaled, giving 2924.
  r->words[1] = (static_cast<uint32_t>(toa / 4096) << 16) | Q((i_rad - 0.3 * kPi) / kPi, -19, 16);
  r->words[2] = 0;
  r->words[3] = Q(sqrt_a, -11, 24);
  r->words[4] = r->words[5] = r->words[6] = 0;
  // The 11-bit clock offset is split, upper 8 bits at bit 16 and lower 3 at bit 2: 1e-5 s rounds
  // to 10, giving 0x10008.
  const uint32_t a0 = Q(af0, -20, 11);
  r->words[7] = ((a0 >> 3) << 16) | ((a0 & 7u) << 2);
}

}  // namespace navtest
