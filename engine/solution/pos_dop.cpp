/*
 * Runs two 4x4 covariances (north, east, up, clock) through the epoch's satellites, one scalar
 * measurement at a time, so no matrix is inverted. One starts loose and takes unit variances,
 * which leaves pure geometry for the DOP values. The other starts from the aids' aged variances
 * and takes the real range variances, which gives the a-priori terms. Elevations, azimuths, usable
 * flags and aids must be in place before the call.
 */
#include "engine/solution/pos_dop.h"

#include <cmath>

#include "engine/base/engine_constants.h"

namespace {

constexpr double kNoApriori = 1.99960002e14;  // twice 9999000^2

// P := P - P g g' P / (g' P g + r) on a 4x4 matrix.
template <typename T>
void SeqUpdate(T p[4][4], const double g[4], double r) {
  double pg[4];
  for (int i = 0; i < 4; ++i) {
    pg[i] = 0.0;
    for (int j = 0; j < 4; ++j) pg[i] += static_cast<double>(p[i][j]) * g[j];
  }
  double s = r;
  for (int i = 0; i < 4; ++i) s += g[i] * pg[i];
  // A zero, negative or NaN innovation variance skips the measurement and leaves P as it was.
  if (!(s > 0.0)) return;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) p[i][j] = static_cast<T>(p[i][j] - pg[i] * pg[j] / s);
}

float Dop(double v) {
  // Rounding can leave a variance at or below zero, which gives 0 instead of a NaN. With no range
  // at all, sqrt(20000) is about 141 and comes out as 99.99.
  if (!(v > 0.0)) return 0.0f;
  const double d = std::sqrt(v);
  return d > 99.99 ? 99.99f : static_cast<float>(d);
}

double AprioriTerm(uint8_t flag, uint32_t tick, float var, uint32_t now) {
  if (!flag) return kNoApriori;
  // The signed difference survives a wrap of the millisecond tick, and a tick ahead of now counts
  // as age 0. The variance grows by 1 per second: 4.0 set 3000 ms ago gives 7.0.
  const double age = static_cast<int32_t>(now - tick) * 0.001;
  return (age > 0.0 ? age : 0.0) + var;
}

}  // namespace

void Pos_Calc_Dop(PosState* st, PosEpochWork* w) {
  // Kept in double: the unit-variance updates cancel most of the 20000 start value.
  double g[4][4] = {};
  double a[4][4] = {};
  for (int i = 0; i < 4; ++i) g[i][i] = 20000.0;
  PosAidBlock& ab = st->aid;
  const double horiz = AprioriTerm(ab.horiz_apriori_flag, ab.horiz_apriori_tick, ab.horiz_apriori_var, w->tick);
  a[0][0] = a[1][1] = horiz;
  a[2][2] = AprioriTerm(ab.vert_apriori_flag, ab.vert_apriori_tick, ab.vert_apriori_var, w->tick);
  if (st->height_mode == 1) a[2][2] = w->aids.hold_height.variance;
  a[3][3] = AprioriTerm(ab.clk_apriori_flag, ab.clk_apriori_tick, ab.clk_apriori_var, w->tick);

  double var_sum = 0.0;
  int var_count = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const bool in_range = w->pr_set.usable[ch] != 0;
    // A channel with only a range rate or delta range still tightens the a-priori matrix, but not
    // the DOP matrix, which takes ranges alone.
    if (!in_range && !w->rr_set.usable[ch] && !w->dr_set.usable[ch]) continue;
    const ElAzAngle& el = st->elev[ch];
    const ElAzAngle& az = st->azim[ch];
    const double h[4] = {static_cast<double>(el.cosine) * az.cosine, static_cast<double>(el.cosine) * az.sine, el.sine,
                         1.0};
    double r = (w->diff.pr_flag[ch] == 1) ? w->diff.pr_var[ch] : ab.pr_table_var[ch];
    // The negated test also catches NaN, so the update divides by a positive variance.
    if (!(r >= 1e-4)) r = 1e-4;
    SeqUpdate(a, h, r);
    if (in_range) SeqUpdate(g, h, 1.0);
    if (r < 800000.0) {
      var_sum += r;
      ++var_count;
    }
  }
  // A height or vertical velocity aid counts as one more unit measurement, straight up, so the DOP
  // values reflect its support.
  if ((w->aids.hold_height.enabled) || (w->aids.vert_vel.enabled)) {
    const double up[4] = {0.0, 0.0, 1.0, 0.0};
    SeqUpdate(g, up, 1.0);
  }

  const double g00 = g[0][0], g11 = g[1][1], g22 = g[2][2], g33 = g[3][3];
  w->dop[0] = Dop(g00);
  w->dop[1] = Dop(g11);
  w->dop[2] = Dop(g00 + g11);
  w->dop[3] = Dop(g22);
  w->dop[4] = Dop(g00 + g11 + g22);
  w->dop[5] = Dop(g33);
  w->dop[6] = Dop(g00 + g11 + g22 + g33);

  ab.mean_chan_var = var_count ? static_cast<float>(var_sum / var_count) : 0.0f;
  ab.apriori_clk = static_cast<float>(std::fmin(8.0 * a[3][3], 10000.0));
  ab.apriori_up = static_cast<float>(std::fmin(8.0 * a[2][2], 10000.0));
  ab.apriori_north = static_cast<float>(2.0 * a[0][0]);
  ab.apriori_east = static_cast<float>(2.0 * a[1][1]);
  ab.apriori_ne = static_cast<float>(2.0 * a[0][1]);
  // One horizontal term over the limit replaces both and clears their covariance, since the old
  // cross term would not fit the new variances.
  if (ab.apriori_north > 2500.0f || ab.apriori_east > 2500.0f) {
    ab.apriori_north = ab.apriori_east = 2500.0f;
    ab.apriori_ne = 0.0f;
  }
}
