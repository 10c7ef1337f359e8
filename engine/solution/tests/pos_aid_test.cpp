// Aid preparation, re-weighting and the update forms against hand-computed filter values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_aid_update.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_aid_prep.h"

namespace {

constexpr double kC = 299792458.0;

// Diagonal working factors.
void SetDiag(KfState* kf, const float var[KF_NUM_STATES]) {
  *kf = KfState{};
  for (int i = 0; i < KF_NUM_STATES; ++i) kf->ud_work.v[Kf_Packed_Index(i, i)] = var[i];
}

KfAidMeas Aid(double value, float var, float gate) {
  KfAidMeas a{};
  a.enabled = 1;
  a.validity = 1;
  a.cls = 1;
  a.value = value;
  a.variance = var;
  a.gate = gate;
  return a;
}

TEST(ClkAid, TimeClassCeilingsAndValues) {
  struct Case {
    int32_t time_class;
    float var;
    bool time_tag, clk_bias;
  } cases[] = {
      {5, 1.0f, false, false},   // ceiling of class 5 is 1 s^2: refused
      {4, 1.0f, true, true},     // ceiling 9 s^2
      {10, 3e-7f, true, false},  // bias aid only at a class below 9 or variance <= 2.5e-7
      {8, 3e-7f, true, true},    {11, 2.0e-7f, true, true},
      {11, 3e-7f, false, false},  // above the class-11 ceiling 2.5e-7
  };
  for (const Case& c : cases) {
    auto st = std::make_unique<PosState>();
    auto w = std::make_unique<PosEpochWork>();
    w->tow = 1000.0;
    w->time_class = c.time_class;
    w->sol.tow = 1000.0;
    w->sol.clk_bias = 0.002;
    w->week = 1;
    const PosTimeAid aid{1590, 1000.0 - 0.002 + 0.0123456, c.var, 2};
    Pos_Check_Clk_Aid(5000, w.get(), st.get(), &aid);
    EXPECT_EQ(w->aids.time_tag.enabled != 0, c.time_tag) << c.time_class << " " << c.var;
    EXPECT_EQ(w->aids.clk_bias.enabled != 0, c.clk_bias) << c.time_class << " " << c.var;
    if (!c.time_tag) continue;
    EXPECT_EQ(w->aids.time_tag.value, 12.0);  // whole milliseconds
    EXPECT_EQ(w->aids.time_tag.cls, 2);
    EXPECT_FLOAT_EQ(w->aids.time_tag.variance, c.var * 1e6f);
    EXPECT_EQ(w->aids.time_tag.gate, 36.0f);
    EXPECT_EQ(w->week, 1590);
    EXPECT_EQ(w->sol.week, 1590);
    if (c.clk_bias) {
      EXPECT_NEAR(w->aids.clk_bias.value, (0.002 - 0.0003456) * kC, 1e-3);
      EXPECT_EQ(w->aids.clk_bias.gate, 16.0f);
      // A-priori clock term only below 2.25e10 m^2 (2.5e-7 s^2).
      EXPECT_EQ(st->aid.clk_apriori_flag, c.var < 2.5e-7f ? 1 : 0);
    }
  }
}

TEST(ClkAid, NoAidOrWeekEdgesClearAids) {
  auto st = std::make_unique<PosState>();
  auto w = std::make_unique<PosEpochWork>();
  w->time_class = 4;
  w->aids.time_tag.enabled = w->aids.clk_bias.enabled = 1;
  const PosTimeAid aid{1590, 2.0, 0.01f, 1};
  for (double tow : {3.0, 604797.0}) {
    w->tow = tow;
    Pos_Check_Clk_Aid(1, w.get(), st.get(), &aid);
    EXPECT_EQ(w->aids.time_tag.enabled, 0);
    EXPECT_EQ(w->aids.clk_bias.enabled, 0);
  }
  w->tow = 100.0;
  Pos_Check_Clk_Aid(1, w.get(), st.get(), nullptr);
  EXPECT_EQ(w->aids.time_tag.enabled, 0);
  // Statistics hold opens the gates.
  st->stats_hold = 1;
  Pos_Check_Clk_Aid(1, w.get(), st.get(), &aid);
  EXPECT_EQ(w->aids.time_tag.gate, 1e20f);
  EXPECT_EQ(w->aids.clk_bias.gate, 1e20f);
  // A recorded clock term older than 120 s is dropped.
  st->aid.clk_apriori_flag = 1;
  st->aid.clk_apriori_tick = 1000;
  Pos_Check_Clk_Aid(121001, w.get(), st.get(), nullptr);
  EXPECT_EQ(st->aid.clk_apriori_flag, 0);
}

TEST(HoldAids, ReweightingFactors) {
  struct Case {
    int32_t cls;
    double p_over_r;
    float factor;
  } cases[] = {
      {1, 0.5, 900.0f}, {1, 2.0, 1.7f}, {1, 5.0, 1.0f}, {2, 1.0, 900.0f}, {2, 3.0, 1.7f}, {0, 0.1, 1.0f},
  };
  const float rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    const float r = 100.0f;
    float diag[KF_NUM_STATES] = {};
    diag[KF_ST_CLK_BIAS] = static_cast<float>(c.p_over_r * r);
    diag[KF_ST_CLK_DRIFT] = static_cast<float>(c.p_over_r * r);
    float cov[9] = {};
    cov[8] = static_cast<float>(c.p_over_r * r);  // down variance with the identity rotation
    KfAidMeas clk = Aid(0, r, 16), drift = Aid(0, r, 16), tt = Aid(0, r, 36), hgt = Aid(0, r, 100);
    clk.cls = drift.cls = hgt.cls = c.cls;
    tt.enabled = 0;
    KfHorizAid horiz{};
    Pos_Prep_Hold_Aids(diag, cov, rot, &clk, &drift, &tt, &horiz, &hgt);
    EXPECT_FLOAT_EQ(clk.variance, r * c.factor) << c.cls << " " << c.p_over_r;
    EXPECT_FLOAT_EQ(drift.variance, r * (c.factor == 900.0f ? 10000.0f : c.factor));
    EXPECT_FLOAT_EQ(hgt.variance, r * (c.factor == 900.0f ? 90000.0f : c.factor));
    EXPECT_EQ(clk.saved_variance, c.cls > 0 ? r : 0.0f);
    EXPECT_EQ(tt.variance, r);  // disabled aid untouched
  }
}

TEST(AidUpdate, ScalarAidMatchesKalmanFormulas) {
  KfState kf;
  float var[KF_NUM_STATES] = {100, 1, 1, 1, 1, 1, 1, 1, 1};
  SetDiag(&kf, var);
  KfAidMeas a = Aid(-10.0, 25.0f, 16.0f);
  int16_t rej = 0;
  ASSERT_EQ(Kf_Update_State_Aid(KF_ST_CLK_BIAS, 0.0, 9, &a, &kf, &rej), 1);
  // K = 100 / 125; filter value minus aid = +10.
  EXPECT_NEAR(kf.dx[0], 8.0, 1e-5);
  float out;
  Kf_Get_Variances(kf.ud_work.v, 9, 0, 1, &out);
  EXPECT_NEAR(out, 20.0, 1e-4);
  EXPECT_FLOAT_EQ(a.innovation, 10.0f);
  EXPECT_NEAR(a.statistic, 25.0 * 100.0 / 125.0, 1e-3);  // R y^2 / alpha
  EXPECT_EQ(rej, 0);

  // Gate 16 at an innovation of 100 (alpha 125): rejected, nothing changes.
  SetDiag(&kf, var);
  KfAidMeas b = Aid(-100.0, 25.0f, 16.0f);
  EXPECT_EQ(Kf_Update_State_Aid(KF_ST_CLK_BIAS, 0.0, 9, &b, &kf, &rej), 0);
  EXPECT_EQ(b.enabled, 0);
  EXPECT_EQ(b.rejected, 1);
  EXPECT_EQ(rej, 1);
  EXPECT_EQ(kf.dx[0], 0.0f);
  EXPECT_NEAR(b.statistic, -125.0, 1e-3);

  // A disabled aid or a validity below 1 is not applied.
  b = Aid(0.0, 25.0f, 16.0f);
  b.validity = 0;
  EXPECT_EQ(Kf_Update_State_Aid(KF_ST_CLK_BIAS, 0.0, 9, &b, &kf, &rej), 0);
}

TEST(AidUpdate, HeightAidAlongUp) {
  KfState kf;
  float var[KF_NUM_STATES] = {1, 1, 1, 1e4f, 1e4f, 1e4f, 1, 1, 1};
  SetDiag(&kf, var);
  // Local frame at latitude 0, longitude 0: north = +Z, east = +Y, down = -X.
  const float rot[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  KfAidMeas a = Aid(100.0, 100.0f, 100.0f);
  ASSERT_EQ(Kf_Update_Aid_Scaled(KF_ST_POS, 105.0, rot, 9, &a, &kf, nullptr), 1);
  // Up is +X: the correction of 5 m lies along X only.
  EXPECT_NEAR(kf.dx[3], 5.0 * 1e4 / (1e4 + 100), 1e-3);
  EXPECT_NEAR(kf.dx[4], 0.0, 1e-6);
  EXPECT_NEAR(kf.dx[5], 0.0, 1e-6);
}

TEST(AidUpdate, AngleAidRowsFollowTheAngle) {
  const float rot[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};  // north Z, east Y
  const GeoRadii rad = Geo_Calc_Radii(0.0);
  const double dlat = 10.0 / rad.meridian;  // solution 10 m north of the aid
  const double dlon = 4.0 / rad.parallel;   // and 4 m east
  const double llh[3] = {dlat, dlon, 0.0};
  struct Case {
    float angle;
    double north, east;  // expected corrections
  } cases[] = {
      // Along north with variance 1, across (east) 1e6 against a prior of 1e6.
      {0.0f, 10.0 * 1e6 / (1e6 + 1), 4.0 * 0.5},
      // Along east.
      {1.57f, 10.0 * 0.5, 4.0 * 1e6 / (1e6 + 1)},
  };
  for (const Case& c : cases) {
    KfState kf;
    float var[KF_NUM_STATES] = {1, 1, 1, 1e6f, 1e6f, 1e6f, 1, 1, 1};
    SetDiag(&kf, var);
    KfHorizAid h{};
    h.base = Aid(0.0, 0.0f, 0.0f);
    h.lon = 0.0;
    h.along_var = 1.0f;
    h.cross_var = 1e6f;
    h.angle = c.angle;
    h.gate = 1e20f;
    ASSERT_EQ(Kf_Update_Angle_Aid(KF_ST_POS, llh, rot, 9, &h, &kf, nullptr), 1);
    EXPECT_NEAR(h.north_off, 10.0, 1e-3);
    EXPECT_NEAR(h.east_off, 4.0, 1e-3);
    EXPECT_NEAR(kf.dx[5], c.north, 1e-3) << c.angle;  // Z
    EXPECT_NEAR(kf.dx[4], c.east, 1e-3) << c.angle;   // Y
  }
}

TEST(AidUpdate, FixedPinHasNoGate) {
  KfState kf;
  float var[KF_NUM_STATES] = {1, 1, 1e6f, 1, 1, 1, 1, 1, 1};
  SetDiag(&kf, var);
  Kf_Update_State_Fixed(KF_ST_TIME_TAG, 1000.0, 9, 0.0, 1e-4f, &kf);
  EXPECT_NEAR(kf.dx[2], 1000.0, 1e-3);
  float out;
  Kf_Get_Variances(kf.ud_work.v, 9, 2, 1, &out);
  EXPECT_NEAR(out, 1e-4, 1e-8);
}

std::unique_ptr<PosState> State() {
  auto st = std::make_unique<PosState>();
  float var[KF_NUM_STATES] = {1, 1, 1, 100, 100, 100, 4, 4, 4};
  SetDiag(&st->kf, var);
  st->dyn_mode = 3;
  st->height_mode = 2;
  return st;
}

std::unique_ptr<PosEpochWork> Work() {
  auto w = std::make_unique<PosEpochWork>();
  const float rot[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) w->sol.rot[i][j] = rot[i][j];
  w->tick = 777;
  w->time_class = 9;
  return w;
}

TEST(VertVelAid, Cases) {
  // Sea-level mode: zero vertical velocity, tight.
  auto st = State();
  auto w = Work();
  st->height_mode = 1;
  ASSERT_EQ(Kf_Prep_Aid_State6(st.get(), w.get()), 1);
  EXPECT_EQ(w->aids.vert_vel.value, 0.0);
  EXPECT_FLOAT_EQ(w->aids.vert_vel.variance, 1e-4f);
  EXPECT_EQ(w->aids.vert_vel.validity, 2);
  EXPECT_EQ(w->aids.vert_vel.tick, 777u);
  // Fast modes never get it.
  st->dyn_mode = 5;
  w = Work();
  EXPECT_EQ(Kf_Prep_Aid_State6(st.get(), w.get()), 0);
  // Few rate channels, no first fix: value 0 at the mode's velocity ceiling.
  st = State();
  w = Work();
  w->status.rate_count = 3;
  ASSERT_EQ(Kf_Prep_Aid_State6(st.get(), w.get()), 1);
  EXPECT_FLOAT_EQ(w->aids.vert_vel.variance, 100.0f);
  // No rate channel at all: not wanted.
  w = Work();
  w->status.rate_count = 0;
  EXPECT_EQ(Kf_Prep_Aid_State6(st.get(), w.get()), 0);
  // After a first fix: the current up velocity, variance L + u with u limited to 9 L.
  st = State();
  st->first_fix_tick = 1;
  st->stats_hold = 0;
  st->dyn_mode = 4;  // L = 0.36
  w = Work();
  w->status.rate_count = 3;
  w->sol.vel_ned[2] = -0.5;
  ASSERT_EQ(Kf_Prep_Aid_State6(st.get(), w.get()), 1);
  EXPECT_EQ(w->aids.vert_vel.value, 0.0);  // u = 4 > 9 L: value 0
  EXPECT_NEAR(w->aids.vert_vel.variance, 0.36 + 9 * 0.36, 1e-5);
}

// An up velocity the filter has measured well is what the aid holds, a climb included: held at
// nought whenever it stood out of its spread, a car climbing 2.3 m/s under loss was slowed to
// 1 m/s up at every epoch short of rates and its height fell 150 m behind. Only a velocity the
// filter does not know (spread over nine times the mode's limit) is held at nought.
TEST(VertVelAid, AMeasuredVerticalSpeedIsHeld) {
  const struct {
    const char* what;
    double up;        // m/s
    float vel_var;    // m^2/s^2 of each velocity state
    double expected;  // the aid's value
  } cases[] = {
      {"climbing 2.3 m/s, well measured", 2.3, 0.1f, 2.3},
      {"descending 1.5 m/s, well measured", -1.5, 0.05f, -1.5},
      {"level", 0.0, 0.1f, 0.0},
      {"climbing 0.2 m/s within its spread", 0.2, 0.1f, 0.2},
      {"a velocity the filter does not know", 2.3, 4.0f, 0.0},
  };
  for (const auto& c : cases) {
    auto st = State();
    const float var[KF_NUM_STATES] = {1, 1, 1, 100, 100, 100, c.vel_var, c.vel_var, c.vel_var};
    SetDiag(&st->kf, var);
    st->first_fix_tick = 1;
    st->dyn_mode = 4;  // a car: L = 0.36
    auto w = Work();
    w->status.rate_count = 3;
    w->sol.vel_ned[2] = -c.up;
    ASSERT_EQ(Kf_Prep_Aid_State6(st.get(), w.get()), 1) << c.what;
    EXPECT_NEAR(w->aids.vert_vel.value, c.expected, 1e-6) << c.what;
  }
}

TEST(HoldHeightAid, StartupCases) {
  auto st = State();
  auto w = Work();
  st->start_byte = 1;
  w->status.range_count = 5;
  PosHoldHeightInputs in{};
  in.ext_eph_flag = 1;
  // Extended ephemerides and no stored position: 175 m.
  ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 1);
  EXPECT_EQ(w->aids.hold_height.value, 175.0);
  EXPECT_FLOAT_EQ(w->aids.hold_height.variance, 100.0f);
  // A stored position 100 s old: its height.
  in.stored_pos_valid = 1;
  in.stored_height = 321.0;
  in.stored_stamp = 1000000;
  in.now_gps_seconds = 1000100;
  w = Work();
  w->status.range_count = 5;
  w->week = 1590;
  ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 1);
  EXPECT_EQ(w->aids.hold_height.value, 321.0);
  EXPECT_FLOAT_EQ(w->aids.hold_height.variance, 2500.0f);
  // 200 s old: nothing from the store.
  in.now_gps_seconds = 1000200;
  w = Work();
  w->status.range_count = 5;
  w->week = 1590;
  w->pr_set.dof = 3.0f;
  EXPECT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 0);
  // A running three-satellite fix: the stored fix's height, as uncertain as a guess; without a
  // stored fix, a guess of the terrain's height.
  in.three_sv_count = 1;
  w = Work();
  w->status.range_count = 3;
  ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 1);
  EXPECT_EQ(w->aids.hold_height.value, 321.0);
  EXPECT_FLOAT_EQ(w->aids.hold_height.variance, 1500.0f * 1500.0f);
  in.stored_pos_valid = 0;
  w = Work();
  w->status.range_count = 3;
  ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 1);
  EXPECT_EQ(w->aids.hold_height.value, kStartHeightM);
  EXPECT_FLOAT_EQ(w->aids.hold_height.variance, 1500.0f * 1500.0f);
  in.stored_pos_valid = 1;
  // The start's assumed height stands in for a missing fourth range only: the first epoch with
  // four ranges, still counted in the start, is solved without it, at any step of the start.
  for (const uint16_t count : {1, 2, 5, 31}) {
    for (const int ranges : {2, 3, 4, 6}) {
      in.three_sv_count = count;
      w = Work();
      w->status.range_count = static_cast<uint8_t>(ranges);
      w->week = 1590;
      w->pr_set.dof = 3.0f;
      EXPECT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), ranges < 4 ? 1 : 0) << count << " " << ranges;
      if (ranges < 4) {
        EXPECT_EQ(w->aids.hold_height.value, 321.0);
      }
    }
  }
  // Sea-level mode: the geoid height.
  st = State();
  st->height_mode = 1;
  w = Work();
  w->sol.geoid_sep = 42.5;
  PosHoldHeightInputs none{};
  ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &none), 1);
  EXPECT_EQ(w->aids.hold_height.value, 42.5);
  EXPECT_FLOAT_EQ(w->aids.hold_height.variance, 0.01f);
}

TEST(HoldHeightAid, HoldValueAfterFirstFix) {
  auto st = State();
  st->first_fix_tick = 100;
  st->hold.height = 250.0;
  st->hold.height_acc = 5.0f;
  st->hold.height_tick = 50;
  auto w = Work();
  w->status.range_count = 3;  // below the required 4 at class 9
  w->sol.hgt = 300.0;
  PosHoldHeightInputs in{};
  ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 1);
  EXPECT_EQ(w->aids.hold_height.value, 250.0);
  // The stored spread (5 m) and the vertical speed's (2 m/s) over the 0.727 s held.
  EXPECT_FLOAT_EQ(w->aids.hold_height.variance, 25.0f + 4.0f * 0.727f * 0.727f);
  // 80 m or more away from the hold height and not low: no aid.
  w = Work();
  w->status.range_count = 3;
  w->sol.hgt = 600.0;
  st->hold.height = 520.0;
  EXPECT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 0);
  // No hold height stored: no aid.
  st->hold.height_tick = 0;
  st->hold.height = 0.0;
  w = Work();
  w->status.range_count = 3;
  EXPECT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 0);
}

// The hold height is where the last fix's height and the filter's vertical speed since then put
// the receiver: held at the last fix's height, a car climbing 2.5 m/s under loss was pulled a
// second of climb back at every epoch short of ranges and fell 50 m behind.
// That speed is measured by no range while the height is held: the climb is as uncertain as it is
// large, and the speed's spread (2 m/s here) grows with the time held. Held at the stored spread
// alone, a vertical speed the hold had pulled off itself carried the height 170 m down in 20 s.
TEST(HoldHeightAid, TheHoldHeightMovesAtTheVerticalSpeed) {
  const struct {
    const char* what;
    double up;         // m/s
    uint32_t held_ms;  // since the hold height was stored
    double expected;   // m
    float var;         // m^2: the stored 2 m spread, the climb, and 2 m/s over the time held
  } cases[] = {
      {"level, 3 s on", 0.0, 3000, 250.0, 4.0f + 0.0f + 36.0f},
      {"climbing 2.5 m/s, the next epoch", 2.5, 1000, 252.5, 4.0f + 6.25f + 4.0f},
      {"climbing 2.5 m/s, 4 s on", 2.5, 4000, 260.0, 4.0f + 100.0f + 64.0f},
      {"descending 1 m/s, 2 s on", -1.0, 2000, 248.0, 4.0f + 4.0f + 16.0f},
      {"descending 2 m/s, 44 s on", -2.0, 44000, 162.0, 4.0f + 7744.0f + 7744.0f},
  };
  for (const auto& c : cases) {
    auto st = State();
    st->first_fix_tick = 100;
    st->hold.height = 250.0;
    st->hold.height_acc = 2.0f;
    auto w = Work();
    w->tick = 100000;
    st->hold.height_tick = w->tick - c.held_ms;
    w->status.range_count = 3;  // below the required 4 at class 9
    w->sol.hgt = c.expected;
    w->sol.vel_ned[2] = -c.up;
    PosHoldHeightInputs in{};
    ASSERT_EQ(Kf_Prep_Aid_State3(st.get(), w.get(), &in), 1) << c.what;
    EXPECT_NEAR(w->aids.hold_height.value, c.expected, 1e-6) << c.what;
    EXPECT_FLOAT_EQ(w->aids.hold_height.variance, c.var) << c.what;
  }
}

}  // namespace
