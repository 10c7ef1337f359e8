// Navigation-message records: raw subframe words as received and stored, and
// the engineering records decoded from them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kNumSv = 32;

// One subframe: words 1-10 (TLM, HOW, 3-10), 24 data bits each in bits 23-0
// (d1 in bit 23), parity removed and polarity undone.
struct SubframeWords {
  uint32_t words[10];
};

// Data words 3-10 of subframes 1, 2 and 3, in that order.
struct RawEphWords {
  uint32_t words[24];
};

// One SV's broadcast ephemeris as stored.
struct RawEphRecord {
  int32_t gps_seconds;  // when completed (or the time aiding refers to)
  RawEphWords eph;
};
static_assert(sizeof(RawEphRecord) == 100);

// One SV's almanac page as stored.
struct RawAlmRecord {
  int32_t gps_seconds;  // when received
  uint16_t reserved;    // 0
  int16_t week;         // full GPS week of the almanac
  uint32_t words[8];    // data words 3-10 of the page
};
static_assert(sizeof(RawAlmRecord) == 40);

// Packed byte forms (little-endian time first, each word as its three low bytes).
constexpr size_t kPackedEphSize = 76;
constexpr size_t kPackedEphShortSize = 64;
constexpr size_t kPackedAlmSize = 30;
struct PackedEph {
  uint8_t bytes[kPackedEphSize];
};
struct PackedEphShort {
  uint8_t bytes[kPackedEphShortSize];
};
struct PackedAlm {
  uint8_t bytes[kPackedAlmSize];
};
static_assert(sizeof(PackedEph) == 76 && sizeof(PackedEphShort) == 64 && sizeof(PackedAlm) == 30);

struct SvEphemeris {
  double m0;      // rad
  double sqrt_a;  // m^1/2
  double omega0;  // rad
  double i0;      // rad
  double omega;   // rad
  double e;
  double omega_dot;  // rad/s
  float af0;         // s
  float af1;         // s/s
  float af2;         // s/s^2
  float tgd;         // s
  float crs;         // m
  float delta_n;     // rad/s
  float cuc;         // rad
  float cus;         // rad
  float cic;         // rad
  float cis;         // rad
  float crc;         // m
  float idot;        // rad/s
  int32_t toc;       // s
  int32_t toe;       // s
  int16_t week;      // full GPS week
  uint8_t iodc;      // low 8 bits of IODC
  uint8_t fit_flag;
  uint8_t ura_index;  // 0-14 (15 is stored as 14)
  uint8_t sv;         // SV number written by the loader
  uint8_t health;     // low 5 bits of the 6-bit SV health
};

struct SvAlmanac {
  double m0;      // rad
  double sqrt_a;  // m^1/2
  double omega0;  // rad
  double omega;   // rad
  float e;
  float i;          // rad
  float omega_dot;  // rad/s
  float af0;        // s
  float af1;        // s/s
  int32_t toa;      // s
  int16_t week;     // full GPS week
  uint8_t sv;       // SV number (page SV ID), when the caller knows it
  uint8_t health;   // low 5 bits of the 8-bit almanac health
};

// Klobuchar coefficients, raw 8-bit counts.
struct IonoParams {
  int32_t gps_seconds;  // when received
  int8_t alpha[4];
  int8_t beta[4];
};
static_assert(sizeof(IonoParams) == 12);

// UTC parameters, raw counts.
struct UtcParams {
  int32_t gps_seconds;  // when received
  int32_t a1;           // 24-bit two's complement, x 2^-50 s/s
  int32_t a0;           // x 2^-30 s
  uint8_t tot;          // x 4096 s
  uint8_t wnt;          // week modulo 256
  int8_t dt_ls;         // s
  uint8_t wn_lsf;       // week modulo 256
  uint8_t dn;           // day 1-7
  int8_t dt_lsf;        // s
};
static_assert(sizeof(UtcParams) == 20);
