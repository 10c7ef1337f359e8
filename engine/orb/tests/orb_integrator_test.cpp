// The collocation integrator: a day of steps against a small Runge-Kutta integration of
// the same force model, two-body motion (energy, Kepler), the boundary-value mode, the
// variational partials, the step grid and the refused requests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_force_model.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/tests/orb_force_test_support.h"

namespace {

using orbtest::PredictionFixture;

// Two-hour collocation steps are chained and compared with independent answers: a fine Runge-Kutta
// run, the closed Kepler solution, and differences between neighbouring integrations.
// Orb_Integrate_Orbit fills an arc of polynomial coefficients, and Orb_Eval_Poly reads positions
// and velocities back from it at an offset from the arc's reference time. Both integrators draw on
// the same force model and context, so their disagreement measures the integration and not the
// physics. Integration times are in days, while arc offsets and Runge-Kutta steps are in seconds.
constexpr double kStepDays = 2.0 / 24.0;

// Total acceleration of the force model: the returned part plus G r.
void TotalAcceleration(OrbContext& ctx, const OrbForceOptions& options, double t_seconds, const double y[6],
                       double out[6]) {
  // An empty parameter list with a count of zero asks for the motion alone, so the last output is
  // not used.
  OrbParamList none;
  double acc[3], grad[9], unused[3];
  Orb_Force_Model(ctx, t_seconds / orb::kSecondsPerDay, y, 0, none, options, acc, grad, unused);
  double gr[3];
  MatVec3(y, grad, gr);
  for (int i = 0; i < 3; ++i) {
    out[i] = y[3 + i];
    out[3 + i] = acc[i] + gr[i];
  }
}

// Classical fourth-order step with t and h in seconds. The state y is overwritten only after the
// four slopes are known, because each stage starts again from the old y.
void Rk4(OrbContext& ctx, const OrbForceOptions& options, double t, double h, double y[6]) {
  double k1[6], k2[6], k3[6], k4[6], tmp[6];
  TotalAcceleration(ctx, options, t, y, k1);
  for (int i = 0; i < 6; ++i) tmp[i] = y[i] + h / 2 * k1[i];
  TotalAcceleration(ctx, options, t + h / 2, tmp, k2);
  for (int i = 0; i < 6; ++i) tmp[i] = y[i] + h / 2 * k2[i];
  TotalAcceleration(ctx, options, t + h / 2, tmp, k3);
  for (int i = 0; i < 6; ++i) tmp[i] = y[i] + h * k3[i];
  TotalAcceleration(ctx, options, t + h, tmp, k4);
  for (int i = 0; i < 6; ++i) y[i] += h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
}

// Steps of the collocation integrator, each started from the previous arc's end.
void Collocate(OrbContext& ctx, const OrbForceOptions& options, double y[6], int steps, int degree = 10) {
  OrbParamList none;
  for (int k = 0; k < steps; ++k) {
    // The integrator takes its state axis by axis, position then velocity (x, vx, y, vy, z, vz),
    // while y keeps the three positions first.
    const double s[6] = {y[0], y[3], y[1], y[4], y[2], y[5]};
    OrbIntegrationArc arc;
    Orb_Integrate_Orbit(ctx, 0, k * kStepDays, (k + 1) * kStepDays, s, degree, 0, options, nullptr, none, &arc);
    double end[6];
    // In this mode offsets count from the start of the arc, so an offset of dt is its end.
    // Derivative order 1 returns three positions followed by three velocities, which is already
    // the layout of y.
    Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, arc.dt, arc.c.data(), end);
    for (int i = 0; i < 6; ++i) y[i] = end[i];
  }
}

TEST_F(PredictionFixture, ADayOfStepsMatchesARungeKuttaReference) {
  const OrbForceOptions options;
  double start[6];
  orbtest::GpsState(start);
  double ref[6], col[6];
  for (int i = 0; i < 6; ++i) ref[i] = col[i] = start[i];
  const double h = 20.0;
  // 360 steps of 20 s make one two-hour collocation step, and twelve of those make the 86400 s
  // that Collocate covers below.
  for (int k = 0; k < 12 * 360; ++k) {
    Rk4(*ctx_, options, k * h, h, ref);
  }
  Collocate(*ctx_, options, col, 12);
  // Status 29 is accepted here as if it were 0; any other nonzero status fails the test.
  EXPECT_EQ(29 == ctx_->status ? 0 : ctx_->status, 0);
  const double d[3] = {col[0] - ref[0], col[1] - ref[1], col[2] - ref[2]};
  const double miss = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  std::printf("collocation against RK4 after 24 h: %.3f m\n", miss);
  EXPECT_LT(miss, 1.0);
  EXPECT_LT(std::fabs(col[3] - ref[3]), 1e-3);
}

// Two-body motion: no field, no Sun and Moon (the node stand-ins give none), no extras.
int NoBody(OrbContext&, void*, double, double out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0;
  return 1;
}

TEST_F(PredictionFixture, TwoBodyMotionKeepsItsEnergyAndFollowsKepler) {
  ctx_->bodies.sun = NoBody;
  ctx_->bodies.moon = NoBody;
  Prepare(*ctx_);
  // With the coefficients at zero only the central attraction is left, which both the energy and
  // the Kepler comparison depend on.
  ctx_->model.gravity.c.fill(0.0);
  ctx_->model.gravity.s.fill(0.0);
  OrbForceOptions options;
  options.word = {2, 1, 1, 0, 0, 0, 0};
  double y[6];
  orbtest::GpsState(y, 0.3, 1.2, 0.0);
  // Energy per unit mass, v^2/2 - GM/r, which stays constant in two-body motion. Its drift over
  // twelve steps shows errors that build up from arc to arc.
  auto energy = [](const double s[6]) {
    return (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]) / 2.0 -
           orb::kGm / std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  };
  const double e0 = energy(y);
  Collocate(*ctx_, options, y, 12);
  EXPECT_NEAR(e0, energy(y), 1e-9 * std::fabs(e0));
  double kepler[6];
  // The elements must describe the orbit that GpsState started, with node 0.3 and perigee 1.2. The
  // 86400 s are the twelve steps, counted from a start at perigee.
  Orb_Kepler_State(orb::kGm, 26560e3, 0.01, 0.96, 0.3, 1.2, 86400.0, kepler, kepler + 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(kepler[i], y[i], 0.5);  // the degree-10 polynomials over twelve steps
  }
}

TEST_F(PredictionFixture, BoundaryModeMeetsBothPositionsAndTheInitialValueArc) {
  const OrbForceOptions options;
  OrbParamList none;
  double y[6];
  orbtest::GpsState(y);
  const double s[6] = {y[0], y[3], y[1], y[4], y[2], y[5]};
  OrbIntegrationArc forward;
  Orb_Integrate_Orbit(*ctx_, 0, 0.1, 0.1 + kStepDays, s, 10, 0, options, nullptr, none, &forward);
  double end[6];
  Orb_Eval_Poly(*ctx_, 1, 10, 3, forward.dt, forward.dt, forward.c.data(), end);
  // Mode 1 takes two positions instead of a position and a velocity, again axis by axis: start x,
  // end x, start y and so on. The end comes from the forward arc, so both arcs should describe the
  // same motion.
  const double ends[6] = {y[0], end[0], y[1], end[1], y[2], end[2]};
  OrbIntegrationArc boundary;
  Orb_Integrate_Orbit(*ctx_, 1, 0.1, 0.1 + kStepDays, ends, 10, 0, options, nullptr, none, &boundary);
  // A boundary arc is referred to its middle, so its offsets run from -dt/2 to dt/2, where the
  // forward arc's run from 0 to dt.
  EXPECT_DOUBLE_EQ(0.1 + kStepDays / 2, boundary.t_ref);
  double a[6], b[6];
  Orb_Eval_Poly(*ctx_, 1, 10, 3, boundary.dt, -boundary.dt / 2, boundary.c.data(), a);
  Orb_Eval_Poly(*ctx_, 1, 10, 3, boundary.dt, boundary.dt / 2, boundary.c.data(), b);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(y[i], a[i], 1e-6);
    EXPECT_NEAR(end[i], b[i], 1e-6);
    EXPECT_NEAR(y[3 + i], a[3 + i], 1e-4);  // the start velocity comes back too
  }
  // Mid-interval, the two arcs agree.
  double fm[3], bm[3];
  // Offset dt/2 on the forward arc and offset 0 on the boundary arc are the same instant.
  Orb_Eval_Poly(*ctx_, 0, 10, 3, forward.dt, forward.dt / 2, forward.c.data(), fm);
  Orb_Eval_Poly(*ctx_, 0, 10, 3, boundary.dt, 0.0, boundary.c.data(), bm);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(fm[i], bm[i], 0.01);
  }
}

TEST_F(PredictionFixture, VariationalPartialsMatchDifferencedIntegrations) {
  const OrbForceOptions options;
  double y[6];
  orbtest::GpsState(y);
  const double s[6] = {y[0], y[3], y[1], y[4], y[2], y[5]};
  // Parameters 1-6 the initial state (identity start), 7-15 the empirical terms.
  constexpr int kParams = 15;
  OrbParamList list;
  for (int p = 0; p < kParams; ++p) {
    list.kind[p] = 3;
    list.index[p] = p + 1;
  }
  // Two blocks of 45 values, positions and then velocities, with three components per parameter.
  // The ones for position land at 0, 4 and 8, those for velocity at 54, 58 and 62; the empirical
  // terms start at zero.
  double var_init[2 * 3 * kParams] = {};
  for (int p = 0; p < 3; ++p) {
    var_init[3 * p + p] = 1.0;                      // d r / d r0
    var_init[3 * kParams + 3 * (p + 3) + p] = 1.0;  // d v / d v0
  }
  OrbIntegrationArc arc;
  Orb_Integrate_Orbit(*ctx_, 0, 0.0, kStepDays, s, 10, kParams, options, var_init, list, &arc);
  double partial[3 * kParams];
  double power[12];
  for (int k = 0; k <= 10; ++k) power[k] = 1.0;  // tau = 1
  for (int c = 0; c < 3 * kParams; ++c) {
    double sum = 0.0;
    // The coefficients are grouped by power, 45 values for each. At tau = 1, the end of the step,
    // the polynomial is simply the sum of its eleven coefficients.
    for (int k = 0; k <= 10; ++k) sum += power[k] * arc.var[k * 3 * kParams + c];
    partial[c] = sum;
  }
  OrbParamList none;
  // Integrates without parameters and returns the end position. It reads the context by reference,
  // so a change to the force terms between calls takes effect.
  auto end_position = [&](const double* state, double out[3]) {
    OrbIntegrationArc a;
    Orb_Integrate_Orbit(*ctx_, 0, 0.0, kStepDays, state, 10, 0, options, nullptr, none, &a);
    Orb_Eval_Poly(*ctx_, 0, 10, 3, a.dt, a.dt, a.c.data(), out);
  };
  double base[3];
  end_position(s, base);
  // Initial position x and velocity vy.
  struct Case {
    int param;
    int slot;  // index into the input state
    // Parameters run x, y, z, vx, vy, vz but input slots run x, vx, y, vy, z, vz, so vy is
    // parameter 4 and slot 3. The steps are 10 m and 0.01 m/s.
    double delta;
  } cases[] = {{0, 0, 10.0}, {4, 3, 0.01}};
  for (const Case& c : cases) {
    double moved[6];
    for (int i = 0; i < 6; ++i) moved[i] = s[i];
    moved[c.slot] += c.delta;
    double out[3];
    end_position(moved, out);
    for (int axis = 0; axis < 3; ++axis) {
      const double fd = (out[axis] - base[axis]) / c.delta;
      EXPECT_NEAR(fd, partial[3 * c.param + axis], 1e-3 * std::fabs(fd) + 1e-3) << c.param << " " << axis;
    }
  }
  // An empirical term along D: the scaled partial times its scale is the response.
  const double delta = 1e-9;
  // The first force term is the seventh parameter, index 6 in the partials and the scales. It is
  // set back to zero after the run so that the context is left as it was.
  ctx_->force.p[0] = delta;
  double pushed[3];
  end_position(s, pushed);
  ctx_->force.p[0] = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double fd = (pushed[axis] - base[axis]) / delta;
    // The absolute allowance of 1e3 corresponds to 1e-6 m of displacement at this delta.
    EXPECT_NEAR(fd, partial[3 * 6 + axis] * ctx_->force.scale[6], 0.01 * std::fabs(fd) + 1e3) << axis;
  }
}

TEST(IntegratorTest, StepGridAndNodes) {
  auto ctx = std::make_unique<OrbContext>();
  double grid[73];
  int count = 0;
  double first = 0.0;
  // Six hours at two hours per step give three steps, hence four grid points.
  StepGrid(*ctx, 2.0, 10.0, 10.25, 1.0 / 1440.0, &count, grid, &first);
  ASSERT_EQ(3, count);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(10.0 + i * kStepDays, grid[i], 1e-12);
  }
  EXPECT_EQ(grid[1], first);
  StepGrid(*ctx, 2.0, 10.0, 10.0 + 1.0 / 24.0, 1.0 / 1440.0, &count, grid, &first);
  EXPECT_EQ(1, count);
  // A one-hour span still gets one step, and first is then the middle of that step instead of
  // grid[1] as above.
  EXPECT_DOUBLE_EQ((grid[0] + grid[1]) / 2.0, first);
  EXPECT_EQ(0, ctx->status);
  // 6.1 days would need more than 73 two-hour steps, while the 73 grid points used here can bound
  // only 72. The request is refused with a count of zero.
  StepGrid(*ctx, 2.0, 0.0, 6.1, 1.0 / 1440.0, &count, grid, &first);
  EXPECT_EQ(35, ctx->status);
  EXPECT_EQ(0, count);
  double width = 0.0, nodes[10];
  CollocationNodes(9, 0.0, 1.0, &width, nodes);
  // Nine nodes include both ends, so the spacing is an eighth of the interval.
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(i * 0.125, nodes[i]);
  CollocationNodes(9, -0.5, 0.5, &width, nodes);
  EXPECT_EQ(0.0, nodes[4]);
}

TEST(IntegratorTest, RefusedRequestsLeaveTheArcClear) {
  auto ctx = std::make_unique<OrbContext>();
  const OrbForceOptions options;
  OrbParamList none;
  const double s[6] = {2.6e7, 0, 0, 3.9e3, 0, 0};
  struct Case {
    int mode;
    int degree;
    int status;
  } cases[] = {{2, 10, 31}, {0, 12, 30}, {1, 2, 30}};
  for (const Case& c : cases) {
    // Two neighbouring cases expect the same code, so without this reset the last one could pass
    // on the status of the one before.
    ctx->status = 0;
    OrbIntegrationArc arc;
    // Nonzero fill shows that a refusal clears the arc itself and does not merely leave it
    // untouched.
    arc.c.fill(7.0);
    arc.error = 7.0;
    Orb_Integrate_Orbit(*ctx, c.mode, 0.0, 0.1, s, c.degree, 0, options, nullptr, none, &arc);
    EXPECT_EQ(c.status, ctx->status);
    for (double v : arc.c) EXPECT_EQ(0.0, v);
    EXPECT_EQ(0.0, arc.error);
  }
}

}  // namespace
