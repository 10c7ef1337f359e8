// Arc corrections: the parabola events, the shadow cylinder, the end-point bend, and the
// Earth-shadow correction against a finely stepped integration that tests the shadow itself.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/orb/orb_arc_corrections.h"
#include "engine/orb/orb_arc_eval.h"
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
  };
  for (const auto& c : cases) {
    int count = -1;
    int codes[3] = {};
    double times[3] = {}, extremum = 0.0;
    ParabolaEvents(c.selector, c.y[0], c.y[1], c.y[2], &count, codes, times, &extremum);
    ASSERT_EQ(c.count, count) << c.y[0] << " " << c.y[1] << " " << c.y[2];
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(c.codes[i], codes[i]) << i;
      EXPECT_NEAR(c.times[i], times[i], 1e-12) << i;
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

}  // namespace
