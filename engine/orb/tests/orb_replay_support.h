// Replay support: broadcast ephemerides of a RINEX file fed through the entry points, the
// predictions run on the extension side, and extended-ephemeris records evaluated into
// Earth-fixed positions and clocks for comparison with precise orbits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_ext_eph.h"
#include "engine/orb/orb_pass.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/rinex_orbit.h"

namespace orbtest {

inline double GpsSeconds(int week, double sow) { return week * 604800.0 + sow; }

// Ephemerides of a file in transmission order (toc), with their full week.
inline std::vector<RinexNavEph> SortedEphemerides(const RinexNavFile& file) {
  std::vector<RinexNavEph> out = file.eph;
  std::stable_sort(out.begin(), out.end(), [](const RinexNavEph& a, const RinexNavEph& b) {
    return GpsSeconds(a.toc_week, a.toc_sow) < GpsSeconds(b.toc_week, b.toc_sow);
  });
  return out;
}

// Hands an ephemeris to the module as the engine does; false when it cannot be encoded.
inline bool PutEphemeris(OrbContext& ctx, const RinexNavEph& eph) {
  RawEphRecord raw{};
  if (!NavEnc_Raw_Eph_From_Rinex(eph, 0, &raw)) {
    return false;
  }
  uint32_t words[24];
  for (int i = 0; i < 24; ++i) {
    words[i] = raw.eph.words[i] & 0xFFFFFFu;
  }
  Orb_Put_Eph(ctx, eph.prn, words);
  return true;
}

// Runs passes until one ends without work, as the extension thread does after each wake.
inline int RunPasses(OrbContext& ctx, int week, int sow, int max_calls = 100000) {
  int calls = 0;
  while (Orb_Run_Step(ctx, week, sow) == 0 && ++calls < max_calls) {}
  return calls;
}

// A record read back as the engine reads it: elements into a broadcast ephemeris.
inline bool RecordToEphemeris(const uint8_t record[48], int full_week, RinexNavEph* out) {
  uint8_t f[42];
  if (!Orb_Unpack_Ext_Eph(record, f)) {
    return false;
  }
  auto u32 = [&](int at) {
    return static_cast<uint32_t>(f[at]) | (static_cast<uint32_t>(f[at + 1]) << 8) |
           (static_cast<uint32_t>(f[at + 2]) << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
  };
  auto i32 = [&](int at) { return static_cast<int32_t>(u32(at)); };
  const double semi = M_PI / 2147483648.0;
  RinexNavEph e;
  e.prn = f[0];
  const int week10 = f[1] | (f[2] << 8);
  e.week = full_week - ((full_week - week10) % 1024);
  e.toe = (f[4] | (f[5] << 8)) * 16.0;
  e.toc_week = static_cast<int>(e.week);
  e.toc_sow = e.toe;
  e.af1 = std::ldexp(static_cast<int16_t>(f[6] | (f[7] << 8)), -43);
  int32_t af0 = static_cast<int32_t>(f[8] | (f[9] << 8) | (f[10] << 16));
  if (af0 & 0x200000) {
    af0 -= 0x400000;
  }
  e.af0 = std::ldexp(af0, -31);
  e.m0 = i32(11) * semi;
  e.e = std::ldexp(static_cast<double>(u32(15)), -33);
  e.sqrt_a = std::ldexp(static_cast<double>(u32(19)), -19);
  e.omega0 = i32(23) * semi;
  e.i0 = i32(27) * semi;
  e.omega = i32(31) * semi;
  *out = e;
  return true;
}

}  // namespace orbtest
