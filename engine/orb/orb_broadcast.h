// Broadcast ephemerides as the receiver decodes them: the 24 data words of subframes 1-3,
// their fields, and the satellite position they give.
#pragma once

#include <cstdint>

namespace orb::bcast {
inline constexpr int kWords = 24;
// IS-GPS-200 constants of the position algorithm.
inline constexpr double kGm = 3.986005e14;
inline constexpr double kEarthRate = 7.2921151467e-5;
}  // namespace orb::bcast

struct OrbBroadcastEph {
  double m0 = 0.0;
  double sqrt_a = 0.0;
  double omega0 = 0.0;
  double i0 = 0.0;
  double omega = 0.0;
  double e = 0.0;
  double omega_dot = 0.0;
  float af0 = 0.0f;
  float af1 = 0.0f;
  float af2 = 0.0f;
  float crs = 0.0f;
  float delta_n = 0.0f;
  float cuc = 0.0f;
  float cus = 0.0f;
  float cic = 0.0f;
  float cis = 0.0f;
  float crc = 0.0f;
  float idot = 0.0f;
  int32_t toc = 0;
  int32_t toe = 0;
  int16_t week = 0;  // 10 bits as broadcast
  uint8_t iodc = 0;  // low 8 bits
  uint8_t health = 0;
};

// Word k holds subframe 1 + k / 8, word 3 + k % 8, data bits in bits 23-0. Tests nothing.
OrbBroadcastEph Orb_Decode_Eph_Words(const uint32_t words[orb::bcast::kWords]);

// Earth-fixed position at a week and second of week (week counted like the ephemeris's);
// the true anomaly from a series in the eccentricity to its fifth power.
void Orb_Eph_To_State(int week, double seconds, const OrbBroadcastEph& eph, double position[3]);
