// The gravity field against an independent spherical-harmonic sum built on
// std::assoc_legendre, its gradient against finite differences, and the field's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_gravity.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/orbgen/orbgen_model.h"

namespace {

// The tests evaluate the non-central gravity field at fixed points and compare it with values
// reached by other routes. Field chains the two routines under test: GravityFieldAcceleration
// fills first and second derivatives, and GravityToCartesian turns them into an acceleration and a
// 3x3 gradient. Potential sums the same coefficients separately, so its differences check the
// acceleration, while differences of the acceleration check the gradient. The context carries the
// status code out of the calls.
constexpr int kDegree = 12;
constexpr double kR = orb::gravity::kRadius;

// The result is a double because degree 12 with order 12 needs 24!, far beyond the range of an
// int.
double Factorial(int n) { return n <= 1 ? 1.0 : n * Factorial(n - 1); }

// Potential of degrees 1..n_max (no central term) from unnormalised functions without the
// Condon-Shortley phase, normalised here.
double Potential(const OrbGravityField& g, int n_max, const double p[3]) {
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  const double sin_phi = p[2] / r;
  const double lambda = std::atan2(p[1], p[0]);
  double sum = 0.0;
  for (int n = 1; n <= n_max; ++n) {
    for (int m = 0; m <= n; ++m) {
      const double norm = std::sqrt((m == 0 ? 1.0 : 2.0) * (2 * n + 1) * Factorial(n - m) / Factorial(n + m));
      const double pnm = norm * std::assoc_legendre(n, m, sin_phi);
      // Coefficients lie in a triangle, degree after degree: (2,0) is at 3 and (4,4) at 14, so
      // degrees 0 to 4 fill the first 15 places.
      const int idx = n * (n + 1) / 2 + m;
      sum += std::pow(kR / r, n) * pnm * (g.c[idx] * std::cos(m * lambda) + g.s[idx] * std::sin(m * lambda));
    }
  }
  return orb::kGm / r * sum;
}

void Field(OrbContext& ctx, const OrbGravityField& g, int n_max, const double p[3], double acc[3], double grad[9]) {
  double dv[3], d2v[9];
  GravityFieldAcceleration(ctx, n_max, g.c.data(), g.s.data(), p, 2, dv, d2v);
  GravityToCartesian(p, 0, dv, d2v, acc, grad);
}

OrbGravityField Jgm3() { return orbgen::BuildGravity(orbtest::Data()); }

// Positions at GPS and low altitudes, both hemispheres, all quadrants.
constexpr double kPositions[][3] = {
    {26560e3 * 0.6, 26560e3 * 0.64, 26560e3 * 0.48},
    {-1.2e7, 2.1e7, -1.1e7},
    {7.0e6, -1.0e5, 3.0e5},
    {-2.0e6, -3.0e6, -6.2e6},
};

TEST(GravityTest, AccelerationMatchesAnIndependentSumAndGradientMatchesDifferences) {
  auto ctx = std::make_unique<OrbContext>();
  const OrbGravityField g = Jgm3();
  for (const auto& p : kPositions) {
    double acc[3], grad[9];
    Field(*ctx, g, kDegree, p, acc, grad);
    EXPECT_EQ(0, ctx->status);
    const double h = 5.0;
    const double scale = std::sqrt(acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2]);
    for (int i = 0; i < 3; ++i) {
      double a[3] = {p[0], p[1], p[2]};
      double b[3] = {p[0], p[1], p[2]};
      a[i] += h;
      b[i] -= h;
      // A central difference over 10 m. Neither Potential nor Field includes the central GM/r
      // term, so the two sides compare directly.
      const double fd = (Potential(g, kDegree, a) - Potential(g, kDegree, b)) / (2 * h);
      EXPECT_NEAR(fd, acc[i], 1e-7 * scale) << i;
      // Gradient column i from the routine's own acceleration.
      double acc_a[3], acc_b[3], unused[9];
      Field(*ctx, g, kDegree, a, acc_a, unused);
      Field(*ctx, g, kDegree, b, acc_b, unused);
      for (int j = 0; j < 3; ++j) {
        const double d = (acc_a[j] - acc_b[j]) / (2 * h);
        // Row j is the acceleration component and column i the coordinate that was moved.
        EXPECT_NEAR(d, grad[3 * j + i], 1e-6 * std::fabs(grad[0]) + 1e-17) << i << j;
      }
    }
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // The gradient holds second derivatives of a potential, so it must be symmetric.
        EXPECT_NEAR(grad[3 * i + j], grad[3 * j + i], 1e-12 * std::fabs(grad[0]));
      }
    }
  }
}

TEST(GravityTest, PureC20IsTheClosedFormJ2Field) {
  auto ctx = std::make_unique<OrbContext>();
  OrbGravityField g;
  g.c[3] = -4.84165e-4;
  // Undoes the normalisation, sqrt(2n + 1) at n = 2, and flips the sign: J2 comes to about
  // 1.08263e-3.
  const double j2 = -std::sqrt(5.0) * g.c[3];
  for (const auto& p : kPositions) {
    double acc[3], grad[9];
    Field(*ctx, g, 12, p, acc, grad);
    const double r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    const double r = std::sqrt(r2);
    const double k = -1.5 * j2 * orb::kGm * kR * kR / (r2 * r2 * r);
    // At the first position r is 26560 km and z/r is 0.48, so z2 is 1.152: x and y are scaled by
    // -0.152 and z by 1.848.
    const double z2 = 5.0 * p[2] * p[2] / r2;
    const double expect[3] = {k * p[0] * (1 - z2), k * p[1] * (1 - z2), k * p[2] * (3 - z2)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(expect[i], acc[i], 1e-12 * std::fabs(k) * r);
    }
  }
}

TEST(GravityTest, DegreeFourReusesTheFullEvaluation) {
  auto ctx = std::make_unique<OrbContext>();
  const OrbGravityField g = Jgm3();
  OrbGravityField low;
  for (int i = 0; i < 15; ++i) {
    low.c[i] = g.c[i];
    low.s[i] = g.s[i];
  }
  low.c[1] = 1e-9;  // a degree-1 term is summed as well
  const double* p = kPositions[1];
  double full[3], grad[9];
  Field(*ctx, g, kDegree, p, full, grad);
  double dv4[3];
  // Runs on the context that has just evaluated degree 12 at the same point, so keep it after that
  // call and on the same p; the fresh context below shows what the result has to be.
  GravityFieldAcceleration(*ctx, 4, low.c.data(), low.s.data(), p, 1, dv4, nullptr);
  // The same degrees evaluated from scratch (degree 12 with zeros above 4).
  auto fresh = std::make_unique<OrbContext>();
  double dv[3], d2v[9];
  GravityFieldAcceleration(*fresh, kDegree, low.c.data(), low.s.data(), p, 2, dv, d2v);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(dv[i], dv4[i], 1e-14 * std::fabs(dv[0]) + 1e-20);
  }
  // C00 never contributes.
  OrbGravityField only_c00;
  only_c00.c[0] = 1.0;
  GravityFieldAcceleration(*fresh, kDegree, only_c00.c.data(), only_c00.s.data(), p, 2, dv, d2v);
  EXPECT_EQ(0.0, dv[0]);
}

TEST(GravityTest, PolarAxisFlagsStatusTwo) {
  auto ctx = std::make_unique<OrbContext>();
  const OrbGravityField g = Jgm3();
  const double p[3] = {0.0, 0.0, 2.0e7};
  double dv[3], d2v[9];
  GravityFieldAcceleration(*ctx, kDegree, g.c.data(), g.s.data(), p, 2, dv, d2v);
  // On the axis x and y are both zero and the longitude is undefined. The call reports this
  // through the status, and the first derivative must still be finite.
  EXPECT_EQ(2, ctx->status);
  EXPECT_TRUE(std::isfinite(dv[0]));
}

}  // namespace
