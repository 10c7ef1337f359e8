/*
 * Feeds aiding values into the filter as scalar measurements, one row at a time, on the working
 * factors and the state correction. Each aid entry point checks that the aid is usable, builds its
 * row and innovation, runs the gated update and lets a common step record acceptance or rejection
 * in the aid. Pinning a state takes the same update path but keeps no record.
 */
#include "engine/solution/kf_aid_update.h"

#include <cmath>

#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"

namespace {

// One gated scalar update of the working factors. Returns the innovation variance
// (negative on rejection).
float Update(KfState* kf, int n, const float* h, float z, float r, float gate) {
  // The innovation travels as element n, right behind the n coefficients, so the row needs one
  // more place than there are states.
  float row[KF_NUM_STATES + 1] = {};
  for (int i = 0; i < n; ++i) row[i] = h[i];
  row[n] = z;
  float f[KF_NUM_STATES + 1], b[KF_NUM_STATES + 1], alpha = 0.0f;
  Kf_Update_Scalar(kf->ud_work.v, kf->dx, &kf->innov, n, r, row, f, b, &alpha, gate);
  return alpha;
}

// Statistic and flags after one update of a scalar aid.
int Settle(KfAidMeas* aid, float alpha, float r, float innov, int16_t* rejections) {
  // A negative alpha marks a rejection. The aid is switched off as well, so later calls skip it
  // until it is enabled again; the counter is optional and stops at INT16_MAX instead of wrapping.
  if (alpha < 0.0f) {
    aid->enabled = 0;
    aid->rejected = 1;
    aid->statistic += alpha;
    if (rejections && *rejections < INT16_MAX) ++*rejections;
    return 0;
  }
  // R times the squared innovation normalised by its variance, times that variance.
  const double nu = alpha > 0.0f ? static_cast<double>(innov) / alpha : 0.0;
  // Equals r * innov^2 / alpha: with r = 4, innov = 8 and alpha = 16, nu is 0.5 and the statistic
  // 16.
  aid->statistic = static_cast<float>(static_cast<double>(r) * nu * nu * alpha);
  return 1;
}

// All states the row touches must lie inside the n active ones, since the callers index h without
// a further check.
bool Usable(const KfAidMeas* aid, int first, int width, int n) {
  return aid->enabled && aid->validity >= 1 && first >= 0 && first + width <= n && n <= KF_NUM_STATES;
}

}  // namespace

int Kf_Update_State_Aid(int state, double filter_value, int n, KfAidMeas* aid, KfState* kf, int16_t* rejections) {
  if (!Usable(aid, state, 1, n)) return 0;
  float h[KF_NUM_STATES] = {};
  h[state] = 1.0f;
  const float z = static_cast<float>(filter_value - aid->value);
  aid->innovation = z;
  const float alpha = Update(kf, n, h, z, aid->variance, aid->gate);
  return Settle(aid, alpha, aid->variance, kf->innov, rejections);
}

int Kf_Update_Aid_Scaled(int first_state, double filter_value, const float rotation[3][3], int n, KfAidMeas* aid,
                         KfState* kf, int16_t* rejections) {
  if (!Usable(aid, first_state, 3, n)) return 0;
  float h[KF_NUM_STATES] = {};
  for (int i = 0; i < 3; ++i) h[first_state + i] = -rotation[2][i];
  const float z = static_cast<float>(filter_value - aid->value);
  aid->innovation = z;
  const float alpha = Update(kf, n, h, z, aid->variance, aid->gate);
  return Settle(aid, alpha, aid->variance, kf->innov, rejections);
}

int Kf_Update_Angle_Aid(int first_state, const double llh[3], const float rotation[3][3], int n, KfHorizAid* aid,
                        KfState* kf, int16_t* rejections) {
  KfAidMeas* base = &aid->base;
  if (!Usable(base, first_state, 3, n)) return 0;
  const GeoRadii rad = Geo_Calc_Radii(llh[0]);
  const double dn = (llh[0] - base->value) * rad.meridian;
  // The wrap keeps the offset short across the 180 degree meridian: 179.9 against -179.9 degrees
  // gives -0.2, not 359.8.
  const double de = Math_Wrap_Pi(llh[1] - aid->lon) * rad.parallel;
  aid->north_off = static_cast<float>(dn);
  aid->east_off = static_cast<float>(de);
  // Angles 0 and 1.57 (along north, along east) without trigonometry.
  double sa, ca;
  if (aid->angle == 0.0f) {
    sa = 0.0;
    ca = 1.0;
  } else if (aid->angle == 1.57f) {
    sa = 1.0;
    ca = 0.0;
  } else {
    sa = std::sin(aid->angle);
    ca = std::cos(aid->angle);
  }
  // At angle 0 the rows point north and east; at 1.57 they point east and south. The same weights
  // form both h and z, which keeps their signs consistent.
  const double coef[2][2] = {{sa, ca}, {ca, -sa}};  // (east, north) weights of each row
  const float var[2] = {aid->along_var, aid->cross_var};
  for (int k = 0; k < 2; ++k) {
    float h[KF_NUM_STATES] = {};
    for (int i = 0; i < 3; ++i)
      h[first_state + i] = static_cast<float>(coef[k][0] * rotation[1][i] + coef[k][1] * rotation[0][i]);
    const float z = static_cast<float>(coef[k][0] * de + coef[k][1] * dn);
    if (k == 0) base->innovation = z;
    const float alpha = Update(kf, n, h, z, var[k], aid->gate);
    // A rejected along-track row skips the cross-track one. If only the second row is rejected,
    // the first stays applied to the working factors although the result is 0.
    if (!Settle(base, alpha, var[k], kf->innov, rejections)) return 0;
  }
  return 1;
}

// An out-of-range state is ignored silently, and the update's result is dropped, so the caller
// gets no sign of either.
void Kf_Update_State_Fixed(int state, double value, int n, double target, float r, KfState* kf) {
  if (state < 0 || state >= n || n > KF_NUM_STATES) return;
  float h[KF_NUM_STATES] = {};
  h[state] = 1.0f;
  Update(kf, n, h, static_cast<float>(value - target), r, 1.0e20f);
}
