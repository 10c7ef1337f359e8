// Arc corrections: the parabola events, the shadow cylinder, the end-point bend, and the
// Earth-shadow correction against a finely stepped integration that tests the shadow itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/orb/orb_arc_corrections.h"
#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_radiation.h"
#include "engine/orb/tests/orb_force_test_support.h"

namespace {

using namespace orbtest;

TEST(OrbArcCorrectionsTest, ParabolaEvents) {
  const struct {
    int selector;
    double y[3];
    int count;
    int codes[3];
    double times[3];
  } cases[] = {
      // y = x^2 - 0.25 through x = -1, 0, 1: roots at -0.5 and 0.5, minimum at 0.
      {1, {0.75, -0.25, 0.75}, 3, {-1, -2, 1}, {-1.5, -1.0, -0.5}},
      // Only the newest interval (0, 1] is searched from the third sample on.
      {2, {-1.5, -0.5, 0.5}, 1, {1, 0, 0}, {-0.5, 0, 0}},
      {2, {-0.5, 0.5, 1.5}, 0, {0, 0, 0}, {0, 0, 0}},
      {1, {-0.5, 0.5, 1.5}, 1, {1, 0, 0}, {-1.5, 0, 0}},
      // A maximum between two falling and rising crossings.
      {1, {-0.75, 0.25, -0.75}, 3, {1, 2, -1}, {-1.5, -1.0, -0.5}},
      // A straight line falling through zero at x = 0.5.
      {1, {1.0, 0.5, 0.0}, 1, {-1, 0, 0}, {0.0, 0, 0}},
      // Nothing: positive and rising.
      {2, {1.0, 2.0, 3.0}, 0, {0, 0, 0}, {0, 0, 0}},
      // A minimum just past the newest sample belongs to the next triple, where the middle
      // sample is the lowest, even though that triple's vertex lies before its middle.
      {2, {-4.800, -5.232, -5.378}, 0, {0, 0, 0}, {0, 0, 0}},
      {2, {-5.232, -5.378, -5.197}, 1, {-2, 0, 0}, {-1.0 - 0.0175 / 0.327, 0, 0}},
  };
  for (const auto& c : cases) {
    int count = -1;
    int codes[3] = {};
    double times[3] = {}, extremum = 0.0;
    ParabolaEvents(c.selector, c.y[0], c.y[1], c.y[2], &count, codes, times, &extremum);
    ASSERT_EQ(c.count, count) << c.y[0] << " " << c.y[1] << " " << c.y[2];
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(c.codes[i], codes[i]) << i;
      EXPECT_NEAR(c.times[i], times[i], 1e-9) << i;
    }
  }
}

TEST(OrbArcCorrectionsTest, ShadowCylinder) {
  const double sun[4] = {1.5e11, 0.0, 0.0, 1.5e11};
  const struct {
    double r[3];
    int flag;
    double g3;
  } cases[] = {
      {{-2.6e7, 0.0, 0.0}, 1, -6378136.0},           // on the axis behind the Earth
      {{-2.6e7, 7.0e6, 0.0}, 0, 7.0e6 - 6378136.0},  // beside the cylinder
      {{2.6e7, 0.0, 0.0}, 0, 2.6e7 - 6378136.0},     // day side: the distance from the centre
      {{0.0, 2.6e7, 0.0}, 0, 2.6e7 - 6378136.0},     // continuous across the terminator plane
  };
  for (const auto& c : cases) {
    int flag = -1;
    double g3 = 0.0;
    CylinderShadowDistance(c.r, sun, &flag, &g3);
    EXPECT_EQ(c.flag, flag);
    EXPECT_NEAR(c.g3, g3, 1e-3);
  }
}

TEST(OrbArcCorrectionsTest, EndCorrectionReachesItsTargetsAndKeepsTheStart) {
  double c[12] = {5.0, -3.0, 2.0, 1.0, 0.5};
  const double before0 = c[0], slope0 = c[1];
  const double dp = 4.0, dq = 0.25, dt = 7200.0;
  double end_before = 0.0, rate_before = 0.0;
  for (int k = 0; k < 12; ++k) {
    end_before += c[k];
    rate_before += k * c[k];
  }
  ArcEndCorrection(c, 1, 12, 1, &dp, &dq, dt);
  double end = 0.0, rate = 0.0;
  for (int k = 0; k < 12; ++k) {
    end += c[k];
    rate += k * c[k];
  }
  EXPECT_DOUBLE_EQ(before0, c[0]);
  EXPECT_DOUBLE_EQ(slope0, c[1]);
  EXPECT_NEAR(end_before + dp, end, 1e-9);
  EXPECT_NEAR((rate_before + dq * dt) / dt, rate / dt, 1e-12);
}

class EarthShadowCorrection : public PredictionFixture {};

// A satellite entering the Earth's shadow inside an arc: integrated with the sunlit state
// throughout, its end is off by the pressure it did not feel; the correction brings the end
// to a finely stepped integration in which the force model tests the shadow at every step.
TEST_F(EarthShadowCorrection, BringsTheArcEndToTheSteppedOrbit) {
  OrbForceOptions options;
  OrbParamList none;
  ctx_->force.p.fill(0.0);
  double grid[3] = {0.0, 1.0 / 12.0, 2.0 / 12.0};
  // Find a node whose orbit enters the shadow within the first arc.
  for (int trial = 0; trial < 126 * 24; ++trial) {
    const double node = 0.05 * (trial / 24);
    const double phase = 1800.0 * (trial % 24);
    double s[6];
    GpsState(s, node, 0.0, phase);
    OrbFrameValues sun;
    bool start_lit = true, entered = false;
    for (int m = 0; m <= 72; ++m) {
      double r[6];
      GpsState(r, node, 0.0, phase + 100.0 * m);
      Orb_Setup_Epoch_Frames(*ctx_, kBaseEpoch + 100.0 * m / 86400.0, kFramesSun, 0, 0, 0, &sun, ctx_->model.nutation);
      const int shadow = EarthShadow(r, sun.sun);
      if (m == 0) {
        start_lit = shadow == 0;
      } else if (shadow == 1 && m > 5 && m < 60) {
        entered = true;
      }
    }
    if (!start_lit || !entered) {
      continue;
    }
    const double in[6] = {s[0], s[3], s[1], s[4], s[2], s[5]};
    ctx_->force.shadow_override = 0;
    OrbIntegrationArc arc;
    Orb_Integrate_Orbit(*ctx_, 0, grid[0], grid[1], in, 10, 0, options, nullptr, none, &arc);
    ASSERT_EQ(0, ctx_->status);
    // Reference: 100-second steps with the force model's own shadow test.
    ctx_->force.shadow_override = -1;
    double ref[6] = {s[0], s[1], s[2], s[3], s[4], s[5]};
    for (int m = 0; m < 72; ++m) {
      const double step_in[6] = {ref[0], ref[3], ref[1], ref[4], ref[2], ref[5]};
      OrbIntegrationArc piece;
      Orb_Integrate_Orbit(*ctx_, 0, m * 100.0 / 86400.0, (m + 1) * 100.0 / 86400.0, step_in, 10, 0, options, nullptr,
                          none, &piece);
      Orb_Eval_Poly(*ctx_, 1, 10, 3, piece.dt, (grid[0] + (m + 1) * 100.0 / 86400.0 - piece.t_ref) * 86400.0,
                    piece.c.data(), ref);
    }
    double end_before[6];
    Orb_Eval_Poly(*ctx_, 1, 10, 3, arc.dt, (grid[1] - arc.t_ref) * 86400.0, arc.c.data(), end_before);
    OrbArcStep step;
    step.pass = step.passes = 1;
    step.base_epoch = kBaseEpoch;
    step.grid = grid;
    step.step = 1;
    step.nparam = 0;
    step.satellite = 5;
    step.params = &none;
    step.options = &options;
    OrbEarthShadowEvents events;
    Orb_Correct_Earth_Shadow(*ctx_, step, 0, &arc, &events);
    ASSERT_EQ(0, ctx_->status);
    double end_after[6];
    Orb_Eval_Poly(*ctx_, 1, 10, 3, arc.dt, (grid[1] - arc.t_ref) * 86400.0, arc.c.data(), end_after);
    const double off_before = std::hypot(end_before[0] - ref[0], end_before[1] - ref[1], end_before[2] - ref[2]);
    const double off_after = std::hypot(end_after[0] - ref[0], end_after[1] - ref[1], end_after[2] - ref[2]);
    EXPECT_GT(off_before, 0.05);
    EXPECT_LT(off_after, off_before / 5.0) << off_before;
    // The override keeps the state after the last crossing: that of the arc's end.
    Orb_Setup_Epoch_Frames(*ctx_, kBaseEpoch + grid[1], kFramesSun, 0, 0, 0, &sun, ctx_->model.nutation);
    EXPECT_EQ(EarthShadow(ref, sun.sun), ctx_->force.shadow_override);
    EXPECT_EQ(1, events.eclipse_count);
    EXPECT_GT(events.entry[0], kBaseEpoch);
    EXPECT_LT(events.entry[0], kBaseEpoch + grid[1]);
    return;
  }
  FAIL() << "no orbit entering the shadow was found";
}

// Outside the eclipse seasons of the Moon the correction returns at its first sample.
TEST_F(EarthShadowCorrection, MoonShadowGateLeavesTheArcAlone) {
  OrbForceOptions options;
  OrbParamList none;
  double grid[2] = {0.0, 1.0 / 12.0};
  double s[6];
  GpsState(s);
  const double in[6] = {s[0], s[3], s[1], s[4], s[2], s[5]};
  OrbIntegrationArc arc;
  Orb_Integrate_Orbit(*ctx_, 0, grid[0], grid[1], in, 10, 0, options, nullptr, none, &arc);
  OrbFrameValues sun, moon;
  Orb_Setup_Epoch_Frames(*ctx_, kBaseEpoch, kFramesSun, 0, 0, 0, &sun, ctx_->model.nutation);
  Orb_Setup_Epoch_Frames(*ctx_, kBaseEpoch, kFramesMoon, 0, 0, 0, &moon, ctx_->model.nutation);
  const double cos_angle =
      (sun.sun[0] * moon.moon[0] + sun.sun[1] * moon.moon[1] + sun.sun[2] * moon.moon[2]) / (sun.sun[3] * moon.moon[3]);
  ASSERT_LT(cos_angle, 0.99);
  const OrbIntegrationArc before = arc;
  OrbArcStep step;
  step.pass = step.passes = 1;
  step.base_epoch = kBaseEpoch;
  step.grid = grid;
  step.satellite = 5;
  step.params = &none;
  step.options = &options;
  OrbMoonShadowEvents events;
  events.started = 1;
  events.event_count = 4;
  Orb_Correct_Moon_Shadow(*ctx_, step, 50, &arc, &events);
  EXPECT_EQ(0, ctx_->status);
  EXPECT_EQ(before.c, arc.c);
  EXPECT_EQ(0, events.started);
  EXPECT_EQ(4, events.event_count);
}

// The Moon's shadow on constructed geometry: the Sun fixed along +x and a stand-in Moon near
// the line from the satellite's position in the middle of the arc towards the Sun, so that
// the satellite passes through the Moon's shadow there.
class MoonShadowCorrection : public PredictionFixture {
 protected:
  static constexpr double kSunDistance = 1.496e11;
  static constexpr double kSunRadius = 6.957e8;
  static constexpr double kMoonRadius = 1737.4e3;
  struct Bodies {
    double moon[3] = {};
    double swing = 0.0;  // metres along the satellite's motion, every 30 minutes
    double axis[3] = {};
    double epoch = 0.0;
  };
  static int Sun(OrbContext&, void*, double, double out[4]) {
    out[0] = kSunDistance;
    out[1] = out[2] = 0.0;
    out[3] = kSunDistance;
    return 1;
  }
  static int Moon(OrbContext&, void* user, double tt, double out[4]) {
    const Bodies& b = *static_cast<const Bodies*>(user);
    const double w = b.swing * std::sin(2.0 * M_PI * (tt - b.epoch) * 48.0);
    for (int k = 0; k < 3; ++k) {
      out[k] = b.moon[k] + w * b.axis[k];
    }
    out[3] = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    return 1;
  }
  // An arc on the day side; the Moon `distance` metres from the satellite's position in the
  // middle of the arc, `miss` radians off its line of sight to the Sun, across its motion.
  void Build(double distance, double miss, double swing = 0.0) {
    OrbParamList none;
    double s[6] = {};
    bool found = false;
    for (double phase = 0.0; phase <= 43200.0 && !found; phase += 600.0) {
      double mid[6];
      GpsState(mid, 1.0, 0.5, phase + 3600.0);
      found = mid[0] > 1.0e7;
      GpsState(s, 1.0, 0.5, phase);
    }
    ASSERT_TRUE(found);
    const double in[6] = {s[0], s[3], s[1], s[4], s[2], s[5]};
    Orb_Integrate_Orbit(*ctx_, 0, grid_[0], grid_[1], in, 10, 0, options_, nullptr, none, &arc_);
    ASSERT_EQ(0, ctx_->status);
    Orb_Eval_Poly(*ctx_, 1, 10, 3, arc_.dt, (grid_[1] / 2.0 - arc_.t_ref) * 86400.0, arc_.c.data(), mid_);
    // Across the line of sight: one axis across the satellite's motion, one along it.
    const double x[3] = {1.0, 0.0, 0.0};
    const double across[3] = {x[1] * mid_[5] - x[2] * mid_[4], x[2] * mid_[3] - x[0] * mid_[5],
                              x[0] * mid_[4] - x[1] * mid_[3]};
    const double along[3] = {across[1] * x[2] - across[2] * x[1], across[2] * x[0] - across[0] * x[2],
                             across[0] * x[1] - across[1] * x[0]};
    const double n = std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
    const double m = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
    for (int k = 0; k < 3; ++k) {
      bodies_.moon[k] = mid_[k] + distance * x[k] + miss * distance * across[k] / n;
      bodies_.axis[k] = along[k] / m;
    }
    bodies_.swing = swing;
    bodies_.epoch = kBaseEpoch + grid_[1] / 2.0 + orb::kTtMinusGpsDays;
    ctx_->bodies = OrbBodySource{Sun, Moon, &bodies_};
    Prepare(*ctx_);
    if (swing != 0.0) {
      // Nodes six minutes apart follow the swinging Moon.
      OrbFrameValues unused;
      Orb_Setup_Epoch_Frames(*ctx_, 0.0, kFramesAll, kBaseEpoch, kBaseEpoch + 2.5 / 24.0, 0.1, &unused,
                             ctx_->model.nutation);
      ASSERT_EQ(0, ctx_->status);
    }
  }
  OrbArcStep Step(int pass, int passes) {
    OrbArcStep step;
    step.pass = pass;
    step.passes = passes;
    step.base_epoch = kBaseEpoch;
    step.grid = grid_;
    step.step = 1;
    step.satellite = 5;
    step.params = &none_;
    step.options = &options_;
    return step;
  }
  // Moves of the arc's end between two coefficient sets.
  double EndOffset(const OrbIntegrationArc& a, const OrbIntegrationArc& b, double moved[3]) {
    double ea[6], eb[6];
    Orb_Eval_Poly(*ctx_, 1, 10, 3, a.dt, (grid_[1] - a.t_ref) * 86400.0, a.c.data(), ea);
    Orb_Eval_Poly(*ctx_, 1, 10, 3, b.dt, (grid_[1] - b.t_ref) * 86400.0, b.c.data(), eb);
    for (int k = 0; k < 3; ++k) {
      moved[k] = eb[k] - ea[k];
    }
    return std::sqrt(moved[0] * moved[0] + moved[1] * moved[1] + moved[2] * moved[2]);
  }
  // Covered fraction of the Sun's disc (radius rs) by the Moon's (rm) at centre distance d.
  static double Covered(double rs, double rm, double d) {
    if (d >= rs + rm) {
      return 0.0;
    }
    if (d <= std::fabs(rs - rm)) {
      return std::min(1.0, (rm * rm) / (rs * rs));
    }
    const double a1 = rs * rs * std::acos((d * d + rs * rs - rm * rm) / (2 * d * rs));
    const double a2 = rm * rm * std::acos((d * d + rm * rm - rs * rs) / (2 * d * rm));
    const double k = 0.5 * std::sqrt((-d + rs + rm) * (d + rs - rm) * (d - rs + rm) * (d + rs + rm));
    return (a1 + a2 - k) / (M_PI * rs * rs);
  }

  OrbForceOptions options_;
  OrbParamList none_;
  double grid_[2] = {0.0, 1.0 / 12.0};
  OrbIntegrationArc arc_;
  double mid_[6] = {};
  Bodies bodies_;
};

TEST_F(MoonShadowCorrection, TotalEclipseListsItsContactsAndBendsTheArcTowardsTheSun) {
  Build(2.2e8, 1.0e-3);  // the Moon's disc larger than the Sun's
  int flag = 0;
  double g3 = 0.0;
  const double sun[4] = {kSunDistance, 0.0, 0.0, kSunDistance};
  CylinderShadowDistance(mid_, sun, &flag, &g3);
  ASSERT_EQ(0, flag);
  const OrbIntegrationArc before = arc_;
  OrbMoonShadowEvents events;
  Orb_Correct_Moon_Shadow(*ctx_, Step(3, 3), 50, &arc_, &events);
  ASSERT_EQ(0, ctx_->status);
  // Outer contact, inner contact, greatest eclipse, inner and outer contact again.
  const int codes[5] = {-2, -1, 0, 1, 2};
  ASSERT_EQ(5, events.event_count);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(codes[i], events.code[i]) << i;
    EXPECT_GT(events.time[i], kBaseEpoch) << i;
    EXPECT_LT(events.time[i], kBaseEpoch + grid_[1]) << i;
    if (i > 0) {
      EXPECT_GT(events.time[i], events.time[i - 1]) << i;
    }
  }
  EXPECT_EQ(1, events.satellite_count);
  EXPECT_EQ(5, events.satellite);
  EXPECT_NEAR(kBaseEpoch + grid_[1] / 2.0, events.time[2], 120.0 / 86400.0);
  EXPECT_DOUBLE_EQ(1.0, events.depth[4]);  // the Sun wholly covered
  // The pressure the shadow takes away pushed away from the Sun: the corrected end lies
  // towards it; value and slope at the start stay.
  double moved[3];
  const double offset = EndOffset(before, arc_, moved);
  EXPECT_GT(offset, 0.005);
  EXPECT_LT(offset, 10.0);
  EXPECT_GT(moved[0] / offset, 0.8);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(before.c[12 * k], arc_.c[12 * k]);
    EXPECT_EQ(before.c[12 * k + 1], arc_.c[12 * k + 1]);
  }
  // A fitting pass bends the arc alike but lists nothing.
  OrbIntegrationArc fitting = before;
  OrbMoonShadowEvents quiet;
  Orb_Correct_Moon_Shadow(*ctx_, Step(1, 3), 50, &fitting, &quiet);
  EXPECT_EQ(0, quiet.event_count);
  EXPECT_EQ(arc_.c, fitting.c);
}

TEST_F(MoonShadowCorrection, PartialEclipseReportsItsDepth) {
  const double distance = 3.8e8, miss = 4.0e-3;
  Build(distance, miss);
  const OrbIntegrationArc before = arc_;
  OrbMoonShadowEvents events;
  Orb_Correct_Moon_Shadow(*ctx_, Step(3, 3), 50, &arc_, &events);
  ASSERT_EQ(0, ctx_->status);
  ASSERT_EQ(3, events.event_count);
  EXPECT_EQ(-2, events.code[0]);
  EXPECT_EQ(0, events.code[1]);
  EXPECT_EQ(2, events.code[2]);
  // The closest approach of the two discs seen from the satellite, by plain geometry along
  // the arc; the deepest sample lies within half a sample step (72 s) of it.
  double closest = 1.0;
  for (double t = -900.0; t <= 900.0; t += 5.0) {
    double r[6];
    Orb_Eval_Poly(*ctx_, 1, 10, 3, before.dt, (grid_[1] / 2.0 - before.t_ref) * 86400.0 + t, before.c.data(), r);
    const double to_moon[3] = {bodies_.moon[0] - r[0], bodies_.moon[1] - r[1], bodies_.moon[2] - r[2]};
    const double to_sun[3] = {kSunDistance - r[0], -r[1], -r[2]};
    const double dot = to_moon[0] * to_sun[0] + to_moon[1] * to_sun[1] + to_moon[2] * to_sun[2];
    const double cross =
        std::hypot(to_moon[1] * to_sun[2] - to_moon[2] * to_sun[1], to_moon[2] * to_sun[0] - to_moon[0] * to_sun[2],
                   to_moon[0] * to_sun[1] - to_moon[1] * to_sun[0]);
    closest = std::min(closest, std::atan2(cross, dot));
  }
  const double rs = std::asin(kSunRadius / (kSunDistance - mid_[0]));
  const double rm = std::asin(kMoonRadius / distance);
  const double drift = 72.0 * 3874.0 / distance;
  EXPECT_NEAR(miss, closest, 5e-4);
  EXPECT_LE(events.depth[2], Covered(rs, rm, closest) + 1e-3);
  EXPECT_GE(events.depth[2], Covered(rs, rm, std::hypot(closest, drift)) - 1e-3);
  EXPECT_GT(events.depth[2], 0.0);
  EXPECT_LT(events.depth[2], 1.0);
  double moved[3];
  EXPECT_GT(EndOffset(before, arc_, moved), 0.001);
}

TEST_F(MoonShadowCorrection, ANearMissLeavesTheArcAndTheListAlone) {
  Build(3.8e8, 0.05);  // about 3 degrees off the Sun as seen from the satellite: inside the gate
  const OrbIntegrationArc before = arc_;
  OrbMoonShadowEvents events;
  Orb_Correct_Moon_Shadow(*ctx_, Step(3, 3), 50, &arc_, &events);
  EXPECT_EQ(0, ctx_->status);
  EXPECT_EQ(0, events.event_count);
  EXPECT_EQ(before.c, arc_.c);
}

TEST_F(MoonShadowCorrection, ASixteenthEventIsRefused) {
  // A Moon swinging across the Sun every 30 minutes: more contacts than the list holds.
  Build(3.0e8, 0.0, 8.0e6);
  OrbMoonShadowEvents events;
  Orb_Correct_Moon_Shadow(*ctx_, Step(3, 3), 50, &arc_, &events);
  EXPECT_EQ(13, ctx_->status);
  EXPECT_EQ(15, events.event_count);
  for (int i = 1; i < 15; ++i) {
    EXPECT_GE(events.time[i], events.time[i - 1]) << i;
  }
}

// Breakpoints of the Sun-oriented axes on constructed geometry: the Sun fixed along +x, so
// that the search's turned frame is the inertial one, and an orbit inclined 82 degrees with
// its node on the y axis. Where the orbit crosses the equator at y < 0 the projected normal
// of the satellite-Sun plane turns over while the projected velocity does not: the search
// sees one jump there, when its first sample lies above 2e7 m.
class BreakpointCorrection : public PredictionFixture {
 protected:
  static int Sun(OrbContext&, void*, double, double out[4]) {
    out[0] = 1.496e11;
    out[1] = out[2] = 0.0;
    out[3] = 1.496e11;
    return 1;
  }
  // The arc from argument of latitude u0 (degrees) on, and the state at its start.
  void Build(double u0_degrees, double inclination_degrees = 82.0) {
    ctx_->bodies = OrbBodySource{Sun, nullptr, nullptr};
    ctx_->bodies.moon = [](OrbContext&, void*, double, double out[4]) {
      out[0] = -3.8e8;
      out[1] = out[2] = 0.0;
      out[3] = 3.8e8;
      return 1;
    };
    Prepare(*ctx_);
    Orb_Kepler_State(3.986004415e14, 26560e3, 0.0, inclination_degrees * M_PI / 180.0, M_PI / 2.0,
                     u0_degrees * M_PI / 180.0, 0.0, start_, start_ + 3);
    const double in[6] = {start_[0], start_[3], start_[1], start_[4], start_[2], start_[5]};
    Orb_Integrate_Orbit(*ctx_, 0, grid_[0], grid_[1], in, 10, 0, options_, nullptr, none_, &arc_);
    ASSERT_EQ(0, ctx_->status);
  }
  OrbArcStep Step() {
    OrbArcStep step;
    step.pass = step.passes = 1;
    step.base_epoch = kBaseEpoch;
    step.grid = grid_;
    step.step = 1;
    step.nparam = 0;
    step.satellite = 5;
    step.params = &none_;
    step.options = &options_;
    return step;
  }
  void End(const OrbIntegrationArc& arc, double out[6]) {
    Orb_Eval_Poly(*ctx_, 1, 10, 3, arc.dt, (grid_[1] - arc.t_ref) * 86400.0, arc.c.data(), out);
  }

  OrbForceOptions options_;
  OrbParamList none_;
  double grid_[2] = {0.0, 1.0 / 12.0};
  double start_[6] = {};
  double partials_[90] = {};
  OrbIntegrationArc arc_;
};

TEST_F(BreakpointCorrection, SegmentsOfTheSearch) {
  const double t_e = kBaseEpoch + grid_[1];
  const double step = grid_[1] / 8.0;  // nine samples, 7.5 degrees apart
  const struct {
    double u0;
    int count;
    int jump_sample;  // the sample after the jump, 0 for none
    const char* what;
  } cases[] = {
      {60.0, 1, 0, "no jump: one segment"},
      {130.0, 2, 7, "the equator crossed between samples 6 and 7: two pieces"},
      {124.0, 1, 0, "the jump in the last interval: the only segment ends at the arc's end"},
      {150.0, 1, 0, "first sample below 2e7 m: no breakpoints, whatever follows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.u0);
    ctx_->prediction.breakpoints.armed = true;
    Orb_Find_Breakpoints(*ctx_, 2, kBaseEpoch, t_e, kBaseEpoch, 9, arc_, 10, 10.0, 0.6);
    EXPECT_EQ(0, ctx_->status);
    const OrbBreakpointTable& table = ctx_->prediction.breakpoints;
    ASSERT_EQ(c.count, table.count);
    if (c.count == 2) {
      EXPECT_DOUBLE_EQ(kBaseEpoch, table.start[0]);
      EXPECT_NEAR(kBaseEpoch + c.jump_sample * step, table.end[0], 1e-9);
      EXPECT_DOUBLE_EQ(table.end[0], table.start[1]);
      EXPECT_DOUBLE_EQ(t_e, table.end[1]);
    }
    // Without two segments the correction leaves the arc as it is.
    const OrbIntegrationArc before = arc_;
    Orb_Correct_Breakpoints(*ctx_, Step(), start_, partials_, &arc_);
    EXPECT_EQ(0, ctx_->status);
    if (c.count == 1) {
      EXPECT_EQ(before.c, arc_.c);
    }
  }
  // More than ten samples is refused once per prediction.
  Build(60.0);
  ctx_->prediction.breakpoints.armed = true;
  Orb_Find_Breakpoints(*ctx_, 2, kBaseEpoch, t_e, kBaseEpoch, 11, arc_, 10, 10.0, 0.6);
  EXPECT_EQ(4, ctx_->status);
}

// With two pieces the arc's end moves to where the piecewise integration ends; value and
// slope at the start stay. The arc given is the one a kink leaves behind: it starts on the
// orbit but ends 150 m and 2 cm/s beside it (a bend that keeps its start), so only the
// correction brings its end back onto the piecewise orbit.
TEST_F(BreakpointCorrection, TwoPiecesBringTheEndToThePiecewiseOrbit) {
  Build(130.0);
  const double dp[3] = {150.0, -80.0, 40.0}, dq[3] = {0.02, 0.0, -0.01};
  ArcEndCorrection(arc_.c.data(), 1, 12, 3, dp, dq, arc_.dt);
  const OrbIntegrationArc before = arc_;
  Orb_Correct_Breakpoints(*ctx_, Step(), start_, partials_, &arc_);
  ASSERT_EQ(0, ctx_->status);
  ASSERT_EQ(2, ctx_->prediction.breakpoints.count);
  // The pieces by hand: the first from the start to the breakpoint, the second from there.
  const OrbBreakpointTable table = ctx_->prediction.breakpoints;
  double state[6] = {start_[0], start_[1], start_[2], start_[3], start_[4], start_[5]};
  for (int k = 0; k < 2; ++k) {
    const double in[6] = {state[0], state[3], state[1], state[4], state[2], state[5]};
    OrbIntegrationArc piece;
    Orb_Integrate_Orbit(*ctx_, 0, table.start[k] - kBaseEpoch, table.end[k] - kBaseEpoch, in, 10, 0, options_, nullptr,
                        none_, &piece);
    Orb_Eval_Poly(*ctx_, 1, 10, 3, piece.dt, (table.end[k] - kBaseEpoch - piece.t_ref) * 86400.0, piece.c.data(),
                  state);
  }
  double end[6], end_before[6];
  End(arc_, end);
  End(before, end_before);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(state[k], end[k], k < 3 ? 2e-3 : 1e-6) << k;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(before.c[12 * k], arc_.c[12 * k]);
    EXPECT_EQ(before.c[12 * k + 1], arc_.c[12 * k + 1]);
  }
  // The end moved by the bend, back onto the orbit.
  EXPECT_NEAR(std::hypot(dp[0], dp[1], dp[2]),
              std::hypot(end[0] - end_before[0], end[1] - end_before[1], end[2] - end_before[2]), 0.05);
}

// The inclination gate: the same crossing of the equator, seen in orbits inclined just inside
// and just outside 80 to 100 degrees; and the segment limit.
TEST_F(BreakpointCorrection, InclinationGateAndSegmentLimit) {
  const double t_e = kBaseEpoch + grid_[1];
  const struct {
    double inclination;
    double limit;
    int count;
    int status;
    const char* what;
  } cases[] = {
      {79.0, 10.0, 1, 0, "below 80 degrees: no breakpoints"},
      {81.0, 10.0, 2, 0, "inside the gate: the jump splits the arc"},
      {99.0, 10.0, 2, 0, "inside the gate, retrograde"},
      {101.0, 10.0, 1, 0, "above 100 degrees: no breakpoints"},
      {81.0, 0.5, 1, 5, "more segments than the limit: status 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build(128.5, c.inclination);
    Orb_Find_Breakpoints(*ctx_, 2, kBaseEpoch, t_e, kBaseEpoch, 9, arc_, 10, c.limit, 0.6);
    EXPECT_EQ(c.status, ctx_->status);
    EXPECT_EQ(c.count, ctx_->prediction.breakpoints.count);
  }
}

}  // namespace
