/*
 * Supplies the arithmetic for bending an integrated arc and for finding events along it. One part
 * adds quadratic and cubic terms to the arc's polynomials so that the end point shifts while the
 * start stays put. Another fits a parabola through three equally spaced samples to time zero
 * crossings and extremes, and the shadow distance is a signed function whose sign change marks the
 * shadow's edge.
 */
#include <cmath>

#include "engine/orb/orb_arc_corrections.h"

void ArcEndCorrection(double* c, int k_stride, int column_stride, int count, const double* dp, const double* dq,
                      double dt) {
  for (int j = 0; j < count; ++j) {
    // At s = 1 the two terms sum to dp and their slope in s to dq * dt, a rate of dq in time. With
    // dp = 1 and dq = 0 this adds 3 s^2 - 2 s^3, which ends at 1 with slope 0.
    c[2 * k_stride + j * column_stride] += 3.0 * dp[j] - dq[j] * dt;
    c[3 * k_stride + j * column_stride] += dq[j] * dt - 2.0 * dp[j];
  }
}

void ArcEndCorrectionBoth(OrbIntegrationArc* arc, int nparam, const double dp[3], const double dq[3],
                          const double* dp_var, const double* dq_var) {
  ArcEndCorrection(arc->c.data(), 1, orb::integ::kRow, 3, dp, dq, arc->dt);
  ArcEndCorrection(arc->var.data(), 3 * nparam, 1, 3 * nparam, dp_var, dq_var, arc->dt);
}

void ParabolaEvents(int selector, double y_prev, double y_mid, double y_next, int* count, int codes[3], double times[3],
                    double* extremum) {
  const double eps = std::ldexp(1.0, -52);
  *count = 0;
  *extremum = 0.0;
  // The window is open at its lower end and closed at +1, so successive triples do not both claim
  // a crossing on their common sample.
  const double lo = selector == 1 ? -1.0 : 0.0;
  // Fits y = y_mid + b x + c x^2. Samples 3, -1, -1 give b = -2 and c = 2: a minimum of -1.5 at x
  // = 0.5, and with selector 1 a falling crossing at x = -0.366; the other root, 1.366, is
  // outside.
  const double b = (y_next - y_prev) / 2.0;
  const double c = ((y_next - 2.0 * y_mid) + y_prev) / 2.0;
  auto add = [&](double x, int code) {
    codes[*count] = code;
    times[*count] = x - 1.0;
    ++*count;
  };
  if (std::fabs(c) <= eps) {
    if (std::fabs(b) > eps) {
      const double x = -y_mid / b;
      if (lo < x && x <= 1.0) {
        add(x, (y_prev >= 0.0 && y_next <= 0.0) ? -1 : 1);
      }
    }
    return;
  }
  const double xv = -b / (2.0 * c);
  // The vertex belongs to the sample that is the extreme of the three: estimates from two
  // successive triples can fall on either side of a sample, and a window on the estimate
  // alone then misses the extremum (or counts it twice). Only the first triple of an arc
  // (both intervals searched) also takes a vertex before its middle sample.
  const bool middle_extreme = c > 0.0 ? (y_mid < y_prev && y_mid <= y_next) : (y_mid > y_prev && y_mid >= y_next);
  const bool vertex = middle_extreme || (selector == 1 && lo < xv && xv <= -0.5);
  if (vertex) {
    *extremum = (c * xv + b) * xv + y_mid;
  }
  bool has_u = false, has_w = false;
  double u = 0.0, w = 0.0;
  if (vertex || y_next * y_prev <= 0.0) {
    const double q = b * b - 4.0 * c * y_mid;
    if (q >= 0.0) {
      u = (-b - std::sqrt(q)) / (2.0 * c);
      w = (std::sqrt(q) - b) / (2.0 * c);
      has_u = lo < u && u <= 1.0;
      has_w = lo < w && w <= 1.0;
    }
  }
  // u is the falling root and w the rising one for either sign of c. Dividing by a negative c
  // swaps their order, so the branches differ to keep the events in time order.
  if (c > 0.0) {
    if (has_u) add(u, -1);
    if (vertex) add(xv, -2);
    if (has_w) add(w, 1);
  } else {
    if (has_w) add(w, 1);
    if (vertex) add(xv, 2);
    if (has_u) add(u, -1);
  }
}

void CylinderShadowDistance(const double position[3], const double sun[4], int* flag, double* g3) {
  constexpr double kPolarStretch = 1.0033528131778968;
  constexpr double kRadius = 6378136.0;
  // Stretching the polar axis of both vectors lets the flattened Earth be treated as a sphere of
  // kRadius.
  const double r[3] = {position[0], position[1], position[2] * kPolarStretch};
  const double s[3] = {sun[0], sun[1], sun[2] * kPolarStretch};
  const double rn2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  const double sn = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  const double p = sn > 0.0 ? (r[0] * s[0] + r[1] * s[1] + r[2] * s[2]) / sn : 0.0;
  const double d = std::sqrt(std::fmax(0.0, rn2 - p * p));
  // A negative p means the side away from the Sun, where the distance from the shadow axis counts.
  // At p = 0 that distance equals the distance from the centre, so g3 has no jump between the
  // branches.
  if (p < 0.0) {
    *g3 = d - kRadius;
    *flag = *g3 < 0.0 ? 1 : 0;
  } else {
    *g3 = std::sqrt(rn2) - kRadius;
    *flag = 0;
  }
}
