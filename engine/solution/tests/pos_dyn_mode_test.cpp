// Low dynamic modes: rate-innovation patterns, the still and static counters, the mode
// choice and the receiver-configuration bits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_apply_corr.h"

namespace {

struct MotionCase {
  float innov[6];
  bool motion;
};

TEST(PosDynMode, MotionNeedsAPatternNotACommonDrift) {
  const MotionCase cases[] = {
      {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, false},
      {{0.8f, -0.3f, 0.0f, 0.0f, 0.0f, 0.0f}, true},  // strong positive with a negative
      {{0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, false},  // no negative channel
      {{0.8f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f}, false},  // every channel alike: drift
      {{-0.8f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f}, true},
      {{-0.8f, -0.8f, -0.8f, -0.8f, -0.8f, -0.8f}, false},
  };
  for (const MotionCase& c : cases) {
    KfMeasSet rr{};
    uint8_t level[kNumChannels] = {};
    ElAzAngle elev[kNumChannels] = {};
    for (int ch = 0; ch < 6; ++ch) {
      rr.usable[ch] = 1;
      rr.residual[ch] = c.innov[ch];
      level[ch] = 40;
      elev[ch].degrees = 30.0f;
    }
    EXPECT_EQ(Pos_Count_Rate_Innov(rr, level, elev).motion, c.motion) << c.innov[0] << " " << c.innov[1];
  }
}

TEST(PosDynMode, WeakOrLowChannelsDoNotCount) {
  KfMeasSet rr{};
  uint8_t level[kNumChannels] = {};
  ElAzAngle elev[kNumChannels] = {};
  for (int ch = 0; ch < 2; ++ch) {
    rr.usable[ch] = 1;
    elev[ch].degrees = 30.0f;
    level[ch] = 40;
  }
  rr.residual[0] = 0.8f;
  rr.residual[1] = -0.3f;
  level[0] = 33;  // not above 33 dB-Hz
  EXPECT_FALSE(Pos_Count_Rate_Innov(rr, level, elev).motion);
  level[0] = 40;
  elev[1].degrees = 11.0f;  // not above 11 degrees
  EXPECT_FALSE(Pos_Count_Rate_Innov(rr, level, elev).motion);
}

struct StillCase {
  int t, o, k_pos, k_neg, count;
  uint32_t n, before, after;
};

TEST(PosDynMode, StillCounter) {
  const StillCase cases[] = {
      {0, 0, 0, 0, 6, 1, 3, 4},                            // quiet: rises
      {0, 0, 0, 0, 6, 1, 6, 6},                            // at most 6n
      {0, 0, 0, 0, 6, 2, 6, 7}, {3, 0, 3, 0, 6, 1, 4, 4},  // three positives, no negative k: no fall by 2
      {3, 0, 3, 1, 6, 1, 4, 2},                            // three positives with a negative: falls by 2
      {3, 0, 3, 1, 6, 1, 1, 1},                            // only above n
      {1, 1, 1, 1, 6, 1, 3, 2},                            // both signs: falls by 1
      {1, 1, 1, 1, 6, 1, 0, 0}, {2, 1, 2, 1, 6, 1, 5, 3},  // t + o > 2 with both k
      {1, 0, 1, 0, 6, 1, 3, 3},                            // one positive only: kept
  };
  for (const StillCase& c : cases) {
    PosRateMotion m{};
    m.t_pos = c.t;
    m.o_neg = c.o;
    m.k_pos = c.k_pos;
    m.k_neg = c.k_neg;
    m.count = c.count;
    EXPECT_EQ(Pos_Step_Still_Count(m, c.n, c.before), c.after) << c.t << " " << c.o << " " << c.before;
  }
}

// A settled static fix of the previous epoch.
struct DynRig {
  NavFix fix{};
  PosState st{};
  PosEpochWork w{};
  EngineSettings settings{};
  PosEngineEnv env{};
  DynRig() {
    fix.fix_interval = 1;
    fix.fix_mode = 3;
    fix.pos_grade = 5;
    fix.vel_grade = 5;
    fix.acc[NAV_ACC_HORIZ] = 5.0f;
    fix.acc[NAV_ACC_VERT] = 8.0f;
    fix.acc[NAV_ACC_SPEED] = 0.1f;
    st.first_fix_tick = 1000;
    w.tick = 100000;
    w.sol.rot[0][0] = w.sol.rot[1][1] = w.sol.rot[2][2] = 1.0f;  // local = ECEF for the test
  }
  void Step(double vn, double ve) {
    w.sol.vel[0] = vn;
    w.sol.vel[1] = ve;
    w.sol.vel[2] = 0.0;
    w.sol.speed = static_cast<float>(std::sqrt(vn * vn + ve * ve));
    Pos_Update_Dyn_Mode(1, 0, &settings, &fix, &st, &w, &env);
  }
};

TEST(PosDynMode, SlowSpeedBitIsExclusive) {
  const struct {
    double speed;
    bool bit;
  } cases[] = {{0.1, false}, {0.11, true}, {0.59, true}, {0.6, false}, {0.0, false}};
  for (const auto& c : cases) {
    DynRig r;
    r.env.rx_config = 64u;
    r.Step(c.speed, 0.0);
    EXPECT_EQ((r.env.rx_config & 64u) != 0, c.bit) << c.speed;
  }
}

TEST(PosDynMode, FilteredSpeedLeavesModeZero) {
  const struct {
    double speed;
    uint8_t mode_after;
  } cases[] = {{0.7, 2}, {0.5, 0}};
  for (const auto& c : cases) {
    DynRig r;
    r.st.dyn_mode = 0;
    r.st.still_count = 3;  // above 2n: the filtered velocity is used
    for (float& v : r.st.filt_vel) v = 0.0f;
    r.st.filt_vel[0] = static_cast<float>(c.speed);
    r.Step(c.speed, 0.0);
    EXPECT_EQ(r.st.dyn_mode, c.mode_after) << c.speed;
  }
}

TEST(PosDynMode, StillReceiverBecomesStatic) {
  DynRig r;
  r.st.dyn_mode = 2;
  int epochs = 0;
  while (!r.fix.is_static && epochs < 40) {
    r.Step(0.01, 0.0);
    ++epochs;
  }
  EXPECT_TRUE(r.fix.is_static);
  EXPECT_EQ(r.st.dyn_mode, 1);
  EXPECT_GE(r.st.static_count, 10);
  EXPECT_EQ(r.env.rx_config & 32u, 0u);  // previous fix not differential
  // A differential epoch after a non-differential fix clears the static counter.
  Pos_Update_Dyn_Mode(1, 1, &r.settings, &r.fix, &r.st, &r.w, &r.env);
  EXPECT_EQ(r.st.static_count, 0);
  EXPECT_FALSE(r.fix.is_static);
}

TEST(PosDynMode, NoStaticTestWithoutASettledFix) {
  DynRig r;
  r.fix.pos_grade = 4;
  r.st.static_count = 9;
  r.Step(0.0, 0.0);
  EXPECT_EQ(r.st.static_count, 0);
}

// A still receiver's settled epochs after its first fix; Apply takes one epoch of a fix interval
// of `n` epochs with the position correction in `corr`.
struct SettledEpochs {
  PosState st{};
  PosEpochWork w{};
  PosEngineEnv env{};
  uint8_t validity[KF_NUM_STATES] = {};
  float corr[KF_NUM_STATES] = {};
  uint16_t three_sv = 0;
  SettledEpochs() {
    st.first_fix_tick = 1000;
    w.tick = 100000;
    w.time_class = 11;
    w.acc[NAV_ACC_HORIZ] = 5.0f;
    validity[KF_ST_POS] = validity[KF_ST_POS + 1] = validity[KF_ST_POS + 2] = 1;
    env.start_flag = 1;
  }
  void Apply(uint32_t n = 1) {
    Pos_Apply_Corrections(corr, validity, 5.0f, 0, 0, 0, n, &st, &three_sv, &w, &env);
    env.start_flag = 0;
  }
};

// Position hold of a still receiver: after ten fix intervals of settled epochs the hold is set
// and only 0.02 of a position correction is applied. The 8-bit hold count saturates, so the
// hold is reached for long intervals too.
TEST(PosApplyCorrections, HoldIsReachedForEveryFixInterval) {
  for (const uint32_t n : {1u, 10u, 25u, 26u, 40u, 255u}) {
    SettledEpochs e;
    int epochs = 0;
    for (; epochs < 10 * 256 + 100 && e.st.pos_hold == 0; ++epochs) {
      e.Apply(n);
    }
    ASSERT_EQ(e.st.pos_hold, 1) << "n " << n;
    e.corr[KF_ST_POS] = 1.0f;
    e.w.sol.pos[0] = 100.0;
    e.Apply(n);
    EXPECT_NEAR(e.w.sol.pos[0], 100.0 - 0.02, 1e-6) << "n " << n;
  }
}

// The hold pins a position the filter knows. An outage that makes the filter lose the position
// (statistics hold) releases it: the range update that finds the position again applies in full,
// where a held 2 % left a fix a hundred metres off while its spread claimed a few metres. The hold
// does not build up again while the position is lost.
TEST(PosApplyCorrections, ALostPositionReleasesTheHold) {
  struct HoldCase {
    uint8_t stats_hold;
    float corr;      // m, along the first axis
    double applied;  // m
    uint8_t held_after;
  };
  const HoldCase cases[] = {
      {0, 1.0f, 0.02, 1},     // a known position: jitter is held
      {0, 100.0f, 2.0, 1},    // a known position: held too, the filter vouches for it
      {1, 1.0f, 1.0, 0},      // a lost position: in full, the hold released
      {1, 100.0f, 100.0, 0},  // the outage's case
      {1, -101.4f, -101.4, 0},
  };
  for (const HoldCase& c : cases) {
    SettledEpochs e;
    for (int epochs = 0; epochs < 100 && e.st.pos_hold == 0; ++epochs) {
      e.Apply();
    }
    ASSERT_EQ(e.st.pos_hold, 1);
    e.st.stats_hold = c.stats_hold;
    e.corr[KF_ST_POS] = c.corr;
    e.w.sol.pos[0] = 100.0;
    e.Apply();
    EXPECT_NEAR(e.w.sol.pos[0], 100.0 - c.applied, 1e-4) << "stats hold " << int(c.stats_hold) << ", " << c.corr;
    EXPECT_EQ(e.st.pos_hold, c.held_after) << "stats hold " << int(c.stats_hold) << ", " << c.corr;
  }
  // Settled epochs with the position lost never reach the hold.
  SettledEpochs e;
  e.st.stats_hold = 1;
  for (int epochs = 0; epochs < 100; ++epochs) {
    e.Apply();
  }
  EXPECT_EQ(e.st.pos_hold, 0);
  EXPECT_EQ(e.env.mem.hold_count, 0);
}

// The hold of a still receiver stands on its filter's speed, which stays near nought while the
// screening sets aside every rate and delta range that says the receiver moves: a car pulling away
// kept the hold for seven seconds. Two or more measurements set aside beyond 1.5 m/s let it go (the
// next correction applies in full); one is a channel's slip, and what the filter took is not refused.
TEST(PosApplyCorrections, MeasurementsTheHoldRefusesLetItGo) {
  struct Refused {
    int channel;
    bool delta_range;  // else a rate
    bool set_aside;
    float residual;  // m/s
  };
  const struct {
    const char* what;
    std::vector<Refused> measurements;
    float refused_mps;  // 0: held
  } cases[] = {
      {"nothing set aside", {{0, true, false, 0.1f}, {1, false, false, -0.05f}}, 0.0f},
      {"one channel's slip", {{0, true, true, 3.0f}, {1, true, false, 0.1f}}, 0.0f},
      {"two delta ranges set aside",
       {{0, true, true, -2.47f}, {1, true, true, -2.82f}, {2, true, false, -0.8f}},
       2.82f},
      {"a rate and a delta range", {{3, false, true, 4.72f}, {4, true, true, -1.6f}}, 4.72f},
      {"set aside within a still receiver's noise", {{0, true, true, 1.2f}, {1, false, true, -1.4f}}, 0.0f},
      {"taken by the filter, however far", {{0, true, false, 3.0f}, {1, false, false, -4.0f}}, 0.0f},
  };
  for (const auto& c : cases) {
    SettledEpochs e;
    for (int epochs = 0; epochs < 100 && e.st.pos_hold == 0; ++epochs) e.Apply();
    ASSERT_EQ(e.st.pos_hold, 1) << c.what;
    for (const Refused& m : c.measurements) {
      KfMeasSet& set = m.delta_range ? e.w.dr_set : e.w.rr_set;
      set.avail[m.channel] = 1;
      set.usable[m.channel] = m.set_aside ? 0 : 1;
      set.residual[m.channel] = m.residual;
    }
    e.corr[KF_ST_POS] = 4.0f;
    e.w.sol.pos[0] = 100.0;
    e.Apply();
    EXPECT_FLOAT_EQ(e.w.hold_refused_mps, c.refused_mps) << c.what;
    const bool let_go = c.refused_mps > 0.0f;
    EXPECT_EQ(e.st.pos_hold, let_go ? 0 : 1) << c.what;
    EXPECT_NEAR(e.w.sol.pos[0], let_go ? 96.0 : 100.0 - 0.08, 1e-4) << c.what;
  }
}

}  // namespace

// A large correction coming with a swing of the heading, at a walker's speed, is held back for
// one epoch as a jump of the ranges, and the position's spread grows by it; the next such
// correction stands. A car's turn is never held back: held back epoch after epoch, a car turning
// at 8 m/s^2 was left 70 m behind its twelve ranges while its fixes claimed 3 m. The clock's part of
// a held-back correction goes back with it: alone, it would stand in every range the next epoch.
TEST(PosApplyCorrections, AJumpIsHeldBackOnceAndATurnNever) {
  struct JumpEpoch {
    float speed;    // m/s
    float heading;  // deg, the last epoch's 0
    float north;    // m, the epoch's correction
    bool held;
  };
  const struct {
    const char* what;
    std::vector<JumpEpoch> epochs;
  } cases[] = {
      {"walker: a jump held back once, the next stands", {{1.5f, 10.0f, 20.0f, true}, {1.5f, 10.0f, 20.0f, false}}},
      {"walker: held again after an epoch that took its correction",
       {{1.5f, 10.0f, 20.0f, true}, {1.5f, 10.0f, 5.0f, false}, {1.5f, 10.0f, 20.0f, true}}},
      {"walker: a steady heading takes the correction", {{1.5f, 2.0f, 20.0f, false}}},
      {"walker: a small correction stands", {{1.5f, 10.0f, 10.0f, false}}},
      {"car in a bend at 8 m/s^2", {{34.5f, -13.3f, 23.0f, false}, {34.5f, -13.3f, 34.0f, false}}},
  };
  constexpr double kProp[3] = {1113750.0, -495315.0, 6245704.0};  // the epoch's prediction, ECEF m
  constexpr float kVar = 9.0f;                                    // m^2, north and east each
  constexpr double kPredictedBias = 2.5e-4;                       // s, the epoch's predicted clock
  constexpr float kClockCorr = 44.0f;                             // m, the clock's part of the correction
  for (const auto& c : cases) {
    PosState st{};
    st.dyn_mode = 2;
    for (size_t k = 0; k < c.epochs.size(); ++k) {
      const JumpEpoch& e = c.epochs[k];
      PosEpochWork w{};
      for (int a = 0; a < 3; ++a) {
        st.prop_pos[a] = kProp[a];
        w.sol.pos[a] = kProp[a] - (a == 0 ? e.north : 0.0f);  // a correction applied
      }
      w.local_corr[0] = e.north;
      w.validity[KF_ST_CLK_BIAS] = 1;
      w.corr_vec[KF_ST_CLK_BIAS] = kClockCorr;
      w.sol.clk_bias = kPredictedBias - kClockCorr / kSpeedOfLight;  // applied with the position's
      st.carried_clk_range = kClockCorr;
      w.var_term[3] = w.var_term[4] = kVar;
      w.sol.speed = e.speed;
      w.sol.heading = e.heading < 0.0f ? e.heading + 360.0f : e.heading;
      st.prev_heading = 0.0f;
      Pos_Check_Heading_Jump(5.0f, &st, &w);
      EXPECT_EQ(w.sol.pos[0] == kProp[0], e.held) << c.what << ", epoch " << k;
      // The clock's part goes back with the position's, or stays with it.
      EXPECT_NEAR(w.sol.clk_bias * kSpeedOfLight, kPredictedBias * kSpeedOfLight - (e.held ? 0.0 : kClockCorr), 1e-3)
          << c.what << ", epoch " << k;
      EXPECT_EQ(st.carried_clk_range, e.held ? 0.0 : kClockCorr) << c.what << ", epoch " << k;
      EXPECT_FLOAT_EQ(w.var_term[3], e.held ? kVar + e.north * e.north : kVar) << c.what << ", epoch " << k;
    }
  }
}
