// Force model, radiation pressure, shadows and solid tides: gradient against differences,
// parameter partials, the shadow switches of an eclipse season, the tide coefficients
// against the IERS formula, and the edge cases of each routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_earth_rotation.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_force_model.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_radiation.h"
#include "engine/orb/orb_solid_tides.h"
#include "engine/orb/tests/orb_force_test_support.h"

namespace {

using orbtest::PredictionFixture;

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct Eval {
  double acc[3];
  double grad[9];
  double total[3];
};

Eval Force(OrbContext& ctx, double t, const double state[6], const OrbForceOptions& options = OrbForceOptions{}) {
  Eval e{};
  OrbParamList none;
  double unused[3];
  Orb_Force_Model(ctx, t, state, 0, none, options, e.acc, e.grad, unused);
  double gr[3];
  MatVec3(state, e.grad, gr);
  for (int i = 0; i < 3; ++i) e.total[i] = e.acc[i] + gr[i];
  return e;
}

TEST_F(PredictionFixture, GradientMatchesDifferencesOfTheAcceleration) {
  double s[6];
  orbtest::GpsState(s);
  const Eval e = Force(*ctx_, 0.3, s);
  EXPECT_EQ(0, ctx_->status);
  const double h = 10.0;
  for (int j = 0; j < 3; ++j) {
    double a[6], b[6];
    std::memcpy(a, s, sizeof a);
    std::memcpy(b, s, sizeof b);
    a[j] += h;
    b[j] -= h;
    const Eval ea = Force(*ctx_, 0.3, a);
    const Eval eb = Force(*ctx_, 0.3, b);
    for (int i = 0; i < 3; ++i) {
      const double fd = (ea.total[i] - eb.total[i]) / (2 * h);
      EXPECT_NEAR(fd, e.grad[3 * i + j], 1e-5 * std::fabs(e.grad[0])) << i << j;
    }
  }
  // Against the central term alone the rest is the perturbation: J2 and the third bodies.
  const double r = Norm(s);
  double central[3];
  for (int i = 0; i < 3; ++i) central[i] = -orb::kGm * s[i] / (r * r * r);
  const double d[3] = {e.total[0] - central[0], e.total[1] - central[1], e.total[2] - central[2]};
  EXPECT_GT(Norm(d), 1e-6);
  EXPECT_LT(Norm(d), 1e-4);
}

TEST_F(PredictionFixture, EmpiricalPartialsAreTheResponseToEachParameter) {
  double s[6];
  orbtest::GpsState(s);
  constexpr int kParams = 16;
  OrbParamList list;
  for (int p = 0; p < kParams; ++p) {
    list.kind[p] = 3;
    list.index[p] = p + 1;
  }
  list.kind[1] = 1;  // not a force parameter: its column is left alone
  const OrbForceOptions options;
  double partials[3 * kParams];
  for (double& v : partials) v = 5.0;
  double acc[3], grad[9];
  Orb_Force_Model(*ctx_, 0.2, s, kParams, list, options, acc, grad, partials);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0.0, partials[3 * 2 + i]);   // index 3: a state parameter
    EXPECT_EQ(5.0, partials[3 * 1 + i]);   // kind 1
    EXPECT_EQ(5.0, partials[3 * 15 + i]);  // index 16
  }
  const Eval base = Force(*ctx_, 0.2, s);
  for (int k = 0; k < 9; ++k) {
    const double delta = 1e-9;
    ctx_->force.p[k] = delta;
    const Eval moved = Force(*ctx_, 0.2, s);
    ctx_->force.p[k] = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double fd = (moved.acc[i] - base.acc[i]) / delta;
      EXPECT_NEAR(fd, partials[3 * (6 + k) + i] * ctx_->force.scale[6 + k], 1e-6) << k << i;
    }
  }
}

TEST_F(PredictionFixture, ShadowOverrideAndEmptySatelliteTable) {
  double s[6];
  orbtest::GpsState(s);
  const Eval sunlit = Force(*ctx_, 0.2, s);
  ctx_->force.shadow_override = 1;
  const Eval shaded = Force(*ctx_, 0.2, s);
  const double d[3] = {sunlit.acc[0] - shaded.acc[0], sunlit.acc[1] - shaded.acc[1], sunlit.acc[2] - shaded.acc[2]};
  // A GPS satellite's radiation pressure: about 1e-7 m/s^2.
  EXPECT_GT(Norm(d), 3e-8);
  EXPECT_LT(Norm(d), 3e-7);
  ctx_->force.shadow_override = -1;
  EXPECT_EQ(0, ctx_->status);
  ctx_->model.satellite_count = 0;
  const Eval empty = Force(*ctx_, 0.2, s);
  EXPECT_EQ(29, ctx_->status);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(shaded.acc[i], empty.acc[i], 1e-15);
}

// An orbit in the plane of the Sun: the satellite crosses the Earth's shadow where the
// cylinder's edge says, and the radiation pressure switches off exactly there.
TEST_F(PredictionFixture, EclipseSeasonShadowSwitchesAtTheCylinderEdge) {
  OrbFrameValues fv;
  const double t = 0.5;
  Orb_Setup_Epoch_Frames(*ctx_, orbtest::kBaseEpoch + t, kFramesAll, 0, 0, 0, &fv, ctx_->model.nutation);
  double sh[3] = {fv.sun[0] / fv.sun[3], fv.sun[1] / fv.sun[3], fv.sun[2] / fv.sun[3]};
  double nh[3] = {-sh[2] * sh[0], -sh[2] * sh[1], 1.0 - sh[2] * sh[2]};
  const double nn = Norm(nh);
  for (double& v : nh) v /= nn;
  const double radius = 26560e3;
  const double speed = std::sqrt(orb::kGm / radius);
  const double edge = M_PI - std::asin(orb::srp::kShadowRadius / radius);
  int switches = 0;
  int previous = -1;
  double switch_angle = 0.0;
  for (double a = edge - 0.01; a < edge + 0.01; a += 1e-4) {
    double s[6];
    for (int i = 0; i < 3; ++i) {
      s[i] = radius * (std::cos(a) * sh[i] + std::sin(a) * nh[i]);
      s[3 + i] = speed * (-std::sin(a) * sh[i] + std::cos(a) * nh[i]);
    }
    const int flag = EarthShadow(s, fv.sun);
    if (previous >= 0 && flag != previous) {
      ++switches;
      switch_angle = a;
    }
    previous = flag;
    ctx_->force.shadow_override = -1;
    const Eval free = Force(*ctx_, t, s);
    ctx_->force.shadow_override = 1;
    const Eval dark = Force(*ctx_, t, s);
    const double d[3] = {free.acc[0] - dark.acc[0], free.acc[1] - dark.acc[1], free.acc[2] - dark.acc[2]};
    if (flag == 1) {
      EXPECT_EQ(0.0, Norm(d)) << a;
    } else {
      EXPECT_GT(Norm(d), 3e-8) << a;
    }
  }
  ASSERT_EQ(1, switches);  // from sunlit into shadow
  EXPECT_EQ(1, previous);
  EXPECT_NEAR(edge, switch_angle, 1.5e-4);
}

TEST(RadiationTest, EarthShadowEdges) {
  const double sun[4] = {1.5e11, 0.0, 0.0, 1.5e11};
  struct Case {
    double p[3];
    int flag;
  } cases[] = {
      {{-2.6e7, 0.0, 0.0}, 1},
      {{2.6e7, 0.0, 0.0}, 0},
      {{-2.6e7, 6367395.0, 0.0}, 1},
      {{-2.6e7, 0.0, 6367395.2}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.flag, EarthShadow(c.p, sun)) << c.p[1] << c.p[2];
}

TEST(RadiationTest, MoonShadowFractions) {
  const double p[3] = {0.0, 0.0, 0.0};
  const double sun[4] = {1.5e11, 0.0, 0.0, 1.5e11};
  double nu, mag, d1, d2;
  // Centred, Moon disc smaller and larger than the Sun's.
  const double far_moon[4] = {4.0e8, 0.0, 0.0, 4.0e8};
  MoonShadow(p, far_moon, sun, &nu, &mag, &d1, &d2);
  const double rm = 1738000.0 / 4.0e8, rs = 696000000.0 / 1.5e11;
  EXPECT_NEAR(1.0 - rm * rm / (rs * rs), nu, 1e-12);
  const double near_moon[4] = {3.0e8, 0.0, 0.0, 3.0e8};
  MoonShadow(p, near_moon, sun, &nu, &mag, &d1, &d2);
  EXPECT_EQ(0.0, nu);
  EXPECT_EQ(1.0, mag);
  // Discs just touching: no eclipse.
  const double r_m = 1738000.0 / 3.8e8;
  const double sep = r_m + rs;
  const double touch[4] = {3.8e8 * std::cos(sep), 3.8e8 * std::sin(sep), 0.0, 3.8e8};
  MoonShadow(p, touch, sun, &nu, &mag, &d1, &d2);
  EXPECT_NEAR(0.0, d1, 1e-12);
  // Half way into the Sun: a partial eclipse between the two.
  const double half[4] = {3.8e8 * std::cos(rs), 3.8e8 * std::sin(rs), 0.0, 3.8e8};
  MoonShadow(p, half, sun, &nu, &mag, &d1, &d2);
  EXPECT_GT(nu, 0.5);
  EXPECT_LT(nu, 1.0);
  EXPECT_NEAR((rs + r_m - rs) / (2 * rs), mag, 1e-9);
}

// One satellite record of the given model type and block, mass 1000 kg.
std::array<uint8_t, 3080> Table(int type, int block, double mass = 1000.0) {
  std::array<uint8_t, 3080> t{};
  orb::PutF64(t.data() + orb::srp::kRecordMass, mass);
  orb::PutI32(t.data() + orb::srp::kRecordId, 7);
  orb::PutI32(t.data() + orb::srp::kRecordBlock, block);
  orb::PutI32(t.data() + orb::srp::kRecordType, type);
  return t;
}

TEST(RadiationTest, ModelTypesAndRefusals) {
  auto ctx = std::make_unique<OrbContext>();
  const double state[6] = {0.0, 2.6e7, 0.0, -3.9e3, 0.0, 0.0};
  const double y_axis[3] = {0.0, 0.0, 1.0};
  // Sun au astronomical units along x, y_offset along y.
  auto run = [&](const std::array<uint8_t, 3080>& t, double au, double y_offset, double acc[3], double* factor) {
    const double x = au * 1.4959787e11;
    const double sun[4] = {x, y_offset, 0.0, std::hypot(x, y_offset)};
    acc[0] = acc[1] = acc[2] = 0.0;
    RadiationPressure(*ctx, 60000.0, 7, state, sun, y_axis, 0.3, 0.4, 0.1, acc, factor, t.data(), 1);
  };
  double acc[3], f = 0.0;
  // Type 1, block 1, the Sun square to the satellite's radius (epsilon 90 degrees):
  // ez = (0, -1, 0), ex = -(Y x ez) = (-1, 0, 0), D = (1, 0, 0).
  run(Table(1, 1), 1.0, 2.6e7, acc, &f);
  const double e = M_PI / 2;
  const double x = 0.08 * std::sin(2 * e + 0.9) - 0.01 * std::sin(e) - 0.06 * std::cos(4 * e + 0.08) + 0.08;
  const double z = 0.2 * std::sin(2 * e - 0.3) - 0.03 * std::sin(4 * e);
  EXPECT_NEAR(std::pow(149597870000.0 / 1.4959787e11, 2), f, 1e-12);
  const double expect[3] = {f * 1e-5 * (-x - 4.54) / 1000.0, f * 1e-5 * (-z) / 1000.0, 0.0};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expect[i], acc[i], 1e-22);
  const double dn = std::hypot(1.4959787e11, 2.6e7);
  // Type 9: the Y bias stays while the rest falls with the square of the distance.
  double near_acc[3], far_acc[3], f1 = 0.0, f2 = 0.0;
  run(Table(9, 4), 1.0, 0.0, near_acc, &f1);
  run(Table(9, 4), 2.0, 0.0, far_acc, &f2);
  EXPECT_NEAR(f1 / 4.0, f2, 1e-6 * f1);
  const double cos_eps = 2.6e7 / dn;
  const double bias = 1e-9 * (0.5 * std::sin(0.4) + 0.3 / std::sin(0.4) + 0.1) * cos_eps;
  EXPECT_NEAR(-bias, near_acc[2] - 0.0, 1e-3 * std::fabs(bias) + 1e-18);
  // Mass 0 and a Sun in the orbit plane for type 9 are refused with status 41.
  ctx->status = 0;
  run(Table(1, 2, 0.0), 1.0, 0.0, acc, &f);
  EXPECT_EQ(41, ctx->status);
  EXPECT_TRUE(std::isfinite(acc[0]));
  EXPECT_EQ(0.0, acc[0]);
  // An empty table writes no factor; an unknown satellite only the factor; an early epoch flags 28.
  f = -1.0;
  const double sun[4] = {1.5e11, 0.0, 0.0, 1.5e11};
  RadiationPressure(*ctx, 60000.0, 7, state, sun, y_axis, 0, 0, 0, acc, &f, Table(1, 1).data(), 0);
  EXPECT_EQ(-1.0, f);
  acc[0] = acc[1] = acc[2] = 0.0;
  RadiationPressure(*ctx, 49999.0, 8, state, sun, y_axis, 0, 0, 0, acc, &f, Table(1, 1).data(), 1);
  EXPECT_EQ(28, ctx->status);
  EXPECT_GT(f, 0.9);
  EXPECT_EQ(0.0, acc[0]);
}

TEST(RadiationTest, SunAnglesInTheOrbitPlane) {
  const double node = 0.7, inc = 0.9, beta = 0.3, u_sun = 1.1;
  double state[6];
  Orb_Kepler_State(orb::kGm, 26560e3, 0.0, inc, node, 0.0, 0.0, state, state + 3);
  EXPECT_NEAR(0.0, ArgumentOfLatitude(state), 1e-12);
  // The Sun given in the orbit frame, carried back to the inertial frame.
  const double in_orbit[3] = {std::cos(beta) * std::cos(u_sun), std::cos(beta) * std::sin(u_sun), std::sin(beta)};
  double r1[9], r3[9], v[3], sun[4];
  AxisRotation(1, inc, r1);
  AxisRotation(3, node, r3);
  MatTransVec3(in_orbit, r1, v);
  MatTransVec3(v, r3, sun);
  sun[3] = 1.0;
  double b = 0.0, u = 0.0;
  SunOrbitAngles(sun, state, &b, &u);
  EXPECT_NEAR(beta, b, 1e-12);
  EXPECT_NEAR(u_sun, u, 1e-12);
  const double quarter = M_PI / 2 * std::sqrt(std::pow(26560e3, 3) / orb::kGm);
  Orb_Kepler_State(orb::kGm, 26560e3, 0.0, inc, node, 0.0, quarter, state, state + 3);
  EXPECT_NEAR(M_PI / 2, ArgumentOfLatitude(state), 1e-9);
}

// The IERS frequency-independent degree-2 and 3 corrections with normalised Legendre
// functions from the standard library.
TEST_F(PredictionFixture, TideCoefficientsFollowTheIersFormula) {
  OrbFrameValues fv;
  Orb_Setup_Epoch_Frames(*ctx_, orbtest::kBaseEpoch + 0.4, kFramesAll, 0, 0, 0, &fv, ctx_->model.nutation);
  double w[9];
  RotationFromAngles(*ctx_, 1.3, 1e-6, 2e-6, w);
  double dc[15], ds[15];
  SolidTideCoefficients(*ctx_, fv.sun, fv.moon, orbtest::kBaseEpoch + 0.4, 1.3, fv.precession, fv.nutation, w, 0, 0, 0,
                        ctx_->model.tide_waves.data(), dc, ds);
  double ec[15] = {}, es[15] = {};
  const double gm_ratio[2] = {4.902789e12 / orb::kGm, 1.327125e20 / orb::kGm};
  const double love[2][4] = {{0.29525, 0.29470, 0.29801, 0.0}, {0.093, 0.093, 0.093, 0.094}};
  const double* bodies[2] = {fv.moon, fv.sun};
  for (int b = 0; b < 2; ++b) {
    double v[3];
    MatTransVec3(bodies[b], fv.precession, v);
    MatTransVec3(v, fv.nutation, v);
    MatVec3(v, w, v);
    const double r = Norm(v);
    const double lat = std::asin(v[2] / r), lon = std::atan2(v[1], v[0]);
    for (int n = 2; n <= 3; ++n) {
      for (int m = 0; m <= n; ++m) {
        double f = 1.0;
        for (int k = n - m + 1; k <= n + m; ++k) f *= k;
        const double norm = std::sqrt((m == 0 ? 1.0 : 2.0) * (2 * n + 1) / f);
        const double pnm = norm * std::assoc_legendre(n, m, std::sin(lat));
        const double amp = love[n - 2][m] / (2 * n + 1) * gm_ratio[b] * std::pow(6378137.0 / r, n + 1) * pnm;
        ec[n * (n + 1) / 2 + m] += amp * std::cos(m * lon);
        es[n * (n + 1) / 2 + m] += amp * std::sin(m * lon);
      }
    }
  }
  for (const int idx : {3, 5, 6, 7, 8, 9}) {
    EXPECT_NEAR(ec[idx], dc[idx], 1e-6 * std::fabs(ec[idx]) + 1e-15) << idx;
    if (idx != 3 && idx != 6) {
      EXPECT_NEAR(es[idx], ds[idx], 1e-6 * std::fabs(es[idx]) + 1e-15) << idx;
    }
  }
  // The tide-system flag takes the permanent part out of C20.
  double dc1[15], ds1[15];
  SolidTideCoefficients(*ctx_, fv.sun, fv.moon, orbtest::kBaseEpoch + 0.4, 1.3, fv.precession, fv.nutation, w, 0, 0, 1,
                        ctx_->model.tide_waves.data(), dc1, ds1);
  EXPECT_DOUBLE_EQ(dc[3] + 4.10814658725e-09, dc1[3]);
  // The mean pole (0.033", 0.331") gives no pole-tide change of C21, S21.
  double dcp[15], dsp[15];
  SolidTideCoefficients(*ctx_, fv.sun, fv.moon, orbtest::kBaseEpoch + 0.4, 1.3, fv.precession, fv.nutation, w,
                        0.033 * orb::kArcsecToRad, 0.331 * orb::kArcsecToRad, 0, ctx_->model.tide_waves.data(), dcp,
                        dsp);
  // At the mean pole the pole tide vanishes: C21 and S21 lose exactly its constant terms.
  EXPECT_NEAR(dc[4] - 4.257e-11, dcp[4], 1e-13);
  EXPECT_NEAR(ds[4] + 4.2699e-10, dsp[4], 1e-13);
}

TEST(TideTest, BodiesOnTheAxisChangeOnlyZonalTermsAndWavesNeedALeadingRun) {
  auto ctx = std::make_unique<OrbContext>();
  double identity[9];
  AxisRotation(3, 0.0, identity);
  const double moon[4] = {0.0, 0.0, 3.8e8, 3.8e8};
  const double sun[4] = {0.0, 0.0, -1.5e11, 1.5e11};
  std::array<uint8_t, 424> waves{};
  for (int w = 0; w < 4; ++w) {
    orb::PutI32(waves.data() + 384 + 4 * w, w == 0 ? 5 : 2);  // the first wave has degree 5
    orb::PutF64(waves.data() + 160 + 8 * w, 3.0);
  }
  ctx->ocean_waves.water_density = 1025.0;
  double dc[15], ds[15];
  SolidTideCoefficients(*ctx, sun, moon, 60000.0, 0.7, identity, identity, identity, 0, 0, 0, waves.data(), dc, ds);
  EXPECT_EQ(0, ctx->ocean_waves.accepted);
  for (int idx = 3; idx < 15; ++idx) {
    const bool zonal = idx == 3 || idx == 6 || idx == 10;
    if (idx == 4) continue;  // C21 and S21 carry the diurnal and pole-tide terms
    if (!zonal) {
      EXPECT_NEAR(0.0, dc[idx], 1e-25) << idx;
    } else {
      EXPECT_NE(0.0, dc[idx]) << idx;
    }
  }
  // A valid first wave is taken.
  orb::PutI32(waves.data() + 384, 2);
  orb::PutI32(waves.data() + 400, 2);
  ctx->ocean_waves.first_call = true;
  SolidTideCoefficients(*ctx, sun, moon, 60000.0, 0.7, identity, identity, identity, 0, 0, 0, waves.data(), dc, ds);
  EXPECT_EQ(4, ctx->ocean_waves.accepted);
}

}  // namespace
