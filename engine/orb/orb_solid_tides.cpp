/*
 * Turns the tidal effect of the Moon and Sun into small corrections of the Earth's gravity
 * coefficients, and these into an acceleration. SolidEarthTides runs the chain:
 * SolidTideCoefficients clears and fills dc and ds, calling OceanTideCoefficients at its end, and
 * the gravity routines then evaluate the corrections at the satellite. Coefficients are stored at
 * n(n+1)/2 + m, so degree 2 begins at index 3, degree 3 at 6 and degree 4 at 10. The ocean part
 * keeps its count of accepted waves in the context between calls.
 */
#include "engine/orb/orb_solid_tides.h"

#include <algorithm>
#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_gravity.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_tides_eop.h"

namespace {

// Degrees 0 to 4 need 1 + 2 + 3 + 4 + 5 coefficients.
constexpr int kCoefficients = 15;
constexpr int kWaves = 4;
// Tide-wave table fields.
constexpr int32_t kLoveNumbers = 0;
constexpr int32_t kCp = 160;
constexpr int32_t kSp = 192;
constexpr int32_t kCm = 224;
constexpr int32_t kSm = 256;
constexpr int32_t kFirstDigit = 288;
constexpr int32_t kDigits = 304;
constexpr int32_t kDegree = 384;
constexpr int32_t kOrder = 400;
// Digits after the first are stored with 5 added, so a stored 7 means a multiplier of 2 and a
// stored 3 means -2.
constexpr int kDigitBias = 5;

// (k_nm / (2n + 1)) (GM_body / GM_Earth) N_nm, times R^3 for degree 2 and 4 (IERS 1996
// Conventions, nominal Love numbers): per body, per order. Degree 4 from k(+)_2m. The
// Sun's C30 value is the formula's (0.093/7 * GM_Sun/GM_Earth * sqrt 7).
constexpr double kDegree2[2][3] = {{4.21397410204476e17, 2.42840693485716e17, 1.22784111071731e17},
                                   {1.14067123430687e25, 6.5734004735311e24, 3.32361566867493e24}};
constexpr double kDegree3[2][4] = {
    {0.000432353875457061, 0.000176507730530771, 5.58166453104478e-05, 2.30320720707237e-05},
    {11703.2904529637, 4777.84832022446, 1510.88830067188, 623.450012775568}};
constexpr double kDegree4[2][3] = {{-1.24171294454833e15, -650981160005821.0, -234847633672986.0},
                                   {-3.36116502573066e22, -1.76212635700359e22, -6.35703812336737e21}};
constexpr double kR4 = 1.6549137866238727e27;  // R^4
constexpr double kPermanentC20 = 4.10814658725e-09;

struct DiurnalTerm {
  double amplitude;
  double sign;  // +1 adds amplitude * (sin, cos), -1 subtracts
};

// Gives 1 for 0 and 1. Working in double avoids integer overflow.
double Factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) {
    f *= i;
  }
  return f;
}

}  // namespace

void OceanTideCoefficients(OrbContext& ctx, int max_degree, double threshold, const double doodson[6], double* dc,
                           double* ds, const uint8_t* waves) {
  OrbOceanWaveState& st = ctx.ocean_waves;
  // The table is screened once and the count kept. Later calls with another table, threshold or
  // degree limit still use that count until first_call is set again.
  if (st.first_call) {
    st.first_call = false;
    st.accepted = 0;
    for (int w = 0; w < kWaves; ++w) {
      const int n = orb::GetI32(waves + kDegree + 4 * w);
      const int m = orb::GetI32(waves + kOrder + 4 * w);
      const double amp =
          std::max({std::fabs(orb::GetF64(waves + kCp + 8 * w)), std::fabs(orb::GetF64(waves + kSp + 8 * w)),
                    std::fabs(orb::GetF64(waves + kCm + 8 * w)), std::fabs(orb::GetF64(waves + kSm + 8 * w))});
      // Degree and order must address a corrected coefficient.
      if (n > max_degree || n < 2 || m < 0 || m > n || !(amp > threshold)) {
        // Stops at the first unsuitable wave rather than skipping it, so the accepted waves are
        // the leading ones and a plain count describes them.
        break;
      }
      ++st.accepted;
    }
  }
  for (int w = 0; w < st.accepted; ++w) {
    const int n = orb::GetI32(waves + kDegree + 4 * w);
    const int m = orb::GetI32(waves + kOrder + 4 * w);
    // Load numbers are listed from degree 1, so degree 2 is the second entry.
    const double love = orb::GetF64(waves + kLoveNumbers + 8 * (n - 1));
    // The root converts to normalized coefficients: for n = 2 and m = 0 it is sqrt(2 / (2 * 5 *
    // 1)), about 0.447.
    const double f = std::sqrt(Factorial(n + m) / (Factorial(n - m) * (2 * n + 1) * (m == 0 ? 1.0 : 2.0))) *
                     (1.0 + love) * st.water_density * 8.57335740386462e-11 / (2 * n + 1) * 0.01;
    // The wave's phase is the sum of the six arguments, each times its digit; only the first digit
    // is stored without the bias.
    double arg = orb::GetI32(waves + kFirstDigit + 4 * w) * doodson[0];
    for (int d = 0; d < 5; ++d) {
      arg += (orb::GetI32(waves + kDigits + 16 * d + 4 * w) - kDigitBias) * doodson[d + 1];
    }
    const double cp = orb::GetF64(waves + kCp + 8 * w);
    const double sp = orb::GetF64(waves + kSp + 8 * w);
    const double cm = orb::GetF64(waves + kCm + 8 * w);
    const double sm = orb::GetF64(waves + kSm + 8 * w);
    const int idx = n * (n + 1) / 2 + m;
    dc[idx] += f * ((cp + cm) * std::cos(arg) + (sp + sm) * std::sin(arg));
    ds[idx] += f * ((sp - sm) * std::cos(arg) - (cp - cm) * std::sin(arg));
  }
}

void SolidTideCoefficients(OrbContext& ctx, const double sun[4], const double moon[4], double mjd, double theta,
                           const double precession[9], const double nutation[9], const double rotation[9], double p1,
                           double p2, int32_t tide_system, const uint8_t* waves, double dc[15], double ds[15]) {
  for (int i = 0; i < kCoefficients; ++i) {
    dc[i] = 0.0;
    ds[i] = 0.0;
  }
  // The Moon comes first because row 0 of the three constant tables belongs to it.
  const double* bodies[2] = {moon, sun};
  for (int b = 0; b < 2; ++b) {
    double v[3];
    // Carries the body's position into the Earth-fixed frame. Precession and nutation are undone
    // by their transposes before the Earth's rotation is applied, and this order cannot be
    // changed.
    MatTransVec3(bodies[b], precession, v);
    MatTransVec3(v, nutation, v);
    MatVec3(v, rotation, v);
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A body at distance 0 contributes nothing, which also avoids dividing by zero.
    if (!(r > 0.0)) {
      continue;
    }
    const double sp = std::clamp(v[2] / r, -1.0, 1.0);
    const double cp = std::sqrt(std::max(0.0, 1.0 - sp * sp));
    const double lambda = std::atan2(v[1], v[0]);
    double cm[4], sm[4];
    for (int m = 0; m < 4; ++m) {
      cm[m] = std::cos(m * lambda);
      sm[m] = std::sin(m * lambda);
    }
    const double r3 = r * r * r;
    // Legendre functions of the body's latitude, not normalized, because the constants already
    // include that factor. On the equator the degree 2 values are -0.5, 0 and 3.
    const double p2m[3] = {1.5 * sp * sp - 0.5, 3.0 * sp * cp, 3.0 * cp * cp};
    const double p3m[4] = {2.5 * sp * sp * sp - 1.5 * sp, (7.5 * sp * sp - 1.5) * cp, 15.0 * sp * cp * cp,
                           15.0 * cp * cp * cp};
    // The degree 3 constants hold no power of the Earth's radius, so (R/r)^4 is supplied here;
    // those of degrees 2 and 4 already include R^3.
    const double q4 = kR4 / (r3 * r);
    for (int m = 0; m < 3; ++m) {
      const double v2 = kDegree2[b][m] * p2m[m] / r3;
      // Degree 4 is driven by the same degree 2 functions, so only its orders 0 to 2 change here.
      const double v4 = kDegree4[b][m] * p2m[m] / r3;
      dc[3 + m] += v2 * cm[m];
      dc[10 + m] += v4 * cm[m];
      // Order 0 has no sine coefficient.
      if (m > 0) {
        ds[3 + m] += v2 * sm[m];
        ds[10 + m] += v4 * sm[m];
      }
    }
    for (int m = 0; m < 4; ++m) {
      const double v3 = kDegree3[b][m] * q4 * p3m[m];
      dc[6 + m] += v3 * cm[m];
      if (m > 0) {
        ds[6 + m] += v3 * sm[m];
      }
    }
  }
  // Only tide system 1 gets this constant C20 offset; any other value leaves it out.
  if (tide_system == 1) {
    dc[3] += kPermanentC20;
  }
  // The epoch is taken as GPS time and shifted to Terrestrial Time for the arguments.
  const OrbDelaunay a = DelaunayArguments(mjd + orb::kTtMinusGpsDays, theta);
  // The order must match kTerms, as the two are paired by index.
  const double angles[7] = {
      theta,       a.tau + a.s + a.np,     a.tau + a.s - 2.0 * a.h, a.tau + a.s + a.h - a.ps, a.tau + a.s - a.np,
      a.tau - a.s, a.tau + a.s + 2.0 * a.h};
  constexpr DiurnalTerm kTerms[7] = {{4.72e-10, -1.0}, {6.83e-11, 1.0}, {4.33e-11, -1.0}, {2.08e-11, -1.0},
                                     {8.8e-12, -1.0},  {6.6e-12, -1.0}, {5e-12, -1.0}};
  for (int i = 0; i < 7; ++i) {
    // Index 4 is degree 2, order 1. The first term subtracts 4.72e-10 * sin(theta) from C21 and
    // the same amplitude times cos(theta) from S21.
    dc[4] += kTerms[i].sign * kTerms[i].amplitude * std::sin(angles[i]);
    ds[4] += kTerms[i].sign * kTerms[i].amplitude * std::cos(angles[i]);
  }
  // The constant parts apply even when p1 and p2 are 0.
  dc[4] += -0.000266081592 * p1 + 4.257e-11;
  ds[4] += 0.000266081592 * p2 - 4.2699e-10;
  const double doodson[6] = {a.tau, a.s, a.h, a.p, a.np, a.ps};
  // The waves add to dc and ds, so they must come after the clearing at the top. The degree limit
  // passed here is what keeps their indices inside the 15 entries.
  OceanTideCoefficients(ctx, orb::gravity::kTideDegree, 0.05, doodson, dc, ds, waves);
}

void SolidEarthTides(OrbContext& ctx, const double pos[3], const double sun[4], const double moon[4], double mjd,
                     double theta, const double precession[9], const double nutation[9], const double rotation[9],
                     double p1, double p2, int32_t tide_system, double acc[3], const uint8_t* waves) {
  double dc[kCoefficients];
  double ds[kCoefficients];
  SolidTideCoefficients(ctx, sun, moon, mjd, theta, precession, nutation, rotation, p1, p2, tide_system, waves, dc, ds);
  double dv[3];
  // Gives dv in the gravity routine's own components, which GravityToCartesian converts before
  // anything is added to acc.
  GravityFieldAcceleration(ctx, orb::gravity::kTideDegree, dc, ds, pos, 1, dv, nullptr);
  double tide[3] = {0.0, 0.0, 0.0};
  GravityToCartesian(pos, 1, dv, nullptr, tide, nullptr);
  // Adds to acc, so the caller must have initialised it.
  for (int i = 0; i < 3; ++i) {
    acc[i] += tide[i];
  }
}
