/*
 * Evaluates tidal series in Earth rotation and the angles that drive them: a zonal UT1 sum in
 * floating point, an ocean-tide series for three quantities in fixed point, and the lunisolar
 * arguments. OceanTideSeries reads the arguments that OceanTideArguments last left in the context,
 * so the two must be called in that order. OceanTideEop runs both at two nodes 300 s apart, caches
 * the results in the context and interpolates between them.
 */
#include "engine/orb/orb_tides_eop.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_fixed_trig.h"

namespace {

// Short-period zonal tides in UT1 (periods 5.64 to 34.85 days): multipliers of l, l', F,
// D, Omega and the UT1 sine amplitude in 1e-4 s. IERS Conventions (2010), Table 8.1, the
// 41 terms below 35 days (the older 41-term UT1R set of the 1996 Conventions).
struct ZonalTerm {
  int8_t n[5];
  double ut1_sin;
};
constexpr ZonalTerm kZonalTerms[41] = {
    {{1, 0, 2, 2, 2}, -0.0235},   {{2, 0, 2, 0, 1}, -0.0404},  {{2, 0, 2, 0, 2}, -0.0987},  {{0, 0, 2, 2, 1}, -0.0508},
    {{0, 0, 2, 2, 2}, -0.1231},   {{1, 0, 2, 0, 0}, -0.0385},  {{1, 0, 2, 0, 1}, -0.4108},  {{1, 0, 2, 0, 2}, -0.9926},
    {{3, 0, 0, 0, 0}, -0.0179},   {{-1, 0, 2, 2, 1}, -0.0818}, {{-1, 0, 2, 2, 2}, -0.1974}, {{1, 0, 0, 2, 0}, -0.0761},
    {{2, 0, 2, -2, 2}, 0.0216},   {{0, 1, 2, 0, 2}, 0.0254},   {{0, 0, 2, 0, 0}, -0.2989},  {{0, 0, 2, 0, 1}, -3.1873},
    {{0, 0, 2, 0, 2}, -7.8468},   {{2, 0, 0, 0, -1}, 0.0216},  {{2, 0, 0, 0, 0}, -0.3384},  {{2, 0, 0, 0, 1}, 0.0179},
    {{0, -1, 2, 0, 2}, -0.0244},  {{0, 0, 0, 2, -1}, 0.0470},  {{0, 0, 0, 2, 0}, -0.7341},  {{0, 0, 0, 2, 1}, -0.0526},
    {{0, -1, 0, 2, 0}, -0.0508},  {{1, 0, 2, -2, 1}, 0.0498},  {{1, 0, 2, -2, 2}, 0.1006},  {{1, 1, 0, 0, 0}, 0.0395},
    {{-1, 0, 2, 0, 0}, 0.0470},   {{-1, 0, 2, 0, 1}, 0.1767},  {{-1, 0, 2, 0, 2}, 0.4352},  {{1, 0, 0, 0, -1}, 0.5339},
    {{1, 0, 0, 0, 0}, -8.4046},   {{1, 0, 0, 0, 1}, 0.5443},   {{0, 0, 0, 1, 0}, 0.0470},   {{1, -1, 0, 0, 0}, -0.0555},
    {{-1, 0, 0, 2, -1}, 0.1175},  {{-1, 0, 0, 2, 0}, -1.8236}, {{-1, 0, 0, 2, 1}, 0.1316},  {{1, 0, -2, 2, -1}, 0.0179},
    {{-1, -1, 0, 2, 0}, -0.0855},
};
// Low-precision linear Delaunay arguments (degrees, d = MJD - 51544.5).
constexpr double kDegToRad = 0.0174532925199433;

// Ocean-tide node spacing: 300 s.
constexpr double kOceanNodeStep = 0.00347222222222222;
constexpr double kFixedUnitsPerRadian = 1048576.0;                  // 2^20
constexpr int32_t kFixedTurn = 6588397;                             // nearest integer to 2*pi*2^20
constexpr double kFixedToAngle = 651.898646904403;                  // 2^32 / (2*pi*2^20)
constexpr double kQ30TimesCoefficientUnit = 9.313225746154785e-18;  // 2^-30 * 1e-8

// IAU 1980 lunisolar arguments: constant, T, T^2, T^3 (radians, Julian centuries of TT).
constexpr double kDelaunay[5][4] = {
    {2.3555483935439407, 8328.691422883896, 1.5179516355539571e-4, 3.1028075591010306e-7},
    {6.240035939326023, 628.3019560241842, -2.79737494e-6, -5.817764173314432e-8},
    {1.6279019339719611, 8433.466158318453, -6.427174970469119e-5, 5.332950492204896e-8},
    {5.198469513579923, 7771.377146170642, -3.340851076525813e-5, 9.211459941081184e-8},
    {2.1824386243609943, -33.75704593375351, 3.614285992671591e-5, 3.878509448876288e-8},
};

double Degrees(double constant, double rate, double d) { return std::fmod(constant + rate * d, 360.0) * kDegToRad; }

}  // namespace

double ZonalTideUt1(double mjd) {
  const double d = mjd - orb::kMjdJ2000;
  // The order l, l', F, D, Omega has to match the multipliers in kZonalTerms.
  const double arg[5] = {
      Degrees(134.96, 13.064993, d), Degrees(357.53, 0.9856, d),    Degrees(93.27, 13.22935, d),
      Degrees(297.85, 12.190749, d), Degrees(125.04, -0.052954, d),
  };
  double sum = 0.0;
  for (const ZonalTerm& term : kZonalTerms) {
    double a = 0.0;
    for (int k = 0; k < 5; ++k) {
      a += term.n[k] * arg[k];
    }
    sum += term.ut1_sin * std::sin(a);
  }
  // From 1e-4 s to milliseconds: the largest term, -8.4046, contributes up to 0.84046 ms.
  return sum * 0.1;
}

void OceanTideArguments(OrbContext& ctx, double mjd, const OrbOceanTideTable& table) {
  const double t = (mjd - orb::kMjdJ2000) / orb::kDaysPerCentury;
  for (int k = 0; k < orb::model::kOceanTideArguments; ++k) {
    const double phi = std::fmod(table.phase[k] + table.rate[k] * t + table.quadratic[k] * t * t, 6.283185307179586);
    // An epoch far outside any model's range gives no finite argument: 0 stands in.
    ctx.ocean_tide.arguments[k] =
        std::isfinite(phi) ? static_cast<int32_t>(std::trunc(phi * kFixedUnitsPerRadian + 0.5)) : 0;
  }
}

void OceanTideSeries(OrbContext& ctx, int terms, const OrbOceanTideTable& table, double out[3]) {
  const int count = terms < 0 ? 0 : (terms > orb::model::kOceanTideTerms ? orb::model::kOceanTideTerms : terms);
  int32_t multiples[orb::model::kOceanTideArguments][7];
  for (int k = 0; k < orb::model::kOceanTideArguments; ++k) {
    for (int m = 0; m < 7; ++m) {
      // Index 3 stands for a multiplier of zero: a table entry of 5 picks twice the argument, an
      // entry of 0 minus three times. Entries must therefore lie in 0 to 6.
      multiples[k][m] = (m - 3) * ctx.ocean_tide.arguments[k];
    }
  }
  int64_t x = 0;
  int64_t y = 0;
  int64_t u = 0;
  for (int j = count - 1; j >= 0; --j) {
    int32_t sum = 0;
    for (int k = 0; k < orb::model::kOceanTideArguments; ++k) {
      sum += multiples[k][table.multiplier[k][j]];
    }
    sum %= kFixedTurn;
    // The remainder can be negative. Going through int64_t makes the conversion to uint32_t wrap
    // modulo 2^32, one full turn, whereas converting a negative double directly would be
    // undefined. A quarter turn back thus becomes about three quarters forward.
    const auto angle = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(sum * kFixedToAngle)));
    const int64_t s = FixedSin(angle);
    const int64_t c = FixedCos(angle);
    // x and y share the pair c0, c1 with sine and cosine exchanged; u has its own pair c2, c3. The
    // sums stay integers until one scaling at the end.
    x += table.c1[j] * s - table.c0[j] * c;
    y += table.c0[j] * s + table.c1[j] * c;
    u += table.c3[j] * s + table.c2[j] * c;
  }
  out[0] = static_cast<double>(x) * kQ30TimesCoefficientUnit;
  out[1] = static_cast<double>(y) * kQ30TimesCoefficientUnit;
  out[2] = static_cast<double>(u) * kQ30TimesCoefficientUnit;
}

void OceanTideEop(OrbContext& ctx, double mjd, const OrbOceanTideTable& table, double out[3]) {
  OrbOceanTideCache& cache = ctx.ocean_tide;
  // A zero date leaves out as the caller set it, and the cache too.
  if (mjd == 0.0) {
    return;
  }
  if (cache.first_call) {
    cache.first_call = false;
    // A lower bound above the upper one makes the window empty, so the first request computes its
    // nodes.
    cache.t_lo = 1e20;
    cache.t_hi = 0.0;
  }
  // Both ends are excluded, so a request exactly on a node starts a new window, as does one before
  // t_lo. At 150 s into the window f is 0.5. Only the time is compared, so one context must stay
  // with one table.
  if (cache.t_lo < mjd && mjd < cache.t_hi) {
    const double f = (mjd - cache.t_lo) / (cache.t_hi - cache.t_lo);
    for (int i = 0; i < 3; ++i) {
      out[i] = cache.lo[i] + f * (cache.hi[i] - cache.lo[i]);
    }
    return;
  }
  // The new window begins at the requested time, so the lower node is the answer without
  // interpolation.
  cache.t_lo = mjd;
  cache.t_hi = mjd + kOceanNodeStep;
  double lo[3];
  double hi[3];
  OceanTideArguments(ctx, cache.t_lo, table);
  OceanTideSeries(ctx, orb::model::kOceanTideTerms, table, lo);
  OceanTideArguments(ctx, cache.t_hi, table);
  OceanTideSeries(ctx, orb::model::kOceanTideTerms, table, hi);
  for (int i = 0; i < 3; ++i) {
    cache.lo[i] = lo[i];
    cache.hi[i] = hi[i];
    out[i] = lo[i];
  }
}

OrbDelaunay DelaunayArguments(double tt_mjd, double theta) {
  const double t = (tt_mjd - orb::kMjdJ2000) / orb::kDaysPerCentury;
  double v[5];
  for (int k = 0; k < 5; ++k) {
    // Horner form of the cubic. The angles are not reduced to one turn: at t = 0.1 the first is
    // about 835 rad.
    v[k] = kDelaunay[k][0] + t * (kDelaunay[k][1] + t * (kDelaunay[k][2] + t * kDelaunay[k][3]));
  }
  OrbDelaunay a;
  a.l = v[0];
  a.lp = v[1];
  a.f = v[2];
  a.d = v[3];
  a.om = v[4];
  // F is the Moon's mean longitude less that of its node, so adding Omega gives back the longitude
  // s. It has to be set before tau, h, p and ps, which are formed from it.
  a.s = a.f + a.om;
  a.tau = theta + orb::kPi - a.s;
  a.h = a.s - a.d;
  a.p = a.s - a.l;
  a.np = -a.om;
  a.ps = a.s - a.d - a.lp;
  return a;
}
