/*
 * Turns receiver position, satellite direction and time of week into an ionospheric delay in
 * metres. Angles are worked in semicircles: elevation gives the offset to the pierce point, whose
 * local time and geomagnetic latitude then pick a value on a daytime cosine curve above a constant
 * night floor. The record overload only hands its coefficients to the array overload.
 */
#include "engine/solution/iono_klobuchar.h"

#include <cmath>

float Iono_Calc_Klobuchar(double tow, double lat, double lon, const ElAzAngle* az, const ElAzAngle* el,
                          const int8_t alpha[4], const int8_t beta[4]) {
  constexpr float kInvPi = 0.31830987f;
  constexpr float kPi = 3.1415927f;

  const float e = el->radians * kInvPi;
  const float psi = 0.0137f / (e + 0.11f) - 0.022f;
  float phi_i = static_cast<float>(lat) * kInvPi + psi * az->cosine;
  if (phi_i > 0.416f) phi_i = 0.416f;
  if (phi_i < -0.416f) phi_i = -0.416f;
  // cos(phi_i) >= cos(0.416 pi) > 0.26: no division by zero.
  const float lam_i = static_cast<float>(lon) * kInvPi + psi * az->sine / std::cos(kPi * phi_i);
  const float phi_m = phi_i + 0.064f * std::cos(kPi * (lam_i - 1.617f));

  // Each semicircle of longitude is half a day, so 0.5 east adds 21600 s. Truncation keeps the
  // sign, hence the extra day for a negative remainder.
  double t = 43200.0 * lam_i + tow;
  t -= 86400.0 * std::trunc(t / 86400.0);
  if (t < 0.0) t += 86400.0;

  const float d = 0.53f - e;
  const float f = 1.0f + 16.0f * d * d * d;

  const float pm2 = phi_m * phi_m;
  const float pm3 = pm2 * phi_m;
  float per = beta[0] * 2048.0f + beta[1] * 16384.0f * phi_m + beta[2] * 65536.0f * pm2 + beta[3] * 65536.0f * pm3;
  if (per < 72000.0f) per = 72000.0f;
  const float x = static_cast<float>(2.0 * kPi * (t - 50400.0) / per);

  float delay;
  // Past a quarter period from 14:00 (50400 s) only the 5 ns floor remains, about 1.5 m before the
  // slant factor.
  if (std::fabs(x) >= 1.57f) {
    delay = f * 5e-9f;
  } else {
    float amp = alpha[0] * 9.3132257e-10f + alpha[1] * 7.4505806e-09f * phi_m + alpha[2] * 5.9604645e-08f * pm2 +
                alpha[3] * 5.9604645e-08f * pm3;
    if (amp < 0.0f) amp = 0.0f;
    const float x2 = x * x;
    delay = f * (5e-9f + amp * (1.0f - x2 / 2.0f + x2 * x2 / 24.0f));
  }
  return delay * 299792448.0f;
}

float Iono_Calc_Klobuchar(double tow, double lat, double lon, const ElAzAngle* az, const ElAzAngle* el,
                          const IonoParams* iono) {
  return Iono_Calc_Klobuchar(tow, lat, lon, az, el, iono->alpha, iono->beta);
}
