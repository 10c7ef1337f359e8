/*
 * Computes the ionospheric and tropospheric delays in metres. Header coefficients are first
 * rounded to the message's 8-bit counts, and the ionosphere is computed from those counts, so it
 * matches what a receiver can decode.
 */
#include "tools/bbsim/scenario_atmos.h"

#include <algorithm>
#include <cmath>

namespace bbsim {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kAlphaScale[4] = {0x1p-30, 0x1p-27, 0x1p-24, 0x1p-24};
constexpr double kBetaScale[4] = {0x1p11, 0x1p14, 0x1p16, 0x1p16};

// Rounds to the nearest count and clamps to the int8_t range: 1.1176e-8 at scale 2^-30 gives 12.
int8_t Count(double v, double scale) {
  const double c = std::round(v / scale);
  return static_cast<int8_t>(std::clamp(c, -128.0, 127.0));
}
}  // namespace

SimIonoCounts Sim_Iono_From_Header(const double alpha[4], const double beta[4]) {
  SimIonoCounts k{};
  for (int i = 0; i < 4; ++i) {
    k.alpha[i] = Count(alpha[i], kAlphaScale[i]);
    k.beta[i] = Count(beta[i], kBetaScale[i]);
  }
  return k;
}

double Sim_Iono_Delay(const SimIonoCounts& k, double lat, double lon, double az, double el, double tow) {
  const double e = el / kPi;  // semicircles
  const double psi = 0.0137 / (e + 0.11) - 0.022;
  double phi_i = lat / kPi + psi * std::cos(az);
  phi_i = std::clamp(phi_i, -0.416, 0.416);
  const double lam_i = lon / kPi + psi * std::sin(az) / std::cos(phi_i * kPi);
  const double phi_m = phi_i + 0.064 * std::cos((lam_i - 1.617) * kPi);
  double t = 4.32e4 * lam_i + tow;
  t = std::fmod(t, 86400.0);
  if (t < 0) t += 86400.0;
  const double f = 1.0 + 16.0 * std::pow(0.53 - e, 3);
  double amp = 0, per = 0;
  // Evaluates both cubics from the highest coefficient down.
  for (int i = 3; i >= 0; --i) {
    amp = amp * phi_m + k.alpha[i] * kAlphaScale[i];
    per = per * phi_m + k.beta[i] * kBetaScale[i];
  }
  amp = std::max(amp, 0.0);
  per = std::max(per, 72000.0);
  const double x = 2.0 * kPi * (t - 50400.0) / per;
  double delay = 5e-9;
  // Outside the daytime half-wave only the constant 5 ns remain, about 1.5 m before the slant
  // factor f.
  if (std::fabs(x) < 1.57) delay += amp * (1.0 - x * x / 2.0 + x * x * x * x / 24.0);
  return f * delay * 299792458.0;
}

double Sim_Tropo_Delay(double el, double h) {
  const double zenith = 2.3 * std::exp(-0.000116 * std::max(h, -500.0));
  const double s = std::sin(el);
  // At the zenith and height 0 this gives 2.3 m; the small constant keeps the result finite at the
  // horizon.
  return zenith * 1.001 / std::sqrt(0.002001 + s * s);
}

}  // namespace bbsim
