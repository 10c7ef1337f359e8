// Precession, nutation, the equation of the equinoxes and the celestial frame matrix
// against liberfa at dates from 1990 to 2030. The nutation tables come from the model-file
// generator, made linear either at each date or once for a whole model file's range.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_nutation.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/orbgen/orbgen_model.h"

namespace {

// TT MJDs from 1990 to 2030.
constexpr double kDates[] = {47892.0, 48622.5, 49500.7, 50449.25, 51544.5, 52000.123, 53736.0,
                             55000.5, 56000.9, 57754.0, 59000.6,  60000.1, 61000.75,  62502.0};

// IAU 2000 precession-rate corrections the table carries in its rate terms, radians per century.
constexpr double kDpsiRate = -0.29965 * orb::kArcsecToRad;
constexpr double kDepsRate = -0.02524 * orb::kArcsecToRad;

// Element (i, j) of a matrix stored column by column.
double Col(const double* m, int i, int j) { return m[3 * j + i]; }

TEST(OrbFramesTest, PrecessionMatchesLiberfa) {
  double worst = 0.0;
  for (double tt : kDates) {
    double ours[9];
    PrecessionMatrix(tt, ours);
    double r[3][3];
    eraPmat76(orb::kJdMinusMjd, tt, r);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        worst = std::fmax(worst, std::fabs(r[i][j] - Col(ours, i, j)));
      }
    }
  }
  EXPECT_LT(worst, 1e-14);
}

TEST(OrbFramesTest, NutationSeriesMatchesLiberfa) {
  auto ctx = orbtest::NewContext();
  double worst_psi = 0.0, worst_eps = 0.0, worst_comp = 0.0;
  for (double tt : kDates) {
    ctx->model.nutation = orbgen::BuildNutation(orbtest::Data(), tt);
    ctx->nutation_series = OrbNutationSeriesCache{};
    const OrbNutation n = NutationSeries(*ctx, tt, ctx->model.nutation);
    double dpsi = 0.0, deps = 0.0;
    eraNut00a(orb::kJdMinusMjd, tt, &dpsi, &deps);
    worst_psi = std::fmax(worst_psi, std::fabs(n.dpsi - kDpsiRate * n.t - dpsi));
    worst_eps = std::fmax(worst_eps, std::fabs(n.deps - kDepsRate * n.t - deps));
    worst_comp = std::fmax(worst_comp, std::fabs(n.complementary - eraEect00(orb::kJdMinusMjd, tt)));
  }
  // Fixed-point angles and Q30 sine and cosine: measured 2.6e-13 rad.
  EXPECT_LT(worst_psi, 1e-12);
  EXPECT_LT(worst_eps, 1e-12);
  // Twelve complementary terms out of 34: measured 1.3e-11 rad (2.7 microarcseconds).
  EXPECT_LT(worst_comp, 2e-11);
}

TEST(OrbFramesTest, OneTableServesAModelFilesRange) {
  // A model file issued at MJD 61265 is used for two years; its table is made linear at
  // the middle of the file's span.
  auto ctx = orbtest::NewContext();
  ctx->model.nutation = orbgen::BuildNutation(orbtest::Data(), (60866.0 + 61265.0 + 730.0) / 2.0);
  double worst = 0.0;
  for (double tt = 60866.0; tt <= 61995.0; tt += 37.3) {
    const OrbNutation n = NutationSeries(*ctx, tt, ctx->model.nutation);
    double dpsi = 0.0, deps = 0.0;
    eraNut00a(orb::kJdMinusMjd, tt, &dpsi, &deps);
    worst = std::fmax(worst, std::fabs(n.dpsi - kDpsiRate * n.t - dpsi));
    worst = std::fmax(worst, std::fabs(n.deps - kDepsRate * n.t - deps));
  }
  EXPECT_LT(worst, 5e-12);
}

TEST(OrbFramesTest, CelestialFrameAndEquinoxEquationMatchLiberfa) {
  auto ctx = orbtest::NewContext();
  double worst_np = 0.0, worst_ee = 0.0;
  for (double tt : kDates) {
    ctx->model.nutation = orbgen::BuildNutation(orbtest::Data(), tt);
    ctx->nutation_series = OrbNutationSeriesCache{};
    double n[9], p[9], ee = 0.0;
    NutationMatrix(*ctx, tt, ctx->model.nutation, n, &ee);
    PrecessionMatrix(tt, p);
    // liberfa: IAU 2000A nutation and the IAU 2000 precession (without frame bias).
    double dpsi = 0.0, deps = 0.0, epsa = 0.0;
    double rb[3][3], rp[3][3], rbp[3][3], rn[3][3], rbpn[3][3], np[3][3];
    eraNut00a(orb::kJdMinusMjd, tt, &dpsi, &deps);
    eraPn00(orb::kJdMinusMjd, tt, dpsi, deps, &epsa, rb, rp, rbp, rn, rbpn);
    eraRxr(rn, rp, np);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double ours = 0.0;
        for (int k = 0; k < 3; ++k) {
          ours += Col(n, i, k) * Col(p, k, j);
        }
        worst_np = std::fmax(worst_np, std::fabs(ours - np[i][j]));
      }
    }
    // The table's longitude rate term also enters the equation of the equinoxes.
    const double t = (tt - orb::kMjdJ2000) / orb::kDaysPerCentury;
    worst_ee = std::fmax(worst_ee, std::fabs(ee - kDpsiRate * t * std::cos(epsa) - eraEe00a(orb::kJdMinusMjd, tt)));
  }
  // Rate corrections applied as small rotations: measured 3.2e-11.
  EXPECT_LT(worst_np, 1e-10);
  // sin(dpsi) cos(true obliquity) against dpsi cos(mean obliquity): measured 8.4e-10 rad.
  EXPECT_LT(worst_ee, 2e-9);
}

TEST(OrbFramesTest, CachedPrecessionAndNutationInterpolate) {
  auto ctx = orbtest::NewContext();
  ctx->model.nutation = orbgen::BuildNutation(orbtest::Data(), 61000.0);
  const double t0 = 61000.3;
  double m[9], exact[9];
  // Linear interpolation between nodes 5 h (precession) and 2 h (nutation) apart.
  for (double t : {t0 - 1.2, t0, t0 + 0.1, t0 + 0.37}) {
    PrecessionAt(*ctx, 2, 5.0, t, m);
    PrecessionMatrix(t, exact);
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(exact[k], m[k], 1e-10) << t;
    }
    double ee = 0.0, ee_exact = 0.0;
    NutationAt(*ctx, 2, 2.0, t, ctx->model.nutation, m, &ee);
    NutationMatrix(*ctx, t, ctx->model.nutation, exact, &ee_exact);
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(exact[k], m[k], 5e-10) << t;
    }
    EXPECT_NEAR(ee_exact, ee, 5e-10);
  }
  EXPECT_EQ(0, ctx->status);
  // Thirty seconds past the pair's end keep the pair and return its end values.
  const double hi = ctx->nutation.t_hi;
  const double lo = ctx->nutation.t_lo;
  double ee = 0.0;
  NutationAt(*ctx, 2, 2.0, hi + 30.0 / 86400.0, ctx->model.nutation, m, &ee);
  EXPECT_EQ(hi, ctx->nutation.t_hi);
  EXPECT_EQ(lo, ctx->nutation.t_lo);
  EXPECT_EQ(ctx->nutation.ee_hi, ee);
  NutationAt(*ctx, 1, 2.0, hi, ctx->model.nutation, m, &ee);
  EXPECT_EQ(24, ctx->status);
}

TEST(OrbFramesTest, RepeatedSeriesCallIsCached) {
  auto ctx = orbtest::NewContext();
  ctx->model.nutation = orbgen::BuildNutation(orbtest::Data(), 60000.0);
  const OrbNutation a = NutationSeries(*ctx, 60000.25, ctx->model.nutation);
  ctx->model.nutation.term_count = 0;  // a recomputation would now differ
  const OrbNutation b = NutationSeries(*ctx, 60000.25, ctx->model.nutation);
  EXPECT_EQ(a.dpsi, b.dpsi);
  EXPECT_EQ(a.deps, b.deps);
  // A table without terms gives the constant, rate and complementary terms only.
  const OrbNutation c = NutationSeries(*ctx, 60000.5, ctx->model.nutation);
  EXPECT_DOUBLE_EQ(kDpsiRate * c.t, c.dpsi);
}

}  // namespace
