/*
 * Evaluates an arc's polynomials and turns a position and velocity into Kepler elements. Both
 * functions hold their own lock from the context for the whole call. They report bad input through
 * the context's status, which they write only on failure, so a caller must clear it beforehand to
 * tell a new failure from an old one.
 */
#include "engine/orb/orb_arc_eval.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"

namespace {

constexpr int kStatusBadElements = 1;
constexpr int kStatusDegree = 34;
constexpr int kMaxDegree = 11;
constexpr int kRow = 12;
constexpr double kPowerCutoff = 1e-30;

}  // namespace

void Orb_Eval_Poly(OrbContext& ctx, int order, int degree, int axes, double interval, double t, const double* c,
                   double* out) {
  OrbLockGuard lock(ctx.locks, kOrbLockPolyEval);
  if (degree > kMaxDegree || degree < 0 || axes < 1 || axes > 3) {
    ctx.status = kStatusDegree;
    return;
  }
  // Polynomials run in the fraction of the interval. A zero interval yields the constant terms,
  // and rates of zero.
  const double x = interval != 0.0 ? t / interval : 0.0;
  double power[kMaxDegree + 1];
  power[0] = 1.0;
  bool vanished = false;
  for (int k = 1; k <= degree; ++k) {
    power[k] = vanished ? 0.0 : power[k - 1] * x;
    // From the first tiny power on, all higher ones are zero. For x = 1e-8 the limit is 1e-38, so
    // x^4 = 1e-32 stays and x^5 = 1e-40 is dropped.
    if (std::fabs(power[k]) < kPowerCutoff * std::fabs(x)) {
      vanished = true;
      power[k] = 0.0;
    }
  }
  for (int d = 0; d < axes; ++d) {
    double sum = 0.0;
    for (int k = 0; k <= degree; ++k) {
      sum += c[d * kRow + k] * power[k];
    }
    out[d] = sum;
  }
  if (order == 1 && degree >= 1) {
    for (int d = 0; d < axes; ++d) {
      double sum = 0.0;
      for (int k = 1; k <= degree; ++k) {
        // This is the slope in the fraction x; dividing by the interval below turns it into a rate
        // in t. The rates follow the values, so out needs 2 * axes places.
        sum += k * c[d * kRow + k] * power[k - 1];
      }
      out[axes + d] = interval != 0.0 ? sum / interval : 0.0;
    }
  }
}

void Orb_Elements_From_State(OrbContext& ctx, double t0, const double r[3], const double v[3], double* a, double* e,
                             double* i, double* node, double* perigee, double* tau, double* mean_anomaly) {
  OrbLockGuard lock(ctx.locks, kOrbLockElements);
  const double gm = orb::kGm;
  const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]};
  const double h2 = h[0] * h[0] + h[1] * h[1] + h[2] * h[2];
  const double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  *node = std::atan2(h[0], -h[1]);
  *i = std::atan2(std::sqrt(h[0] * h[0] + h[1] * h[1]), h[2]);
  const double p = h2 / gm;
  const double rv = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
  // These are e cos(nu) and e sin(nu), from the orbit equation and the radial speed. On a circular
  // orbit p equals rn and rv is 0, so both vanish.
  const double ecos = rn > 0.0 ? p / rn - 1.0 : 0.0;
  const double esin = rn > 0.0 ? std::sqrt(p / gm) * rv / rn : 0.0;
  const double ecc = std::sqrt(ecos * ecos + esin * esin);
  *e = ecc;
  // The negated comparisons also catch NaN. On this return e, i and node are already written, the
  // other elements not.
  if (!(ecc < 1.0) || !(rn > 0.0) || !(h2 > 0.0)) {
    ctx.status = kStatusBadElements;
    return;
  }
  const double nu = std::atan2(esin, ecos);
  const double co = std::cos(*node), so = std::sin(*node);
  const double u = std::atan2((r[1] * co - r[0] * so) * std::cos(*i) + r[2] * std::sin(*i), r[0] * co + r[1] * so);
  *perigee = u - nu;
  // nu lies within -pi to pi, so the mean anomaly does too, and tau is the perigee passage within
  // half a period of t0.
  const double ecc_anomaly = 2.0 * std::atan(std::sqrt((1.0 - ecc) / (1.0 + ecc)) * std::tan(nu / 2.0));
  const double m = ecc_anomaly - ecc * std::sin(ecc_anomaly);
  *mean_anomaly = m;
  *a = p / (1.0 - ecc * ecc);
  *tau = t0 - m / std::sqrt(gm / (*a * *a * *a));
}
