/*
 * Judges whether a filter solution agrees with the position aids and has a believable height.
 * Pos_Calc_Aid_Stats turns each offset from an aid into a squared, variance-normalised statistic,
 * and Pos_Height_Check_Passes compares those with the caller's limits, together with the rate
 * verdict and the height ranges of the mode. Nothing is kept here between epochs: the below-ground
 * counter belongs to the caller.
 */
#include "engine/solution/pos_height_check.h"

#include <cmath>
#include <initializer_list>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr double kEarthRadius = 6378137.0;
// Metres of height change allowed per second, indexed by dyn_mode. Modes up to 4 return before the
// lookup, and modes above 12 share the last entry.
constexpr float kVertLimit[13] = {0, 0, 3, 4, 4, 30, 40, 60, 80, 150, 200, 500, 1000};

}  // namespace

// Rotates the along and cross variances onto north and east and drops the covariance between the
// axes. At angle 0 north gets along_var and east gets cross_var.
void Pos_Get_Horiz_Aid_Var(const KfHorizAid& aid, float* var_north, float* var_east) {
  const double c = std::cos(aid.angle), s = std::sin(aid.angle);
  const double n = aid.along_var * c * c + aid.cross_var * s * s;
  const double e = aid.along_var * s * s + aid.cross_var * c * c;
  *var_north = static_cast<float>(std::fmax(n, 1.0));
  *var_east = static_cast<float>(std::fmax(e, 1.0));
}

PosAidStats Pos_Calc_Aid_Stats(const PosEpochWork* w) {
  PosAidStats s{};
  const KfHorizAid& hz = w->aids.horiz;
  const float hvar = std::fmax(hz.along_var, hz.cross_var);
  if (hz.base.enabled && hvar < 1e8f) {
    float vn, ve;
    Pos_Get_Horiz_Aid_Var(hz, &vn, &ve);
    const double dn = (w->sol.lat - hz.base.value) * kEarthRadius;
    // Latitude and longitude are in radians; the cosine shrinks the east offset as the meridians
    // converge.
    const double de = (w->sol.lon - hz.lon) * std::cos(w->sol.lat) * kEarthRadius;
    s.north = static_cast<float>(dn * dn / vn);
    s.east = static_cast<float>(de * de / ve);
  }
  const KfAidMeas& ht = w->aids.height;
  if (ht.enabled && ht.variance > 0.0f && ht.variance < 250000.0f) {
    const double dh = w->sol.hgt - ht.value;
    s.height = static_cast<float>(dh * dh / ht.variance);
  }
  // A non-finite statistic counts as the largest value.
  for (float* v : {&s.north, &s.east, &s.height})
    if (!std::isfinite(*v)) *v = 3.4e38f;
  return s;
}

int Pos_Height_Check_Passes(const PosHeightCheckIn& in) {
  const double g = in.g;
  const uint8_t S = in.settings_mode;
  const bool settled = in.first_fix && in.first_fix_age >= kFirstFixSettledMs;
  // A vertical variance above 100 (10 m standard deviation) counts as early however old the first
  // fix is.
  const bool early = !in.first_fix || in.first_fix_age < kFirstFixSettledMs || in.vert_var > 100.0f;
  if (S <= 4 && (g < -2000.0 || (g > 10000.0 && early))) return 0;
  // Only mode 5 is restricted by this term.
  const bool a =
      S != 5 || (g >= -2000.0 && (g <= 10000.0 || in.speed_3d >= 80.0f || (settled && in.vert_var <= 225.0f)));
  const bool b = !in.rate_suspect && (g <= 50000.0 || in.speed_3d < 80.0f);
  const bool c = S < 6 || (g >= -200.0 && g <= 50000.0);
  // A statistic that was not finite arrives as 3.4e38, so it fails an ordinary limit.
  const bool d = in.stats.north <= in.lim_horiz && in.stats.east <= in.lim_horiz && in.stats.height <= in.lim_height;
  return a && b && c && d ? 1 : 0;
}

int Pos_Is_Height_Rate_Suspect(const PosState* st, const PosEpochWork* w, int range_count) {
  if (st->ref_height_tick == 0 || st->dyn_mode <= 4 || range_count <= 3) return 0;
  const double secs = static_cast<double>(w->tick - st->ref_height_tick) * 0.001;
  // Mode 5 after 10 s allows 30 * 10 + 500 = 800 m.
  const double lim = kVertLimit[st->dyn_mode > 12 ? 12 : st->dyn_mode] * secs + 500.0;
  return std::fabs(w->sol.hgt - st->ref_height) > lim ? 1 : 0;
}

double Pos_Depth_Below_Ground(double g) { return g < kLowestGroundHeightM ? kLowestGroundHeightM - g : 0.0; }

int Pos_Count_Below_Geoid(double g, int good_chans, uint8_t* counter) {
  // Written so that a NaN height, whose depth comes out as 0, also resets the counter.
  if (!(Pos_Depth_Below_Ground(g) > 0.0) || good_chans >= 4) {
    *counter = 0;
    return 0;
  }
  // The first five epochs of a run return 1, later ones 0 until a reset. Stopping at 255 keeps the
  // counter from wrapping and starting the repair again.
  const uint8_t before = *counter;
  if (*counter < 255) ++*counter;
  return before < 5 ? 1 : 0;
}

int Pos_Count_Good_Eph_Chans(const PosState* st, const PosEpochWork* w) {
  int n = 0;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (w->pr_set.usable[ch] && st->model_source[ch] == 1 && std::fabs(w->pr_set.residual[ch]) < 70.0f) ++n;
  return n;
}
