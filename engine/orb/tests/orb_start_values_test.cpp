// Start values of a new fit: the choice of the two samples and the state from the
// boundary arc through them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_start_values.h"
#include "engine/orb/tests/orb_force_test_support.h"

namespace {

using orbtest::PredictionFixture;

// Checks the start of a new fit in two steps. The first test gives Orb_Pick_Start_Positions small
// sample tables and compares the pair it chooses. The second integrates a reference orbit as two
// chained two-hour arcs, hands its positions at the start and 900 s later to
// Orb_Start_From_Two_Positions, and compares the returned state with the reference at the first
// epoch and four hours on. Both tests share this sample spacing, 900 s in days, about 0.0104.
constexpr double kSample = 900.0 / 86400.0;

// Parallel arrays, one slot per sample. With x = 10t and y = -t, an output value shows both which
// sample and which axis it came from.
struct Samples {
  std::vector<int32_t> sat;
  std::vector<double> t, x, y, z;
  void Add(int32_t s, double time) {
    sat.push_back(s);
    t.push_back(time);
    x.push_back(time * 10.0);
    y.push_back(-time);
    z.push_back(s);
  }
};

TEST(StartValuesTest, PicksTheFirstCloseEnoughPair) {
  Samples a;  // eight samples 900 s apart: 1 and 2
  for (int k = 0; k < 8; ++k) a.Add(5, k * kSample);
  Samples b;  // sample 2 missing: 1 and 3
  for (int k : {0, 2, 3}) b.Add(5, k * kSample);
  Samples c;  // a gap over three hours restarts at the later sample
  for (double t : {0.0, 0.2, 0.2 + kSample}) c.Add(5, t);
  struct Case {
    const Samples* s;
    double first;
    double second;
  } cases[] = {{&a, 0.0, kSample}, {&b, 0.0, 2 * kSample}, {&c, 0.2, 0.2 + kSample}};
  // Satellite 9 has no samples, so it is left out and satellite 5 lands in slot 0 of the output.
  const int32_t list[2] = {9, 5};
  for (const Case& cs : cases) {
    int32_t out_list[2] = {};
    double epochs[4] = {}, positions[12] = {};
    const int n =
        Orb_Pick_Start_Positions(2, list, static_cast<int>(cs.s->t.size()), 0.0, cs.s->sat.data(), cs.s->t.data(),
                                 cs.s->x.data(), cs.s->y.data(), cs.s->z.data(), out_list, epochs, positions);
    ASSERT_EQ(1, n);
    EXPECT_EQ(5, out_list[0]);
    EXPECT_DOUBLE_EQ(cs.first, epochs[0]);
    EXPECT_DOUBLE_EQ(cs.second, epochs[1]);
    EXPECT_DOUBLE_EQ(cs.second * 10.0, positions[1]);  // x2
    EXPECT_DOUBLE_EQ(-cs.first, positions[2]);         // y1
  }
  // Beyond the arrays: refused.
  int32_t out_list[1];
  double epochs[2], positions[6];
  // The count of 193 far exceeds the eight samples held, so the refusal has to come before the
  // arrays are read to that length.
  EXPECT_EQ(0, Orb_Pick_Start_Positions(1, list, 193, 0.0, a.sat.data(), a.t.data(), a.x.data(), a.y.data(), a.z.data(),
                                        out_list, epochs, positions));
}

TEST_F(PredictionFixture, StartStateComesFromTheBoundaryArc) {
  const OrbForceOptions options;
  OrbParamList none;
  double y[6];
  orbtest::GpsState(y);
  const double t0 = 0.1;
  // The integrator takes position and velocity paired per axis, while y holds three positions and
  // then three velocities.
  const double s[6] = {y[0], y[3], y[1], y[4], y[2], y[5]};
  // The true orbit: an initial-value integration over four hours.
  OrbIntegrationArc truth[2];
  Orb_Integrate_Orbit(*ctx_, 0, t0, t0 + 2.0 / 24, s, 10, 0, options, nullptr, none, &truth[0]);
  double mid[6];
  Orb_Eval_Poly(*ctx_, 1, 10, 3, truth[0].dt, truth[0].dt, truth[0].c.data(), mid);
  // The end state of the first arc starts the second, which keeps the reference continuous over
  // the four hours.
  const double s2[6] = {mid[0], mid[3], mid[1], mid[4], mid[2], mid[5]};
  Orb_Integrate_Orbit(*ctx_, 0, t0 + 2.0 / 24, t0 + 4.0 / 24, s2, 10, 0, options, nullptr, none, &truth[1]);
  double p2[3];
  // 900.0 counts seconds from the arc start and matches epochs[1], which is in days.
  Orb_Eval_Poly(*ctx_, 0, 10, 3, truth[0].dt, 900.0, truth[0].c.data(), p2);
  const double epochs[2] = {t0, t0 + kSample};
  const double positions[6] = {y[0], p2[0], y[1], p2[1], y[2], p2[2]};
  double coefficients[36], state[6];
  OrbStartElements el;
  Orb_Start_From_Two_Positions(*ctx_, epochs, positions, t0, 2.0, 1.0 / 1440, 10, options, coefficients, state, &el);
  EXPECT_EQ(0, ctx_->status);
  for (int i = 0; i < 3; ++i) {
    // The first position is itself an input and has to come back almost exactly; the velocity is
    // derived from the arc, so its tolerance is wider.
    EXPECT_NEAR(y[i], state[i], 1e-6);
    EXPECT_NEAR(y[3 + i], state[3 + i], 1e-4);
  }
  EXPECT_NEAR(26560e3, el.a, 2e4);
  EXPECT_NEAR(0.96, el.i, 1e-3);
  // Four hours on: carried in two-hour steps to the target.
  Orb_Start_From_Two_Positions(*ctx_, epochs, positions, t0 + 4.0 / 24, 2.0, 1.0 / 1440, 10, options, coefficients,
                               state, &el);
  double end[6];
  Orb_Eval_Poly(*ctx_, 1, 10, 3, truth[1].dt, truth[1].dt, truth[1].c.data(), end);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(end[i], state[i], 1.0);
  }
}

}  // namespace
