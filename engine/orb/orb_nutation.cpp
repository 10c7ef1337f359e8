/*
 * Computes precession and nutation matrices and the equation of the equinoxes. To avoid summing
 * the nutation series for each epoch, PrecessionAt and NutationAt keep matrices at two
 * neighbouring nodes, interpolate linearly between them, and compute new ones when the epoch
 * leaves the pair. Nodes lie whole steps from an anchor set by the first call. Both caches live in
 * the context under their own locks; NutationSeries also remembers its last epoch there but takes
 * no lock itself, relying on its caller.
 */
#include "engine/orb/orb_nutation.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_fixed_trig.h"

namespace {

constexpr double kTwoPow31 = 2147483648.0;
constexpr double kQ30 = 1.0 / 1073741824.0;
// Turns units of 2^-31 radian into units of 2^-32 turn.
constexpr double kInvPi = 0.31830988618378997;
constexpr double kTenthMicroarcsec = 1e-7;  // arcseconds
constexpr double kMicroarcsecToRad = 4.84813681109537e-12;
constexpr int kStatusNutationMode = 24;
// Probe and snap tolerance of the cached nutation: one minute.
constexpr double kMinute = 1.0 / 1440.0;
// Largest argument (radians) whose multiples the 64-bit sums hold: 14 * 127 * 1e6 * 2^31 < 2^63.
constexpr double kMaxArgument = 1e6;

// Equinox complementary terms (microarcseconds), the largest terms of IERS Conventions
// Table 5.2e (Capitaine, Wallace & McCarthy 2003), all sine terms.
double ComplementaryTerms(double t, double l, double lp, double f, double d, double om) {
  const double ff = 2.0 * (f - d);
  const double sum = (2640.73 + 0.87 * t) * std::sin(om) + 63.53 * std::sin(2.0 * om) +
                     11.75 * std::sin(ff + 3.0 * om) + 11.21 * std::sin(ff + om) - 4.57 * std::sin(ff + 2.0 * om) +
                     2.02 * std::sin(2.0 * f + 3.0 * om) + 1.98 * std::sin(2.0 * f + om) - 1.72 * std::sin(3.0 * om) -
                     1.41 * std::sin(lp + om) - 1.26 * std::sin(lp - om) - 0.63 * std::sin(l + om) -
                     0.63 * std::sin(l - om);
  return sum * kMicroarcsecToRad;
}

// Places a node pair step apart around the epoch, counted from the anchor.
void PlacePair(double anchor, double step, double epoch, double* t_lo, double* t_hi) {
  double n = std::trunc(std::fabs(epoch - anchor) / step);
  // Below the anchor the count goes one further down so the pair still encloses the epoch: with
  // anchor 100 and step 0.5, epoch 101.2 gives 101.0 and 101.5, and 99.8 gives 99.5 and 100.0.
  if (epoch < anchor) {
    n = -n - 1.0;
  }
  *t_lo = anchor + n * step;
  *t_hi = anchor + (n + 1.0) * step;
}

}  // namespace

OrbNutation NutationSeries(OrbContext& ctx, double tt_mjd, const OrbNutationTable& table) {
  OrbNutationSeriesCache& cache = ctx.nutation_series;
  // The epoch alone is the key, so the table must stay the same while the cache is valid.
  if (cache.valid && cache.mjd == tt_mjd) {
    return OrbNutation{cache.t, cache.dpsi, cache.deps, cache.complementary};
  }
  const double t = (tt_mjd - orb::kMjdJ2000) * orb::kCenturiesPerDay;
  constexpr int kArgs = orb::model::kNutationArguments;
  double phi[kArgs];
  int64_t fixed[kArgs];
  bool in_range = true;
  for (int k = 0; k < kArgs; ++k) {
    phi[k] = table.phase[k] + table.rate[k] * t;
    // Beyond this the 64-bit sums of the terms could overflow: no series is summed.
    in_range = in_range && std::fabs(phi[k]) < kMaxArgument;
    // One out-of-range argument, or a NaN, clears in_range for good, so the conversion to an
    // integer sees only values that fit.
    fixed[k] = in_range ? static_cast<int64_t>(phi[k] * kTwoPow31 + 0.5) : 0;
  }
  int count = table.term_count < 0                               ? 0
              : table.term_count > orb::model::kNutationMaxTerms ? orb::model::kNutationMaxTerms
                                                                 : table.term_count;
  if (!in_range) {
    count = 0;
  }
  double lon = 0.0;
  double obl = 0.0;
  const auto& a = table.coefficient;
  for (int j = 0; j < count; ++j) {
    int64_t sum = 0;
    for (int k = 0; k < kArgs; ++k) {
      sum += table.multiplier[k][j] * fixed[k];
    }
    // Half a turn is 2^31 here. Narrowing to 32 bits drops whole turns, so 3 pi and pi give the
    // same angle. Going through int64_t keeps negative sums well defined: -pi/2 becomes three
    // quarters of a turn.
    const auto angle = static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(sum) * kInvPi));
    const double s = FixedSin(angle) * kQ30;
    const double c = FixedCos(angle) * kQ30;
    // Coefficient arrays come in pairs of value and rate. Longitude has its sine pair first,
    // obliquity its cosine pair.
    lon += (a[0][j] + a[1][j] * t) * s + (a[2][j] + a[3][j] * t) * c;
    obl += (a[4][j] + a[5][j] * t) * c + (a[6][j] + a[7][j] * t) * s;
  }
  OrbNutation n;
  n.t = t;
  n.dpsi = (table.longitude_constant + table.longitude_rate * t + kTenthMicroarcsec * lon) * orb::kArcsecToRad;
  n.deps = (table.obliquity_constant + table.obliquity_rate * t + kTenthMicroarcsec * obl) * orb::kArcsecToRad;
  // The table's first five arguments must be l, lp, f, d and om, in that order.
  n.complementary = ComplementaryTerms(t, phi[0], phi[1], phi[2], phi[3], phi[4]);
  cache.valid = true;
  cache.mjd = tt_mjd;
  cache.t = n.t;
  cache.dpsi = n.dpsi;
  cache.deps = n.deps;
  cache.complementary = n.complementary;
  return n;
}

void NutationMatrix(OrbContext& ctx, double tt_mjd, const OrbNutationTable& table, double m[9], double* ee) {
  const OrbNutation n = NutationSeries(ctx, tt_mjd, table);
  const double t = n.t;
  // Mean obliquity: IAU 1980 (Lieske et al. 1977) with the IAU 2000 precession-rate
  // correction -0.02524"/century in its linear term.
  const double eps_a = (84381.448 - 46.84024 * t - 0.00059 * t * t + 0.001813 * t * t * t) * orb::kArcsecToRad;
  const double eps = eps_a + n.deps;
  const double cd = std::cos(n.dpsi);
  const double sd = std::sin(n.dpsi);
  const double ca = std::cos(eps_a);
  const double sa = std::sin(eps_a);
  const double ce = std::cos(eps);
  const double se = std::sin(eps);
  auto at = [m](int i, int j) -> double& { return m[3 * j + i]; };
  // Rotation by the mean obliquity, by -dpsi in longitude, then back by the true obliquity. Zero
  // dpsi and deps give the identity.
  at(0, 0) = cd;
  at(0, 1) = -sd * ca;
  at(0, 2) = -sd * sa;
  at(1, 0) = sd * ce;
  at(1, 1) = cd * ca * ce + sa * se;
  at(1, 2) = cd * sa * ce - ca * se;
  at(2, 0) = sd * se;
  at(2, 1) = cd * ca * se - sa * ce;
  at(2, 2) = cd * sa * se + ca * ce;
  *ee = sd * ce + n.complementary;
}

// IAU 1976 precession angles zeta, z, theta from J2000 (Lieske et al. 1977), arcseconds.
void PrecessionMatrix(double tt_mjd, double m[9]) {
  const double t = (tt_mjd - orb::kMjdJ2000) * orb::kCenturiesPerDay;
  const double zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t * t * t) * orb::kArcsecToRad;
  const double z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t * t * t) * orb::kArcsecToRad;
  const double theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t * t * t) * orb::kArcsecToRad;
  // cz and sz belong to zeta, cZ and sZ to z; swapping them gives a wrong matrix that is still a
  // rotation.
  const double cz = std::cos(zeta);
  const double sz = std::sin(zeta);
  const double cZ = std::cos(z);
  const double sZ = std::sin(z);
  const double ct = std::cos(theta);
  const double st = std::sin(theta);
  auto at = [m](int i, int j) -> double& { return m[3 * j + i]; };
  at(0, 0) = cz * ct * cZ - sz * sZ;
  at(0, 1) = -sz * ct * cZ - cz * sZ;
  at(0, 2) = -st * cZ;
  at(1, 0) = cz * ct * sZ + sz * cZ;
  at(1, 1) = cz * cZ - sz * ct * sZ;
  at(1, 2) = -st * sZ;
  at(2, 0) = cz * st;
  at(2, 1) = -sz * st;
  at(2, 2) = ct;
}

void PrecessionAt(OrbContext& ctx, int mode, double step_hours, double tt_mjd, double matrix[9]) {
  OrbLockGuard lock(ctx.locks, kOrbLockPrecession);
  OrbPrecessionCache& c = ctx.precession;
  const double step = step_hours / 24.0;
  if (c.first_call) {
    c.first_call = false;
    c.anchor = tt_mjd;
    // An empty interval, so the first epoch counts as outside it.
    c.t_lo = 0.0;
    c.t_hi = -1.0;
  }
  // Mode 1 keeps the pair it finds, so a call in another mode must have placed one before.
  if ((tt_mjd < c.t_lo || tt_mjd > c.t_hi) && mode != 1) {
    PlacePair(c.anchor, step, tt_mjd, &c.t_lo, &c.t_hi);
    PrecessionMatrix(c.t_lo, c.lo.data());
    PrecessionMatrix(c.t_hi, c.hi.data());
  }
  InterpolateLinearMatrix(c.t_lo, c.t_hi, c.lo.data(), c.hi.data(), tt_mjd, matrix);
}

void NutationAt(OrbContext& ctx, int mode, double step_hours, double tt_mjd, const OrbNutationTable& table,
                double matrix[9], double* ee) {
  OrbLockGuard lock(ctx.locks, kOrbLockNutation);
  OrbNutationCache& c = ctx.nutation;
  if (mode != 2) {
    ctx.status = kStatusNutationMode;
  }
  const double step = step_hours / 24.0;
  if (c.first_call) {
    c.first_call = false;
    c.t_lo = 0.0;
    c.t_hi = -1.0;
    const double floor_day = std::trunc(tt_mjd);
    // The anchor is rounded down to a whole step of the day: 60000.3 with a 3-hour step gives
    // 60000.25.
    c.anchor = floor_day + std::trunc((tt_mjd - floor_day) / step) * step;
  }
  // The pair is chosen for an epoch shifted by a minute, forwards near the anchor or at or below
  // the low node, otherwise backwards. An epoch just outside the current pair can then keep it
  // instead of forcing two new matrices.
  const double probe = (tt_mjd <= c.anchor + kMinute || tt_mjd <= c.t_lo) ? tt_mjd + kMinute : tt_mjd - kMinute;
  if ((probe < c.t_lo || probe > c.t_hi) && mode != 1) {
    PlacePair(c.anchor, step, probe, &c.t_lo, &c.t_hi);
    // When the epoch moves on to the next pair, the new low node is the old high one. The series
    // cache still holds it if no other epoch was asked for since, so computing low before high
    // saves a summation.
    NutationMatrix(ctx, c.t_lo, table, c.lo.data(), &c.ee_lo);
    NutationMatrix(ctx, c.t_hi, table, c.hi.data(), &c.ee_hi);
  }
  double at = tt_mjd;
  // An epoch less than a minute outside the pair is moved onto the node, so it is not
  // extrapolated.
  if (at < c.t_lo && c.t_lo - at < kMinute) {
    at = c.t_lo;
  } else if (at > c.t_hi && at - c.t_hi < kMinute) {
    at = c.t_hi;
  }
  InterpolateLinearMatrix(c.t_lo, c.t_hi, c.lo.data(), c.hi.data(), at, matrix);
  InterpolateLinear(c.t_lo, c.t_hi, c.ee_lo, c.ee_hi, at, ee);
}
