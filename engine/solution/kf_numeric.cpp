/*
 * Supplies stateless numeric helpers: error ellipse and heading variance from covariance terms,
 * local earth radii and distances, angle wrapping and small float vector operations. Vector sums
 * and the matrix product are formed in double and rounded to float once at the end, which limits
 * the accumulated rounding error.
 */
#include "engine/solution/kf_numeric.h"

#include <cmath>
#include <numbers>

#include "engine/base/engine_constants.h"

namespace {}

KfEllipse Kf_Calc_Error_Ellipse(float s11, float s22, float s12) {
  KfEllipse e{};
  if (s11 == s22 && std::fabs(s12) <= 1e-4f * s11) {
    const float a = s11 > 0.0f ? std::sqrt(s11) : 0.0f;
    e.semi_major = e.semi_minor = a;
    e.orient_deg = 0.0f;
    return e;
  }
  // Half the atan2 angle is the direction of a principal axis. With s11 = s22 = 4 and s12 = -1 it
  // is -45 degrees, giving semi-axes sqrt(5) and sqrt(3) and a reported orientation of 135.
  const double th = 0.5 * std::atan2(2.0 * s12, static_cast<double>(s11) - s22);
  const double c = std::cos(th), s = std::sin(th);
  double l1 = s22 + (static_cast<double>(s11) - s22) * c * c + 2.0 * s12 * s * c;
  double l2 = s11 - (static_cast<double>(s11) - s22) * c * c - 2.0 * s12 * s * c;
  if (l1 < 0.0) l1 = 1e-6;
  if (l2 < 0.0) l2 = 1e-6;
  double deg = th * 57.29578;
  if (!(l1 > l2)) {
    const double t = l1;
    l1 = l2;
    l2 = t;
    deg += 90.0;
  }
  if (deg < 0.0) deg += 180.0;
  if (deg >= 180.0) deg -= 180.0;
  e.semi_major = static_cast<float>(std::sqrt(l1));
  e.semi_minor = static_cast<float>(std::sqrt(l2));
  e.orient_deg = static_cast<float>(deg);
  return e;
}

float Kf_Calc_Heading_Var(float a, float b, float va, float vb) {
  double a2 = static_cast<double>(a) * a, b2 = static_cast<double>(b) * b;
  // Near standstill, with both components under 0.01, the floor keeps the division finite.
  if (a2 < 1e-4 && b2 < 1e-4) a2 = b2 = 1e-4;
  const double k = 57.29578 / (a2 + b2);
  return static_cast<float>((vb * a2 + va * b2) * k * k);
}

float Kf_Calc_Half_Excess(float p, float q, int full) {
  // With full zero, p = 7 and q = 2 give (4 - 2) / 2 = 1.
  const double k = full ? 1.0 : 4.0 / 49.0;
  return static_cast<float>((k * p * p - q) / 2.0);
}

GeoRadii Geo_Calc_Radii(double lat) {
  const double t = 1.0 + 0.0021415888 * std::fabs(lat);
  GeoRadii r;
  r.meridian = 6335439.5 * t * t * t;
  r.parallel = 6378137.0 * t * std::cos(lat);
  // The cosine vanishes at the poles, so the floor keeps a division by this radius finite.
  if (r.parallel < 1.0) r.parallel = 1.0;
  return r;
}

double Geo_Calc_Dist2_LL(const double* p1, const double* p2, double cos_lat) {
  const double dn = (p1[0] - p2[0]) * 6378137.0;
  const double de = (p1[1] - p2[1]) * cos_lat * 6378137.0;
  return dn * dn + de * de;
}

double Math_Wrap_Pi(double a) {
  // At most one turn is taken off, so the input must lie within three pi of zero.
  if (a > std::numbers::pi) return a - 2.0 * std::numbers::pi;
  if (a < -std::numbers::pi) return a + 2.0 * std::numbers::pi;
  return a;
}

float Math_Wrap_180(float a) {
  if (a > 180.0f) return a - 360.0f;
  if (a < -180.0f) return a + 360.0f;
  return a;
}

double Math_Fold_Half_Pi(double x) {
  // Reflects at the limit instead of wrapping: the equivalent of 100 degrees becomes 80.
  if (x > std::numbers::pi / 2) return std::numbers::pi - x;
  if (x < -std::numbers::pi / 2) return -std::numbers::pi - x;
  return x;
}

float Math_Sum_Float(const float* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += v[i];
  return static_cast<float>(s);
}

float Math_Dot_Float(const float* a, const float* b, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += static_cast<double>(a[i]) * b[i];
  return static_cast<float>(s);
}

void Math_Scale_Float(float* v, float s, int n) {
  for (int i = 0; i < n; ++i) v[i] *= s;
}

void Math_Mul_Mat3_Vec3f(const float* m, const float* v, float* out) {
  float t[3];
  for (int r = 0; r < 3; ++r)
    t[r] = static_cast<float>(static_cast<double>(m[3 * r]) * v[0] + static_cast<double>(m[3 * r + 1]) * v[1] +
                              static_cast<double>(m[3 * r + 2]) * v[2]);
  // Copied last so that out may be the same array as v.
  for (int r = 0; r < 3; ++r) out[r] = t[r];
}
