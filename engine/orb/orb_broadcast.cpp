/*
 * Unpacks packed subframe words into orbital elements and turns those elements into an Earth-fixed
 * position. The decoder shifts each field down to bit 0, extends the sign where the field is two's
 * complement, scales by a power of two and converts semicircles to radians. The position routine
 * reads nothing but the filled struct, so both halves must agree on units: radians, metres and
 * seconds of week. Neither routine keeps state or reports failure.
 */
#include "engine/orb/orb_broadcast.h"

#include <cmath>

#include "engine/orb/orb_constants.h"

namespace {

// Bit 0 is the lowest; hi names the top bit wanted. With hi 23 and count 10 the shift is 14 and
// the mask 0x3FF. Count 32 has its own mask because shifting a 32-bit one by 32 is undefined.
uint32_t Bits(const uint32_t* w, int word, int hi, int count) {
  return (w[word] >> (hi - count + 1)) & ((count == 32 ? 0xFFFFFFFFu : (1u << count) - 1u));
}

// Bits above the field must be clear on entry: at width 8, 0xFF becomes -1 and 0x7F stays 127.
int32_t Signed(uint32_t value, int width) {
  if (width < 32 && (value & (1u << (width - 1))) != 0) {
    return static_cast<int32_t>(value | ~((1u << width) - 1u));
  }
  return static_cast<int32_t>(value);
}

// 8 bits of one word above the 24 of the next.
uint32_t Join32(const uint32_t* w, int word) { return (Bits(w, word, 7, 8) << 24) | Bits(w, word + 1, 23, 24); }

constexpr double kSemi31 = orb::kPi / 2147483648.0;  // pi * 2^-31

}  // namespace

OrbBroadcastEph Orb_Decode_Eph_Words(const uint32_t w[orb::bcast::kWords]) {
  OrbBroadcastEph e;
  e.week = static_cast<int16_t>(Bits(w, 0, 23, 10));
  e.health = static_cast<uint8_t>(Bits(w, 0, 7, 6));
  e.iodc = static_cast<uint8_t>(Bits(w, 5, 23, 8));
  e.toc = static_cast<int32_t>(Bits(w, 5, 15, 16)) * 16;
  e.af2 = static_cast<float>(std::ldexp(Signed(Bits(w, 6, 23, 8), 8), -55));
  e.af1 = static_cast<float>(std::ldexp(Signed(Bits(w, 6, 15, 16), 16), -43));
  e.af0 = static_cast<float>(std::ldexp(Signed(Bits(w, 7, 23, 22), 22), -31));
  e.crs = static_cast<float>(std::ldexp(Signed(Bits(w, 8, 15, 16), 16), -5));
  e.delta_n = static_cast<float>(std::ldexp(Signed(Bits(w, 9, 23, 16), 16), -43) * orb::kPi);
  // The cast to int32_t supplies the sign of the joined 32 bits, so 0x80000000 gives -pi.
  e.m0 = static_cast<int32_t>(Join32(w, 9)) * kSemi31;
  e.cuc = static_cast<float>(std::ldexp(Signed(Bits(w, 11, 23, 16), 16), -29));
  // Unsigned, unlike the angles: the largest value is just under 2^32 * 2^-33 = 0.5.
  e.e = std::ldexp(static_cast<double>(Join32(w, 11)), -33);
  e.cus = static_cast<float>(std::ldexp(Signed(Bits(w, 13, 23, 16), 16), -29));
  e.sqrt_a = std::ldexp(static_cast<double>(Join32(w, 13)), -19);
  e.toe = static_cast<int32_t>(Bits(w, 15, 23, 16)) * 16;
  e.cic = static_cast<float>(std::ldexp(Signed(Bits(w, 16, 23, 16), 16), -29));
  e.omega0 = static_cast<int32_t>(Join32(w, 16)) * kSemi31;
  e.cis = static_cast<float>(std::ldexp(Signed(Bits(w, 18, 23, 16), 16), -29));
  e.i0 = static_cast<int32_t>(Join32(w, 18)) * kSemi31;
  e.crc = static_cast<float>(std::ldexp(Signed(Bits(w, 20, 23, 16), 16), -5));
  e.omega = static_cast<int32_t>(Join32(w, 20)) * kSemi31;
  e.omega_dot = std::ldexp(Signed(Bits(w, 22, 23, 24), 24), -43) * orb::kPi;
  e.idot = static_cast<float>(std::ldexp(Signed(Bits(w, 23, 15, 14), 14), -43) * orb::kPi);
  return e;
}

void Orb_Eph_To_State(int week, double seconds, const OrbBroadcastEph& eph, double position[3]) {
  using orb::bcast::kEarthRate;
  const double a = eph.sqrt_a * eph.sqrt_a;
  // The week difference carries tk across a week change: one week later, 0 s, with toe 597600
  // gives 604800 - 597600 = 7200 s.
  const double tk = static_cast<double>(week - eph.week) * orb::kSecondsPerWeek + seconds - eph.toe;
  const double n = std::sqrt(orb::bcast::kGm / (a * a * a)) + eph.delta_n;
  const double m = eph.m0 + n * tk;
  const double e = eph.e;
  const double e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e;
  // Equation of the centre to e^5 in multiples of the mean anomaly.
  const double nu = m + (2.0 * e - e3 / 4.0 + 5.0 * e5 / 96.0) * std::sin(m) +
                    (5.0 * e2 / 4.0 - 11.0 * e4 / 24.0) * std::sin(2.0 * m) +
                    (13.0 * e3 / 12.0 - 43.0 * e5 / 64.0) * std::sin(3.0 * m) +
                    (103.0 * e4 / 96.0) * std::sin(4.0 * m) + (1097.0 * e5 / 960.0) * std::sin(5.0 * m);
  const double cos_nu = std::cos(nu);
  const double radius_factor = (1.0 - e2) / (1.0 + e * cos_nu);
  const double phi = nu + eph.omega;
  const double s2 = std::sin(2.0 * phi), c2 = std::cos(2.0 * phi);
  // All three harmonic corrections use the uncorrected phi, so s2 and c2 must not be recomputed
  // from u.
  const double u = phi + eph.cus * s2 + eph.cuc * c2;
  const double r = a * radius_factor + eph.crs * s2 + eph.crc * c2;
  const double inc = eph.i0 + eph.idot * tk + eph.cis * s2 + eph.cic * c2;
  const double x_orb = r * std::cos(u);
  const double y_orb = r * std::sin(u);
  // Earth's turn since the start of the toe week is taken out here, which makes the result
  // Earth-fixed.
  const double node = eph.omega0 + (eph.omega_dot - kEarthRate) * tk - kEarthRate * eph.toe;
  const double cn = std::cos(node), sn = std::sin(node), ci = std::cos(inc), si = std::sin(inc);
  position[0] = x_orb * cn - y_orb * ci * sn;
  position[1] = x_orb * sn + y_orb * ci * cn;
  position[2] = y_orb * si;
}
