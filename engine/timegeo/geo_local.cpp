/*
 * Works in the local north-east-down frame of a position: builds the rotation into it, turns
 * vectors, and derives elevation, azimuth, speeds and heading. For a satellite, the unit vector of
 * Geo_Calc_Range_LOS goes through the rotation to Geo_Calc_El_Az_Trig, whose sines and cosines
 * Geo_Calc_El_Az_Deg needs already filled in.
 */
#include "engine/timegeo/geo_local.h"

#include <cmath>

namespace {
constexpr float kRadToDeg = 57.29578f;
}  // namespace

void Geo_Calc_NED_Matrix(const GeoLLH* llh, float m[3][3]) {
  const float sl = static_cast<float>(std::sin(llh->lat));
  const float cl = static_cast<float>(std::cos(llh->lat));
  const float so = static_cast<float>(std::sin(llh->lon));
  const float co = static_cast<float>(std::cos(llh->lon));
  m[0][0] = -co * sl;
  m[0][1] = -so * sl;
  m[0][2] = cl;
  m[1][0] = -so;
  m[1][1] = co;
  m[1][2] = 0.0f;
  m[2][0] = -co * cl;
  m[2][1] = -so * cl;
  m[2][2] = -sl;
}

void Geo_Rot_Vec_To_NED(const float m[3][3], const double v[3], double out[3]) {
  // Collects the result apart from out, so v and out may be the same array.
  double r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] =
        static_cast<double>(m[i][0]) * v[0] + static_cast<double>(m[i][1]) * v[1] + static_cast<double>(m[i][2]) * v[2];
  }
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

double Geo_Calc_Range_LOS(double los[3], const double rx[3], const double* sv_pos) {
  const double d[3] = {sv_pos[0] - rx[0], sv_pos[1] - rx[1], sv_pos[2] - rx[2]};
  const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Coinciding points give a zero vector instead of a division by zero.
  const double inv = range > 0.0 ? 1.0 / range : 0.0;
  for (int i = 0; i < 3; ++i) los[i] = d[i] * inv;
  // First-order effect of the Earth turning while the signal travels. It corrects the returned
  // range only; los keeps the plain direction.
  const double s = -kEarthRotationRate * sv_pos[1] * d[0] + kEarthRotationRate * sv_pos[0] * d[1];
  return range - s * kInvSpeedOfLight;
}

void Geo_Calc_El_Az_Trig(const double los_ned[3], ElAzAngle* az, ElAzAngle* el) {
  float se = static_cast<float>(-los_ned[2]);
  // Straight up or down there is no azimuth, so north is given. Rounding past 1 is caught here
  // too, before the square root could turn negative.
  if (se >= 1.0f || se <= -1.0f) {
    el->sine = se >= 1.0f ? 1.0f : -1.0f;
    el->cosine = 0.0f;
    az->sine = 0.0f;
    az->cosine = 1.0f;
    return;
  }
  if (std::isnan(se)) se = 0.0f;
  el->sine = se;
  el->cosine = static_cast<float>(std::sqrt(1.0f - se * se));
  if (el->cosine == 0.0f) {
    az->sine = 0.0f;
    az->cosine = 1.0f;
    return;
  }
  // Dividing by the cosine of elevation brings the horizontal part to unit length; the clamps
  // below absorb rounding past 1.
  float sa = static_cast<float>(los_ned[1] / el->cosine);
  float ca = static_cast<float>(los_ned[0] / el->cosine);
  if (sa >= 1.0f) {
    az->sine = 1.0f;
    az->cosine = 0.0f;
    return;
  }
  if (sa <= -1.0f) {
    sa = -1.0f;
    ca = 0.0f;
  }
  if (ca >= 1.0f) {
    ca = 1.0f;
    sa = 0.0f;
  } else if (ca <= -1.0f) {
    ca = -1.0f;
    sa = 0.0f;
  }
  az->sine = sa;
  az->cosine = ca;
}

void Geo_Calc_El_Az_Deg(ElAzAngle* az, ElAzAngle* el) {
  el->radians = static_cast<float>(std::asin(el->sine));
  el->degrees = el->radians * kRadToDeg;
  // The cast cuts towards zero, so negatives need one less: -10.7 becomes -10.2, then -10, then
  // -11.
  el->degrees_rounded = static_cast<int32_t>(el->degrees + 0.5f) - (el->degrees < -0.5f ? 1 : 0);

  if (std::fabs(az->sine) <= 1e-5f && std::fabs(az->cosine) <= 1e-5f) {
    az->radians = 0.0f;
    az->degrees = 0.0f;
    az->degrees_rounded = 0;
    return;
  }
  az->radians = static_cast<float>(std::atan2(az->sine, az->cosine));
  az->degrees = az->radians * kRadToDeg;
  if (az->degrees < 0.0f) az->degrees += 360.0f;
  az->degrees_rounded = static_cast<int32_t>(az->degrees + 0.5f);
  // 359.6 rounds to 360, which is reported as 0.
  if (az->degrees_rounded >= 360) az->degrees_rounded = 0;
}

void Geo_Calc_Speeds(const double v_ned[3], float* horizontal, float* speed3d) {
  const float n = static_cast<float>(v_ned[0]);
  const float e = static_cast<float>(v_ned[1]);
  const float d = static_cast<float>(v_ned[2]);
  const float h2 = n * n + e * e;
  *horizontal = std::sqrt(h2);
  *speed3d = std::sqrt(h2 + d * d);
}

float Geo_Calc_Heading(const double v_ned[3]) {
  if (std::fabs(v_ned[0]) <= 0.0005 && std::fabs(v_ned[1]) <= 0.0005) return 0.0f;
  const float n = static_cast<float>(v_ned[0]);
  const float e = static_cast<float>(v_ned[1]);
  float h = static_cast<float>(std::atan2(e, n)) * kRadToDeg;
  if (h < 0.0f) h += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360 in float.
  if (h >= 360.0f) h = 0.0f;
  return h;
}
