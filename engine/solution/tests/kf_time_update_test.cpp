// Covariance reset, state propagation and process noise.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/solution/kf_meas_row.h"
#include "engine/solution/kf_process_noise.h"
#include "engine/solution/kf_reset.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_dyn_model.h"

namespace kf_time_update_test {
namespace {

constexpr int N = KF_NUM_STATES;

TEST(KfReset, NoRequestAndValidOnlyCounts) {
  // With the solution valid and no request flag set, the call returns 0: epochs_since goes from 7
  // to 8 and the covariance stays as it was.
  KfPackedUD ud{};
  ud.v[0] = 5.0f;
  PosResetReq req{};
  req.epochs_since = 7;
  float acc[7] = {1, 2, 3, 4, 5, 6, 7};
  KfVariances var{};
  EXPECT_EQ(Kf_Reset_Cov(1, 3, 1e-7f, 8, &ud, &req, acc, &var), 0);
  EXPECT_EQ(req.epochs_since, 8);
  EXPECT_EQ(ud.v[0], 5.0f);
}

TEST(KfReset, NotValidReinitialisesAndKeepsAccuracies) {
  KfPackedUD ud{};
  // An off-diagonal element, set so that the test sees the reset clear correlations as well as
  // rewrite the diagonal.
  ud.v[1] = 3.0f;
  PosResetReq req{};
  req.epochs_since = 9;
  req.counter2 = 4;
  float acc[7] = {1, 2, 3, 4, 5, 6, 7};
  KfVariances var{};
  // A solution that is not valid forces the reset even though req.flag is 0; without a request the
  // caller's accuracies in acc are left alone.
  EXPECT_EQ(Kf_Reset_Cov(0, 3, 1e-7f, 11, &ud, &req, acc, &var), 1);
  EXPECT_EQ(acc[0], 1.0f);
  EXPECT_EQ(acc[6], 7.0f);
  EXPECT_EQ(ud.v[1], 0.0f);
  EXPECT_FLOAT_EQ(ud.v[0], 9.0e10f);
  EXPECT_FLOAT_EQ(ud.v[5], 1.0f);
  // The clock drift variance is the square of the third argument times 99930816: 1e-7 gives 9.993,
  // squared about 99.86.
  const float drift = 1e-7f * 99930816.0f;
  EXPECT_FLOAT_EQ(ud.v[2], drift * drift);
  for (int k = 0; k < 3; ++k) {
    // States 3-5 are position and 6-8 velocity. The position variance is also published in
    // var.pos_ned, so both must agree after a reset.
    EXPECT_FLOAT_EQ(ud.v[Kf_Packed_Index(3 + k, 3 + k)], 1.0e16f);
    EXPECT_FLOAT_EQ(ud.v[Kf_Packed_Index(6 + k, 6 + k)], 100.0f);
    EXPECT_FLOAT_EQ(var.pos_ned[k], 1.0e16f);
  }
  // A reset restarts both counters, from 9 and 4 to 0, and adds one to resets_done.
  EXPECT_EQ(req.epochs_since, 0);
  EXPECT_EQ(req.counter2, 0u);
  EXPECT_EQ(req.resets_done, 1);
}

// One requested reset: reason, valid and mode go in; acc, pos_var and vel_var are the accuracy and
// the per-axis variances expected afterwards. The velocity variance follows the mode, e.g. 1600
// for mode 5 with valid 0 or 1, and the position variance follows valid unless the reason carries
// the old one over.
struct ResetCase {
  uint8_t reason;
  uint8_t valid;
  uint8_t mode;
  float acc;
  float pos_var;
  float vel_var;
};

TEST(KfReset, RequestedReasons) {
  const ResetCase cases[] = {
      {1, 1, 3, 9999000.0f, 4.0e10f, 100.0f},
      {1, 0, 12, 9999000.0f, 1.0e16f, 90000.0f},
      {21, 1, 13, 9999000.0f, 4.0e10f, 1.0e8f},
      {67, 1, 0, 97.0f, 1234.0f, 4.0f},  // carries the first-axis position variance
      {70, 0, 5, 97.0f, 1234.0f, 1600.0f},
      {71, 1, 5, 9999000.0f, 4.0e10f, 1600.0f},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(int(c.reason));
    KfPackedUD ud{};
    PosResetReq req{1, static_cast<PosResetReason>(c.reason), 4, 3, 2};
    float acc[7] = {};
    KfVariances var{};
    // Two different values show which one is carried: the first axis, 1234, must reach all three
    // position states, while 555 tells whether pos_ned itself was rewritten.
    var.pos_ned[0] = 1234.0f;
    var.pos_ned[1] = 555.0f;
    EXPECT_EQ(Kf_Reset_Cov(c.valid, c.mode, 0.0f, 5, &ud, &req, acc, &var), 1);
    for (float a : acc) EXPECT_EQ(a, c.acc);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(ud.v[Kf_Packed_Index(3 + k, 3 + k)], c.pos_var);
      EXPECT_FLOAT_EQ(ud.v[Kf_Packed_Index(6 + k, 6 + k)], c.vel_var);
    }
    // Reasons 67 to 70 keep the published variances, so pos_ned[1] is still 555, even for the row
    // with valid 0. Other reasons overwrite it with the new position variance.
    const bool carry = c.reason >= 67 && c.reason <= 70;
    EXPECT_FLOAT_EQ(var.pos_ned[1], carry ? 555.0f : c.pos_var);
    // Serving the request clears the flag but keeps the reason readable.
    EXPECT_EQ(req.flag, 0);
    EXPECT_EQ(Reset_Code(req.reason), c.reason);
    EXPECT_EQ(req.resets_done, 5);
    // These clock and third-state variances are the same in every row, whatever the reason,
    // validity or mode.
    EXPECT_FLOAT_EQ(ud.v[0], 3.2e14f);
    EXPECT_FLOAT_EQ(ud.v[5], 640000.0f);
  }
}

TEST(KfPropagate, AdvancesStateAndClampsStep) {
  // Ticks are milliseconds in a wrapping 32-bit counter. From 0xFFFFFF00 to 0x100 is 0x200 = 512
  // ticks, or 0.512 s, across the wrap. An equal or earlier tick (900 after 1000) must give the
  // 0.001 s minimum, not a zero, negative or huge step.
  struct Case {
    uint32_t prev, tick;
    float dt;
  } cases[] = {{1000, 2000, 1.0f}, {1000, 1000, 0.001f}, {1000, 900, 0.001f}, {0xFFFFFF00u, 0x00000100u, 0.512f}};
  for (const Case& c : cases) {
    PosSolution s{};
    s.tick = c.prev;
    s.pos[0] = 100.0;
    s.vel[0] = 2.0;
    s.vel[2] = -1.0;
    s.clk_bias = 1e-3;
    s.clk_drift = 1e-6;
    Kf_Propagate_State(c.tick, 1590, 345600.0, 9, 0, false, &s);
    EXPECT_FLOAT_EQ(s.dt, c.dt);
    EXPECT_EQ(s.tick, c.tick);
    EXPECT_EQ(s.prev_tick, c.prev);
    EXPECT_NEAR(s.pos[0], 100.0 + 2.0 * s.dt, 1e-6);
    EXPECT_NEAR(s.pos[2], -1.0 * s.dt, 1e-6);
    EXPECT_NEAR(s.clk_bias, 1e-3 + 1e-6 * s.dt, 1e-12);
    EXPECT_EQ(s.week, 1590);
    EXPECT_EQ(s.time_class, 9);
  }
  PosSolution s{};
  s.tick = 0;
  s.clk_bias = 0.5;
  // The drift is zero here, so the change comes from the fifth argument alone: 2 is taken off the
  // bias as milliseconds, 0.5 - 0.002 = 0.498 s.
  Kf_Propagate_State(1000, 0, 0.0, 0, 2, false, &s);
  EXPECT_NEAR(s.clk_bias, 0.498, 1e-12);
}

// Process noise against the model written out as a matrix Q, added to a diagonal P.
TEST(KfProcessNoise, MatchesModelMatrix) {
  struct Case {
    uint8_t mode;
    int32_t cls;
    float acc;
  } cases[] = {{3, 11, 0.0f}, {7, 8, 30.0f}, {7, 8, 500.0f}, {0, 4, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    PosDynModel q{};
    uint8_t hm = 2;
    Pos_Set_Dyn_Model(c.mode, 0, &q, &hm);
    PosSolution s{};
    s.dt = 1.0f;
    s.time_class = c.cls;
    s.acc[1] = c.acc;
    // Local frame at latitude 0.6, longitude 0.3.
    const double sl = std::sin(0.6), cl = std::cos(0.6), so = std::sin(0.3), co = std::cos(0.3);
    // The rows are the north, east and down unit vectors in ECEF, so row k turns a local-axis
    // noise into the ECEF states.
    const float rot[9] = {float(-co * sl), float(-so * sl), float(cl), float(-so), float(co), 0.0f,
                          float(-co * cl), float(-so * cl), float(-sl)};
    for (int i = 0; i < 9; ++i) s.rot[i / 3][i % 3] = rot[i];
    KfPackedUD ud{};
    double p[N][N] = {};
    // With only the diagonal set, the U-D factors and the full matrix p describe the same
    // covariance, 10 on each state, before noise is added.
    for (int i = 0; i < N; ++i) ud.v[Kf_Packed_Index(i, i)] = 10.0f, p[i][i] = 10.0;
    PosResetReq req{};
    KfVariances var{};
    Kf_Add_Process_Noise(&s, &q, &ud, &req, &var);
    ASSERT_EQ(req.flag, 0);

    const double dt = 1.0;
    const double a = Kf_Get_Clk_Process_Noise(c.cls);
    double accn = std::fabs(c.acc);
    // The order matters for the expected value: first the ceiling, then the floor of 1, so
    // accelerations of 0 and 0.5 both count as 1. The call stores the result in q.speed_term.
    accn = std::min<double>(accn, q.speed_ceiling);
    accn = std::max(accn, 1.0);
    EXPECT_FLOAT_EQ(q.speed_term, float(accn));
    const double qd = q.clk_drift_noise;
    const double qa = q.time_off_factor * accn;
    // Bias and drift share the drift and acceleration noise, which gives the cross term as well.
    // State 2 gets no noise, so its variance must stay 10.
    p[0][0] += (a + qd * dt * dt / 12 + q.clk_bias_noise) * dt + qd * dt * dt * dt / 4 + qa * dt * dt * dt * dt / 4;
    p[0][1] += qd * dt * dt / 2 + qa * dt * dt * dt / 2;
    p[1][0] = p[0][1];
    p[1][1] += qd * dt + qa * dt * dt;
    // Each local axis adds its noise along its own direction as an outer product. Acceleration
    // noise enters position, cross and velocity blocks as dt^4/4, dt^3/2 and dt^2; the vertical
    // axis has its own two noise figures.
    for (int k = 0; k < 3; ++k) {
      const double pn = (a + (k < 2 ? q.horiz_vel_noise : q.vert_vel_noise)) * dt;
      const double an = k < 2 ? q.speed_ceiling : q.ceiling_over_tc;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const double rr = double(rot[3 * k + i]) * rot[3 * k + j];
          p[3 + i][3 + j] += pn * rr + an * rr * dt * dt * dt * dt / 4;
          p[3 + i][6 + j] += an * rr * dt * dt * dt / 2;
          p[6 + i][3 + j] += an * rr * dt * dt * dt / 2;
          p[6 + i][6 + j] += an * rr * dt * dt;
        }
    }
    // The tolerance scales with the sigmas of both states, so cross terms that should be zero are
    // judged on the same footing as large variances.
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j)
        EXPECT_NEAR(Kf_Get_Cov(ud.v, N, i, j), p[i][j], 1e-5 * std::sqrt(p[i][i] * p[j][j])) << i << "," << j;
    // Variances in north, east, down order.
    const double pn_north = p[3][3] * 0 + (a + q.horiz_vel_noise) * dt + q.speed_ceiling * dt * dt * dt * dt / 4 + 10.0;
    // The starting variance is equal on all axes, so rotating it into the local frame still gives
    // 10.
    EXPECT_NEAR(var.pos_ned[0], pn_north, 1e-4 * pn_north);
    const double pd = (a + q.vert_vel_noise) * dt + q.ceiling_over_tc * dt * dt * dt * dt / 4 + 10.0;
    EXPECT_NEAR(var.pos_ned[2], pd, 1e-4 * pd);
    EXPECT_NEAR(var.vel_ned[2], q.ceiling_over_tc * dt * dt + 10.0, 1e-4 * (q.ceiling_over_tc + 10.0));
    EXPECT_NEAR(var.clk_drift, p[1][1], 1e-5 * p[1][1]);
  }
}

// A horizontal acceleration the last step's prediction did not follow goes on over the next: beyond the mode's own
// noise the velocity's variance grows by it along its direction (a car in a 7 m/s^2 bend, the turn not followed,
// held a spread of 15 m while 45 m off). Its followed part, its vertical part and what the mode covers add nothing;
// a figure past a car's grip is taken at KF_MISSED_ACC_MAX.
TEST(KfProcessNoise, MissedBendWidensTheVelocityAlongIt) {
  // The expected growth is the missed horizontal acceleration squared less the mode's own
  // variance, never below zero. In mode 4 that is 9: 7 with 2 followed misses 5, so 25 - 9 = 16;
  // 2.5 gives 6.25, under 9, so nothing; 40 is held at 10, so 100 - 9 = 91.
  const struct {
    const char* what;
    uint8_t mode;
    float acc[3], turn_acc[3];  // north, east, down
    double added_east, added_north;
  } cases[] = {
      {"7 m/s2 east, not followed, car mode", 4, {0, 7, 0}, {0, 0, 0}, 49.0 - 9.0, 0.0},
      {"7 m/s2 east, followed", 4, {0, 7, 0}, {0, 7, 0}, 0.0, 0.0},
      {"7 m/s2 east, 2 followed", 4, {0, 7, 0}, {0, 2, 0}, 25.0 - 9.0, 0.0},
      {"7 m/s2 down", 4, {0, 0, 7}, {0, 0, 0}, 0.0, 0.0},
      {"2.5 m/s2 east: the mode covers it", 4, {0, 2.5f, 0}, {0, 0, 0}, 0.0, 0.0},
      {"7 m/s2 east, fast car mode", 5, {0, 7, 0}, {0, 0, 0}, 49.0 - 25.0, 0.0},
      {"1.5 m/s2 north on foot: under the least taken", 2, {1.5f, 0, 0}, {0, 0, 0}, 0.0, 0.0},
      {"3 m/s2 north on foot", 2, {3, 0, 0}, {0, 0, 0}, 0.0, 9.0 - 4.0},
      {"a correction of 40 m/s2", 4, {0, 40, 0}, {0, 0, 0}, 100.0 - 9.0, 0.0},
  };
  // Returns one velocity variance after a single 1 s step. The identity rotation makes ECEF axes
  // 0, 1 and 2 coincide with north, east and down.
  auto vel_var = [](uint8_t mode, const float* acc, const float* turn_acc, int axis) {
    PosDynModel q{};
    uint8_t hm = 2;
    Pos_Set_Dyn_Model(mode, 0, &q, &hm);
    PosSolution s{};
    s.dt = 1.0f;
    s.time_class = 11;
    for (int k = 0; k < 3; ++k) {
      s.rot[k][k] = 1.0f;
      s.acc[k] = acc[k];
      s.turn_acc[k] = turn_acc[k];
    }
    KfPackedUD ud{};
    for (int i = 0; i < N; ++i) ud.v[Kf_Packed_Index(i, i)] = 10.0f;
    PosResetReq req{};
    KfVariances var{};
    Kf_Add_Process_Noise(&s, &q, &ud, &req, &var);
    EXPECT_EQ(req.flag, 0);
    return Kf_Get_Cov(ud.v, N, KF_ST_VEL + axis, KF_ST_VEL + axis);
  };
  const float still[3] = {0, 0, 0};
  for (const auto& c : cases) {
    // Subtracting the run at rest removes the starting 10 and the mode's ordinary noise, leaving
    // only what the missed acceleration added.
    EXPECT_NEAR(vel_var(c.mode, c.acc, c.turn_acc, 1) - vel_var(c.mode, still, still, 1), c.added_east, 1e-3) << c.what;
    EXPECT_NEAR(vel_var(c.mode, c.acc, c.turn_acc, 0) - vel_var(c.mode, still, still, 0), c.added_north, 1e-3)
        << c.what;
  }
}

TEST(KfProcessNoise, NegativeStepAddsNothing) {
  PosDynModel q{};
  uint8_t hm = 2;
  Pos_Set_Dyn_Model(3, 0, &q, &hm);
  PosSolution s{};
  // Noise terms with an odd power of dt would turn negative here and take variance away, so the
  // covariance must stay untouched and no reset be requested.
  s.dt = -1.0f;
  KfPackedUD ud{};
  ud.v[0] = 1.0f;
  PosResetReq req{};
  KfVariances var{};
  Kf_Add_Process_Noise(&s, &q, &ud, &req, &var);
  EXPECT_EQ(ud.v[0], 1.0f);
  EXPECT_EQ(req.flag, 0);
}

TEST(KfProcessNoise, FailedRankOneRequestsReason21) {
  PosDynModel q{};
  uint8_t hm = 2;
  Pos_Set_Dyn_Model(3, 0, &q, &hm);
  PosSolution s{};
  s.dt = 1.0f;
  s.time_class = 11;
  s.rot[0][0] = 1.0f;
  s.rot[1][1] = 1.0f;
  s.rot[2][2] = 1.0f;
  KfPackedUD ud{};  // all zero: columns cannot take the noise without a zero pivot
  PosResetReq req{};
  KfVariances var{};
  Kf_Add_Process_Noise(&s, &q, &ud, &req, &var);
  // The failure is reported as a reset request, not a return value; a later Kf_Reset_Cov call
  // serves it, as the reason 21 row of RequestedReasons shows.
  EXPECT_EQ(req.flag, 1);
  EXPECT_EQ(Reset_Code(req.reason), 21);
}

TEST(KfMeasRow, Kinds) {
  // Elements 0-2 are the line of sight, 3-5 a second vector used by kind 3 alone, and 6 the
  // coefficient of state 2.
  const float geom[7] = {0.6f, 0.0f, 0.8f, 0.1f, 0.2f, 0.3f, 0.25f};
  float row[N];
  Kf_Build_H_Row(1, geom, 2.0f, row);
  // Kind 1 observes clock bias and position, with the line of sight negated; the 2.0 factor has no
  // effect on it or on kind 2.
  const float pr[N] = {1, 0, 0.25f, -0.6f, 0, -0.8f, 0, 0, 0};
  for (int i = 0; i < N; ++i) EXPECT_FLOAT_EQ(row[i], pr[i]);
  Kf_Build_H_Row(2, geom, 2.0f, row);
  const float rr[N] = {0, 1, 0, 0, 0, 0, -0.6f, 0, -0.8f};
  for (int i = 0; i < N; ++i) EXPECT_FLOAT_EQ(row[i], rr[i]);
  Kf_Build_H_Row(3, geom, 2.0f, row);
  // Kind 3 scales the drift and velocity terms by the factor, -0.6 * 2 = -1.2, but puts the second
  // vector on position unscaled.
  const float dr[N] = {0, 2, 0, 0.1f, 0.2f, 0.3f, -1.2f, 0, -1.6f};
  for (int i = 0; i < N; ++i) EXPECT_FLOAT_EQ(row[i], dr[i]);
  // An unknown kind must overwrite the row with zeros, since it still holds the kind 3 values.
  Kf_Build_H_Row(4, geom, 2.0f, row);
  for (int i = 0; i < N; ++i) EXPECT_EQ(row[i], 0.0f);
}

}  // namespace
}  // namespace kf_time_update_test
