// Two-body routines: closed cases and the analytic element partials against differences.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_kepler.h"

namespace {

// The two-body routines are checked against closed forms where these exist and against central
// differences elsewhere. Orb_Perigee_Time_Convert goes between the angle u at an epoch and the
// perigee time tau, and Orb_Kepler_State takes the time since perigee. StateFromFitted joins the
// two, so that moving one fitted element also moves tau wherever tau depends on it. The analytic
// partials have to include that same dependence to agree.
TEST(OrbKeplerTest, CircularOrbitAtPerigee) {
  double r[3], v[3];
  const double a = 26560e3;
  Orb_Kepler_State(orb::kGm, a, 0.0, 0.96, 0.4, 0.7, 0.0, r, v);
  // P and Q for i = 0.96, node 0.4, perigee 0.7.
  const double cw = std::cos(0.7), sw = std::sin(0.7), co = std::cos(0.4), so = std::sin(0.4), ci = std::cos(0.96),
               si = std::sin(0.96);
  const double p[3] = {cw * co - sw * so * ci, cw * so + sw * co * ci, sw * si};
  const double q[3] = {-sw * co - cw * so * ci, -sw * so + cw * co * ci, cw * si};
  const double speed = std::sqrt(orb::kGm / a);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a * p[k], r[k], 1e-6);
    EXPECT_NEAR(speed * q[k], v[k], 1e-9);
  }
}

TEST(OrbKeplerTest, PerigeeTimeRoundTripAndFolding) {
  const double a = 26560e3, e = 0.02, w = 1.1, t = 5000.0;
  for (double u : {0.0, 0.5, 2.0, 3.5, 6.0}) {
    double tau = 0.0, back = 0.0;
    double uu = u;
    // Mode 2 turns u into tau and mode 1 turns it back, so the pair must return the starting
    // angle. The call gets a copy, which leaves u as the expected value.
    Orb_Perigee_Time_Convert(2, a, e, w, t, &tau, &uu);
    Orb_Perigee_Time_Convert(1, a, e, w, t, &tau, &back);
    EXPECT_NEAR(u, back, 1e-9) << u;
  }
  // nu + w = -0.5 and 2 pi + 0.5 (circular orbit, tau = t, nu = 0).
  double tau = 100.0, u = 0.0;
  Orb_Perigee_Time_Convert(1, a, 0.0, -0.5, 100.0, &tau, &u);
  // The angle is folded into one turn: -0.5 comes back as about 5.783, and an angle past a full
  // turn loses 2 pi.
  EXPECT_NEAR(6.2831853071796 - 0.5, u, 1e-12);
  Orb_Perigee_Time_Convert(1, a, 0.0, 6.2831853071796 + 0.5, 100.0, &tau, &u);
  EXPECT_NEAR(0.5, u, 1e-12);
}

// State at t from (a, e, i, node, perigee, u at t_e).
void StateFromFitted(const double el[6], double t_e, double t, double r[3], double v[3]) {
  double tau = 0.0;
  double u = el[5];
  Orb_Perigee_Time_Convert(2, el[0], el[1], el[4], t_e, &tau, &u);
  Orb_Kepler_State(orb::kGm, el[0], el[1], el[2], el[3], el[4], t - tau, r, v);
}

TEST(OrbKeplerTest, ElementPartialsMatchDifferences) {
  auto ctx = std::make_unique<OrbContext>();
  const double el[6] = {26560e3, 0.012, 0.96, 1.3, 0.8, 2.1};
  const double t_e = 0.0;
  for (double t : {0.0, 3600.0, 20000.0}) {
    double tau = 0.0;
    double u = el[5];
    Orb_Perigee_Time_Convert(2, el[0], el[1], el[4], t_e, &tau, &u);
    double pp[45] = {}, vp[45] = {};
    Orb_Element_Partials(*ctx, 1, 5, t, t_e, el[0], el[1], el[2], el[3], el[4], tau, pp, vp);
    // One metre for the semi-major axis, 1e-7 for the eccentricity and the angles.
    const double steps[6] = {1.0, 1e-7, 1e-7, 1e-7, 1e-7, 1e-7};
    for (int p = 0; p < 6; ++p) {
      double hi[6], lo[6];
      for (int k = 0; k < 6; ++k) {
        hi[k] = lo[k] = el[k];
      }
      hi[p] += steps[p];
      lo[p] -= steps[p];
      double rh[3], vh[3], rl[3], vl[3];
      StateFromFitted(hi, t_e, t, rh, vh);
      StateFromFitted(lo, t_e, t, rl, vl);
      for (int ax = 0; ax < 3; ++ax) {
        const double dr = (rh[ax] - rl[ax]) / (2 * steps[p]);
        const double dv = (vh[ax] - vl[ax]) / (2 * steps[p]);
        // Rows are axes with 15 columns, of which the first six are the elements. The absolute
        // 2e-2 allows for rounding: doubles near 2.6e7 are 3.7e-9 apart, and dividing by 2e-7
        // gives about 0.02.
        EXPECT_NEAR(dr, pp[ax * 15 + p], 1e-4 * std::fabs(dr) + 2e-2) << "t " << t << " p " << p;
        EXPECT_NEAR(dv, vp[ax * 15 + p], 1e-4 * std::fabs(dv) + 2e-5) << "t " << t << " p " << p;
      }
    }
  }
  EXPECT_EQ(0, ctx->status);
  // Zeroed again, so a nonzero pp[0] below proves that the call wrote partials even though it set
  // status 37.
  double pp[45] = {}, vp[45] = {};
  Orb_Element_Partials(*ctx, 1, 33, 0.0, 0.0, el[0], el[1], el[2], el[3], el[4], 0.0, pp, vp);
  EXPECT_EQ(37, ctx->status);
  EXPECT_NE(0.0, pp[0]);
  Orb_Element_Partials(*ctx, 2, 5, 0.0, 0.0, el[0], el[1], el[2], el[3], el[4], 0.0, pp, vp);
  EXPECT_EQ(36, ctx->status);
}

TEST(OrbKeplerTest, OrbitalFrameAndPolynomials) {
  const double r[3] = {7e6, 1e6, 0}, v[3] = {-1e3, 7e3, 100};
  double out[3];
  Orb_To_Orbital_Frame(r, r, v, out);
  EXPECT_NEAR(std::sqrt(49e12 + 1e12), out[0], 1e-6);
  // Here r and v are perpendicular, since -7e9 and 7e9 cancel, so the whole length of r falls on
  // the first axis.
  EXPECT_NEAR((-7e9 + 7e9) / std::sqrt(1e6 + 49e6 + 1e4), out[1], 1e-6);
  EXPECT_NEAR(0.0, out[2], 1e-6);
  // Two columns, degree 3, evaluated at x = 1: sums of the coefficients.
  const double c[8] = {1, 10, 2, 20, 3, 30, 4, 40};
  double vals[4];
  Orb_Eval_Partials(1, 3, 2, 7200.0, 7200.0, c, vals);
  EXPECT_DOUBLE_EQ(10.0, vals[0]);
  EXPECT_DOUBLE_EQ(100.0, vals[1]);
  // The derivative in x is 2 + 6 + 12 = 20, and dividing by the 7200 s interval makes it a rate.
  // Values for both columns come first, then their rates.
  EXPECT_DOUBLE_EQ((2 + 2 * 3 + 3 * 4) / 7200.0, vals[2]);
  EXPECT_DOUBLE_EQ((20 + 2 * 30 + 3 * 40) / 7200.0, vals[3]);
}

}  // namespace
