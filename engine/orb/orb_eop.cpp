/*
 * Supplies polar motion, UT1-UTC and GPS-UTC for an epoch. Epochs at or after the newest table row
 * use the prediction formula when the model has one; others are interpolated linearly between two
 * rows. Zonal tides are taken out of UT1 before interpolation and restored at the epoch itself,
 * and ocean tides are added on both paths.
 */
#include "engine/orb/orb_eop.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_tides_eop.h"

namespace {

constexpr int kStatusBeforeTable = 39;
constexpr int kStatusAfterTable = 40;
constexpr double kMsToDays = 1.1574074074074074e-08;
constexpr double kArcsecToRadEop = 4.848136816903219e-06;
// The Bulletin A prediction formulae use pi to this many digits.
constexpr double kPredictionPi = 3.14159265;

// Accepts nodes in rising or falling order. Equal nodes never match, which keeps the interpolators
// from dividing by zero.
bool Between(double t0, double t1, double t) {
  return (t0 < t1 && t0 <= t && t <= t1) || (t0 > t1 && t1 <= t && t <= t0);
}

}  // namespace

void InterpolateLinear(double t0, double t1, double y0, double y1, double t, double* out) {
  if (Between(t0, t1, t)) {
    *out = y0 + (t - t0) / (t1 - t0) * (y1 - y0);
  }
}

void InterpolateLinearMatrix(double t0, double t1, const double* m0, const double* m1, double t, double* out) {
  if (Between(t0, t1, t)) {
    for (int i = 0; i < 9; ++i) {
      out[i] = m0[i] + (t - t0) / (t1 - t0) * (m1[i] - m0[i]);
    }
  }
}

// On every return of 0 the bracket keeps its previous contents. An empty table returns 0 without
// setting a status.
int EopTableBracket(OrbContext& ctx, double mjd, const OrbEopTable& table, OrbEopBracket* bracket) {
  const int count = table.count;
  if (count < 1) {
    return 0;
  }
  const auto& epoch = table.column[kEopEpoch];
  if (mjd < epoch[0]) {
    ctx.status = kStatusBeforeTable;
    return 0;
  }
  if (mjd > epoch[count - 1]) {
    ctx.status = kStatusAfterTable;
    return 0;
  }
  int row = -1;
  for (int i = 0; i + 1 < count; ++i) {
    // Intervals are half open, so an epoch exactly on a row uses that row as the earlier node; the
    // last row has no successor and is handled after the loop.
    if (epoch[i] <= mjd && mjd < epoch[i + 1]) {
      row = i;
      break;
    }
  }
  if (row < 0 && count >= 2 && mjd == epoch[count - 1]) {
    row = count - 2;
  }
  if (row < 0) {
    return 0;
  }
  bracket->t0 = epoch[row];
  bracket->t1 = epoch[row + 1];
  for (int c = 0; c < 6; ++c) {
    bracket->v0[c] = table.column[c + 1][row];
    bracket->v1[c] = table.column[c + 1][row + 1];
  }
  // Bracket values omit the epoch column, so their index is one below the table column's.
  const int ut1 = kEopUt1Utc - 1;
  const int gps = kEopGpsUtc - 1;
  // GPS-UTC changes by whole seconds; the difference of two day fractions is rounded to
  // them, or a leap second would escape the test by one unit in the last place.
  const double step = std::round((bracket->v1[gps] - bracket->v0[gps]) * orb::kSecondsPerDay);
  // A leap second raises both GPS-UTC and UT1-UTC by one second. With 17 s and 18 s in the rows,
  // the later copies drop by 1 s, so the leap is not spread over the interval; it appears once the
  // later row becomes the earlier node.
  if (step != 0.0 && std::fabs(step) <= 1.0) {
    bracket->v1[gps] -= step / orb::kSecondsPerDay;
    bracket->v1[ut1] -= step / orb::kSecondsPerDay;
  }
  return 1;
}

OrbEopValues EopPredict(OrbContext& ctx, double mjd, const OrbEopPrediction& p) {
  const double two_pi = 2.0 * kPredictionPi;
  // Polar motion is modelled as a constant plus one annual and one 435-day oscillation, in
  // arcseconds until the final scaling.
  const double alpha = two_pi * (mjd - p.polar_ref_mjd) / 365.25;
  const double beta = two_pi * (mjd - p.polar_ref_mjd) / 435.0;
  double xp = p.xp[0] + p.xp[1] * std::cos(alpha) + p.xp[2] * std::sin(alpha) + p.xp[3] * std::cos(beta) +
              p.xp[4] * std::sin(beta);
  double yp = p.yp[0] + p.yp[1] * std::cos(alpha) + p.yp[2] * std::sin(alpha) + p.yp[3] * std::cos(beta) +
              p.yp[4] * std::sin(beta);
  // Fractional year for the seasonal UT2-UT1 terms, equal to 2000.0 at JD 2451544.53.
  const double b = 2000.0 + (mjd + orb::kJdMinusMjd - 2451544.53) / 365.2422;
  const double ut2_ut1 = 0.022 * std::sin(two_pi * b) - 0.012 * std::cos(two_pi * b) -
                         0.006 * std::sin(2.0 * two_pi * b) + 0.007 * std::cos(2.0 * two_pi * b);
  double ut1 = p.ut1_utc_ref + p.ut1_utc_rate * (mjd - p.ut1_ref_mjd) - ut2_ut1;
  double ocean[3] = {0.0, 0.0, 0.0};
  OceanTideEop(ctx, mjd, ctx.model.ocean_tide, ocean);
  OrbEopValues v;
  v.xp = (xp + ocean[0]) * kArcsecToRadEop;
  v.yp = (yp + ocean[1]) * kArcsecToRadEop;
  ut1 += ocean[2];
  // ut1 and the ocean term are in seconds, but the zonal tide is in milliseconds and has its own
  // factor to days.
  v.ut1_utc = ut1 / orb::kSecondsPerDay + ZonalTideUt1(mjd) * kMsToDays;
  v.gps_utc = p.gps_utc / orb::kSecondsPerDay;
  return v;
}

OrbEopValues EopCorrections(OrbContext& ctx, double mjd) {
  OrbLockGuard lock(ctx.locks, kOrbLockEop);
  const OrbModel& model = ctx.model;
  const bool table_present = Orb_Header_Eop_Offset(model.header) != 0;
  const bool prediction_present = Orb_Header_Eop_Prediction_Offset(model.header) != 0;
  // Without a table this stays 0, so any non-negative epoch goes to the prediction when there is
  // one.
  double latest = 0.0;
  if (table_present) {
    for (double epoch : model.eop.column[kEopEpoch]) {
      latest = std::fmax(latest, epoch);
    }
  }
  if (mjd >= latest && prediction_present) {
    return EopPredict(ctx, mjd, model.eop_prediction);
  }
  // If no rows enclose the epoch, the default nodes 200000 and 0 remain; as falling nodes are
  // accepted, polar motion and GPS-UTC then start from zero for MJDs in that range.
  OrbEopBracket bracket;
  if (table_present) {
    EopTableBracket(ctx, mjd, model.eop, &bracket);
  }
  const int ut1 = kEopUt1Utc - 1;
  // The tidal part of UT1 varies too quickly for a straight line between rows, so only the
  // smoother remainder is interpolated; the tide is added back below for mjd itself.
  bracket.v0[ut1] -= ZonalTideUt1(bracket.t0) * kMsToDays;
  bracket.v1[ut1] -= ZonalTideUt1(bracket.t1) * kMsToDays;
  OrbEopValues v;
  InterpolateLinear(bracket.t0, bracket.t1, bracket.v0[kEopXp - 1], bracket.v1[kEopXp - 1], mjd, &v.xp);
  InterpolateLinear(bracket.t0, bracket.t1, bracket.v0[kEopYp - 1], bracket.v1[kEopYp - 1], mjd, &v.yp);
  InterpolateLinear(bracket.t0, bracket.t1, bracket.v0[ut1], bracket.v1[ut1], mjd, &v.ut1_utc);
  InterpolateLinear(bracket.t0, bracket.t1, bracket.v0[kEopGpsUtc - 1], bracket.v1[kEopGpsUtc - 1], mjd, &v.gps_utc);
  double ocean[3] = {0.0, 0.0, 0.0};
  OceanTideEop(ctx, mjd, model.ocean_tide, ocean);
  v.xp += ocean[0] * kArcsecToRadEop;
  v.yp += ocean[1] * kArcsecToRadEop;
  v.ut1_utc += ocean[2] / orb::kSecondsPerDay;
  v.ut1_utc += ZonalTideUt1(mjd) * kMsToDays;
  return v;
}
