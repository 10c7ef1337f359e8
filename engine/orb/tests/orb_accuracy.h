// Accuracy of the extended-ephemeris records against the IGS final orbits: each record the
// engine would get is read back as the engine reads it and evaluated over its validity,
// the errors binned by hours after a reference time (the last broadcast ephemeris).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_pass.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "tools/testsupport/sp3_orbit.h"

namespace orbtest {

inline double Percentile(std::vector<double> v, double q) {
  if (v.empty()) {
    return NAN;
  }
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
  return v[i];
}

// Two days of precise orbits (the second from 5 * 86400 s of the week on) and the satellites
// whose broadcast orbit is the precise orbit's satellite.
struct PreciseOrbits {
  Sp3File day1, day2;
  int week = 1590;
  bool usable[33] = {};

  bool Read(const std::string& sp3_day1, const std::string& sp3_day2, const std::string& nav) {
    std::string error;
    RinexNavFile broadcast;
    if (!Sp3_Read(sp3_day1, &day1, &error) || !Sp3_Read(sp3_day2, &day2, &error) ||
        !Rinex_Read_Nav(nav, &broadcast, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    for (const RinexNavEph& e : broadcast.eph) {
      double pos[3], clock = 0.0, truth[3];
      Rinex_Sv_Position(e, static_cast<int>(e.week), e.toe, pos, &clock);
      if (e.prn >= 1 && e.prn <= 32 && e.health == 0 && Position(e.prn, e.toe, truth) &&
          std::hypot(pos[0] - truth[0], pos[1] - truth[1], pos[2] - truth[2]) < 100.0) {
        usable[e.prn] = true;
      }
    }
    return true;
  }
  bool Position(int prn, double sow, double pos[3]) const {
    return Sp3_Interpolate_Pos(sow < 5 * 86400.0 ? day1 : day2, 'G', prn, week, sow, pos);
  }
};

// 3-D errors in the bins 0-6, 6-12, 12-24 and 24-36 h after the reference time.
struct Accuracy {
  std::vector<double> d3[4];
  double worst = 0.0;
  int worst_sv = 0;
  double worst_hours = 0.0;
};

// Adds one error to its bin (hours after the reference; none from 36 h on).
inline void AddError(Accuracy* acc, int prn, double hours, double d3) {
  if (hours < 0.0 || hours >= 36.0) {
    return;
  }
  acc->d3[hours < 6 ? 0 : hours < 12 ? 1 : hours < 24 ? 2 : 3].push_back(d3);
  if (d3 > acc->worst) {
    acc->worst = d3;
    acc->worst_sv = prn;
    acc->worst_hours = hours;
  }
}

// Asks the module for every usable satellite's record every 15 minutes over 60 hours from
// `from_sow` and evaluates each at the given seconds after its toe. The bins count hours
// after `from_sow`, or after each satellite's own newest archived ephemeris when
// `newest_sow` is given (index = satellite). `at_toe`, when given, gets the errors at
// offset 0 alone, from the same records.
inline Accuracy MeasureRecords(OrbContext& ctx, const PreciseOrbits& precise, int week, double from_sow,
                               std::initializer_list<double> offsets, const double* newest_sow = nullptr,
                               Accuracy* at_toe = nullptr) {
  Accuracy acc;
  for (int prn = 1; prn <= 32; ++prn) {
    if (!precise.usable[prn]) {
      continue;
    }
    const double reference = newest_sow != nullptr ? newest_sow[prn] : from_sow;
    for (double h = 0.0; h < 60.0; h += 0.25) {
      uint8_t record[48];
      if (!Orb_Get_Ext_Eph(ctx, prn, week, static_cast<int>(from_sow + h * 3600.0), record)) {
        continue;
      }
      RinexNavEph eph;
      if (!RecordToEphemeris(record, week, &eph)) {
        ADD_FAILURE() << "record of PRN " << prn << " fails its check";
        continue;
      }
      for (double dt : offsets) {
        const double sow = eph.toe + dt;
        double pos[3], clock = 0.0, truth[3];
        Rinex_Sv_Position(eph, week, sow, pos, &clock);
        if (!precise.Position(prn, sow, truth)) {
          continue;
        }
        const double d3 = std::hypot(pos[0] - truth[0], pos[1] - truth[1], pos[2] - truth[2]);
        const double hours = (sow - reference) / 3600.0;
        AddError(&acc, prn, hours, d3);
        if (at_toe != nullptr && dt == 0.0) {
          AddError(at_toe, prn, hours, d3);
        }
      }
    }
  }
  return acc;
}

inline void PrintAccuracy(const char* what, const Accuracy& acc) {
  std::printf(
      "%s: 3-D median / 95%% (m) over 0-6 h %.1f / %.1f, 6-12 h %.1f / %.1f, 12-24 h %.1f / %.1f, "
      "24-36 h %.1f / %.1f; largest %.1f m (PRN %d, %.1f h)\n",
      what, Percentile(acc.d3[0], 0.5), Percentile(acc.d3[0], 0.95), Percentile(acc.d3[1], 0.5),
      Percentile(acc.d3[1], 0.95), Percentile(acc.d3[2], 0.5), Percentile(acc.d3[2], 0.95), Percentile(acc.d3[3], 0.5),
      Percentile(acc.d3[3], 0.95), acc.worst, acc.worst_sv, acc.worst_hours);
}

}  // namespace orbtest
