#include "tools/orbgen/orbgen_day_table.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "engine/orb/orb_ephemeris.h"
#include "engine/orb/orb_force_state.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_layout.h"

namespace orbgen {

namespace {

namespace e = orb::eph;

// Astronomical unit (IAU 2012, km) that turns liberfa's positions into kilometres, and
// Earth/Moon mass ratio (DE405).
constexpr double kAuKm = 149597870.7;
// The header's unit: the reader turns kilometres into its AU with it and the module
// multiplies back with 149597870000 m, so the positions come out in true metres.
constexpr double kHeaderAuKm = 149597870.0;
constexpr double kEarthMoonRatio = 81.30056;

struct ItemPlan {
  int32_t count;          // coefficients per component
  int32_t sub_intervals;  // per record
};

// Items 0-10; Pluto (8) is not carried, nutations (11) neither.
constexpr ItemPlan kPlan[e::kItems] = {
    {12, 4}, {12, 1}, {15, 2}, {10, 1}, {9, 1}, {8, 1}, {8, 1}, {6, 1}, {0, 0}, {12, 8}, {15, 1}, {0, 0},
};

// The frame bias takes BCRS/GCRS directions to the mean equator and equinox of J2000.
void ToJ2000(double au[3], double km[3]) {
  double rb[3][3];
  double rp[3][3];
  double rbp[3][3];
  eraBp00(ERFA_DJ00, 0.0, rb, rp, rbp);
  double v[3];
  eraRxp(rb, au, v);
  for (int k = 0; k < 3; ++k) {
    km[k] = v[k] * kAuKm;
  }
}

}  // namespace

bool SourcePosition(int item, double jd, double km[3]) {
  const double d1 = std::floor(jd);
  const double d2 = jd - d1;
  double pvh[2][3];
  double pvb[2][3];
  eraEpv00(d1, d2, pvh, pvb);
  double moon[2][3];
  eraMoon98(d1, d2, moon);
  double au[3];
  if (item == e::kMoonItem) {
    for (int k = 0; k < 3; ++k) {
      au[k] = moon[0][k];
    }
    ToJ2000(au, km);
    return true;
  }
  // The Sun's barycentric position: the Earth's barycentric less its heliocentric.
  double sun[3];
  for (int k = 0; k < 3; ++k) {
    sun[k] = pvb[0][k] - pvh[0][k];
  }
  if (item == e::kSunItem) {
    ToJ2000(sun, km);
    return true;
  }
  if (item == 2) {
    double gm[3];
    for (int k = 0; k < 3; ++k) {
      au[k] = moon[0][k];
    }
    ToJ2000(au, gm);
    double earth[3];
    ToJ2000(pvb[0], earth);
    for (int k = 0; k < 3; ++k) {
      km[k] = earth[k] + gm[k] / (1.0 + kEarthMoonRatio);
    }
    return true;
  }
  if (item < 0 || item > 7) {
    return false;
  }
  // Planets: heliocentric, already on the mean equator and equinox of J2000.
  double pv[2][3];
  eraPlan94(d1, d2, item + 1, pv);
  double sun_km[3];
  ToJ2000(sun, sun_km);
  for (int k = 0; k < 3; ++k) {
    km[k] = pv[0][k] * kAuKm + sun_km[k];
  }
  return true;
}

void AppendDayTable(double first_jd, int32_t records, std::vector<uint8_t>* out) {
  const size_t base = out->size();
  out->resize(base + orb::model::kDayTableHeaderSize + static_cast<size_t>(records) * orb::model::kDayRecordSize, 0);
  uint8_t* h = out->data() + base;
  orb::PutF64(h + e::kFirstJd, first_jd);
  orb::PutF64(h + e::kLastJd, first_jd + records * kDayRecordDays);
  orb::PutF64(h + e::kDaysPerRecord, kDayRecordDays);
  orb::PutF64(h + e::kAuKm, kHeaderAuKm);
  orb::PutF64(h + e::kEarthMoonRatio, kEarthMoonRatio);
  orb::PutI32(h + e::kFirstRecord, 0);
  int32_t start[e::kItems] = {};
  int32_t next = 3;  // doubles 1 and 2 hold the record's dates
  for (int item = 0; item < e::kItems; ++item) {
    if (kPlan[item].count == 0) {
      continue;
    }
    start[item] = next;
    next += kPlan[item].count * 3 * kPlan[item].sub_intervals;
  }
  for (int item = 0; item < e::kItems; ++item) {
    orb::PutI32(h + e::kItemStart + 4 * item, start[item]);
    orb::PutI32(h + e::kItemCount + 4 * item, kPlan[item].count);
    orb::PutI32(h + e::kItemSubIntervals + 4 * item, kPlan[item].sub_intervals);
  }
  uint8_t* records_start = h + orb::model::kDayTableHeaderSize;
  for (int32_t r = 0; r < records; ++r) {
    uint8_t* rec = records_start + static_cast<size_t>(r) * orb::model::kDayRecordSize;
    const double t0 = first_jd + r * kDayRecordDays;
    orb::PutF64(rec, t0);
    orb::PutF64(rec + 8, t0 + kDayRecordDays);
    for (int item = 0; item < e::kItems; ++item) {
      const ItemPlan& plan = kPlan[item];
      if (plan.count == 0) {
        continue;
      }
      const int n = plan.count;
      const double span = kDayRecordDays / plan.sub_intervals;
      for (int s = 0; s < plan.sub_intervals; ++s) {
        // Interpolation at the Chebyshev nodes of the sub-interval.
        double values[3][orb::kChebyshevMaxCoefficients] = {};
        double nodes[orb::kChebyshevMaxCoefficients] = {};
        for (int k = 0; k < n; ++k) {
          nodes[k] = std::cos(ERFA_DPI * (k + 0.5) / n);
          const double jd = t0 + s * span + (nodes[k] + 1.0) / 2.0 * span;
          double km[3];
          SourcePosition(item, jd, km);
          for (int c = 0; c < 3; ++c) {
            values[c][k] = km[c];
          }
        }
        for (int c = 0; c < 3; ++c) {
          for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) {
              sum += values[c][k] * std::cos(j * ERFA_DPI * (k + 0.5) / n);
            }
            const double coefficient = (j == 0 ? 1.0 : 2.0) * sum / n;
            const int index = start[item] - 1 + (c + s * 3) * n + j;
            orb::PutF64(rec + 8 * index, coefficient);
          }
        }
      }
    }
  }
}

}  // namespace orbgen
