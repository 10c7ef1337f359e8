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

// An ephemeris as one station receives it: the time it is first decoded.
struct ReceivedEphemeris {
  double time = 0.0;  // GPS seconds
  RinexNavEph eph;
};

// The ephemerides a station at `llh` (degrees, degrees, metres) decodes from `from` to `to`
// (GPS seconds) when each satellite broadcasts the ephemeris whose toe is nearest and is
// tracked above `mask_deg`: an ephemeris counts once it was in view for `decode` seconds.
// Worked out from the broadcast orbits alone, as an oracle independent of the receiver.
inline std::vector<ReceivedEphemeris> StationEphemerides(const RinexNavFile& file, const double llh[3], double from,
                                                         double to, double mask_deg = 5.0, double decode = 60.0) {
  constexpr double kA = 6378137.0, kE2 = 6.69437999014e-3, kDeg = M_PI / 180.0;
  const double lat = llh[0] * kDeg, lon = llh[1] * kDeg;
  const double n = kA / std::sqrt(1.0 - kE2 * std::sin(lat) * std::sin(lat));
  const double st[3] = {(n + llh[2]) * std::cos(lat) * std::cos(lon), (n + llh[2]) * std::cos(lat) * std::sin(lon),
                        (n * (1.0 - kE2) + llh[2]) * std::sin(lat)};
  const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
  std::vector<ReceivedEphemeris> out;
  constexpr double kStep = 30.0;
  for (int prn = 1; prn <= 32; ++prn) {
    const RinexNavEph* current = nullptr;
    double seen = 0.0;
    bool taken = false;
    for (double t = from; t <= to; t += kStep) {
      const RinexNavEph* best = nullptr;
      double best_dt = 14400.0;
      for (const RinexNavEph& e : file.eph) {
        if (e.prn != prn || e.health != 0 || e.sqrt_a < 1000.0) {
          continue;
        }
        const double dt = std::fabs(GpsSeconds(static_cast<int>(e.week), e.toe) - t);
        if (dt <= best_dt) {
          best_dt = dt;
          best = &e;
        }
      }
      if (best != current) {
        current = best;
        seen = 0.0;
        taken = false;
      }
      if (best == nullptr || taken) {
        continue;
      }
      double pos[3], clock = 0.0;
      const int week = static_cast<int>(std::floor(t / 604800.0));
      Rinex_Sv_Position(*best, week, t - week * 604800.0, pos, &clock);
      const double d[3] = {pos[0] - st[0], pos[1] - st[1], pos[2] - st[2]};
      const double el = std::asin((d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / std::hypot(d[0], d[1], d[2]));
      seen = el >= mask_deg * kDeg ? seen + kStep : 0.0;
      if (seen >= decode) {
        out.push_back({t, *best});
        taken = true;
      }
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const ReceivedEphemeris& a, const ReceivedEphemeris& b) { return a.time < b.time; });
  return out;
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
