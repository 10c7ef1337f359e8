// Edge cases of the preparation, screening, grading and sanity steps, and the reset reasons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/solution/kf_meas_update.h"
#include "engine/solution/pos_fix_fill.h"
#include "engine/solution/pos_grade.h"
#include "engine/solution/pos_meas_model.h"
#include "engine/solution/pos_prep_steps.h"
#include "engine/solution/pos_sanity.h"
#include "engine/solution/pos_select_chans.h"

namespace {

// One row of the clock jump table: the inputs copied into the epoch's work, then the reason and
// tag wanted back. The last two fields have defaults, so rows that stop after time_tag_after run
// with no channel timing and a tag starting at zero.
struct ClkCase {
  int32_t time_class;
  int32_t step_ms;
  bool pending;
  uint8_t reason;  // 0 = none filed
  float time_tag_after;
  uint8_t time_set_state = 0;  // 1, 2: the step set the time from a channel's bit or frame timing
  float time_tag_before = 0.0f;
};

// An accepted step is taken off the time tag: 0.46 with a step of 1 ends at -0.54. The step that
// files reason 24 depends on the class: class 10 takes 3 and refuses 4, class 3 takes 14999 and
// refuses 15000. The sign does not matter, as -15 at class 9 shows. Channel timing clears the tag
// but does not excuse a step too large for the class, so class 10 with a step of 4 still files 24.
TEST(PosResetReasons, ClockJumpByTimeClass) {
  const ClkCase cases[] = {
      {10, 4, false, 24, 0.0f},
      {10, 3, false, 0, -3.0f},
      {2, 100000, false, 0, -100000.0f},
      {11, 1, false, 24, 0.0f},
      {3, 14999, false, 0, -14999.0f},
      {3, 15000, false, 24, 0.0f},
      {9, -15, false, 24, 0.0f},
      {9, 7, true, 0, 0.0f},
      {10, 0, false, 0, 0.0f},
      // A step from a channel's timing is the time's whole correction: the tag starts again.
      {9, 1, false, 0, 0.0f, 1, 0.46f},
      {9, -3, false, 0, 0.0f, 2, 0.1f},
      {10, 4, false, 24, 0.0f, 2, 0.46f},
      {9, 1, false, 0, -0.54f, 0, 0.46f},
  };
  for (const ClkCase& c : cases) {
    PosState st{};
    PosEpochWork w{};
    st.reset.flag = c.pending ? 1 : 0;
    w.sol.time_class = c.time_class;
    w.sol.time_tag = c.time_tag_before;
    w.time_step = c.step_ms;
    w.time_set_state = c.time_set_state;
    Pos_Check_Clk_Jump(&st, &w);
    SCOPED_TRACE(testing::Message() << "class " << c.time_class << " step " << c.step_ms);
    if (c.reason) {
      EXPECT_EQ(st.reset.flag, 1);
      EXPECT_EQ(Reset_Code(st.reset.reason), c.reason);
    } else {
      // With a reset already pending, a step of 7 at class 9 files no second reason and leaves the
      // tag at 0 instead of -7; the flag simply stays set.
      EXPECT_EQ(st.reset.flag, c.pending ? 1 : 0);
      EXPECT_EQ(Reset_Code(st.reset.reason), 0);
    }
    EXPECT_FLOAT_EQ(w.sol.time_tag, c.time_tag_after);
  }
}

// The time falls back from a channel's timing for an epoch (a burst of late reports): a tag held
// while the channels timed the time starts again, one measured while they did not is kept.
TEST(PosResetReasons, TimeFallbackFromChannelTimingRestartsTheTag) {
  struct Case {
    uint8_t before, after;  // time_set_state of the two epochs
    float time_tag_after;
  };
  const Case cases[] = {
      {2, 0, 0.0f}, {1, 0, 0.0f}, {0, 0, -1.08f}, {2, 2, -1.08f}, {2, 1, -1.08f}, {0, 1, -1.08f},
  };
  // Both calls share one PosState, which is how the second call can know the time_set_state of the
  // first. The time step stays zero throughout, so a changed tag can only come from the switch of
  // timing.
  for (const Case& c : cases) {
    PosState st{};
    PosEpochWork w{};
    w.sol.time_class = 11;
    w.time_set_state = c.before;
    Pos_Check_Clk_Jump(&st, &w);
    // Set between the calls, so that whatever the first call does to the tag cannot hide what the
    // second one does.
    w.sol.time_tag = -1.08f;
    w.time_set_state = c.after;
    Pos_Check_Clk_Jump(&st, &w);
    EXPECT_FLOAT_EQ(w.sol.time_tag, c.time_tag_after) << int{c.before} << " then " << int{c.after};
    EXPECT_EQ(st.reset.flag, 0);
  }
}

TEST(PosResetReasons, DriftLimitByOscillatorWidth) {
  EXPECT_NEAR(Kf_Get_Drift_Limit(4000), 8.75e-6, 1e-12);
  EXPECT_NEAR(Kf_Get_Drift_Limit(2000), 6.25e-6, 1e-12);
  // Soft reasons do not form a plain range: 63 lies between 62 and 64 yet is not soft, so a test
  // on the two ends alone would fail here.
  for (uint8_t r : {61, 62, 64, 65, 67, 68, 69}) EXPECT_TRUE(Kf_Is_Soft_Reason(static_cast<PosResetReason>(r)));
  for (uint8_t r : {20, 24, 63, 70, 83, 96}) EXPECT_FALSE(Kf_Is_Soft_Reason(static_cast<PosResetReason>(r)));
}

// Four channels are modelled but marked with update state 6, and a separate group is usable. With
// four usable channels reason 89 is filed; a fifth is enough to hold it back.
TEST(PosResetReasons, ChannelConflictNeedsFourRejectedAgainstFewerThanFiveAccepted) {
  for (int accepted : {4, 5}) {
    PosState st{};
    PosEpochWork w{};
    for (int ch = 0; ch < 4; ++ch) {
      w.pr_set.modelled[ch] = 1;
      w.pr_set.update_state[ch] = 6;
    }
    for (int ch = 4; ch < 4 + accepted; ++ch) w.pr_set.usable[ch] = 1;
    w.pos_grade = 0;
    Pos_Check_Chan_Conflict(&st, &w);
    EXPECT_EQ(st.reset.flag, accepted == 4 ? 1 : 0) << accepted;
    if (accepted == 4) {
      EXPECT_EQ(Reset_Code(st.reset.reason), 89);
    }
  }
}

// The upper bounds belong to the better class: 250 us is still 11 and 251 us is 10, 20 s is still
// 2 and 21 s is 1. A NaN has to end in class 0, although every ordered comparison with it is
// false.
TEST(PosTimeClass, BoundsOfTheClasses) {
  EXPECT_EQ(Pos_Time_Class_Of(250e-6), 11);
  EXPECT_EQ(Pos_Time_Class_Of(251e-6), 10);
  EXPECT_EQ(Pos_Time_Class_Of(999e-6), 10);
  EXPECT_EQ(Pos_Time_Class_Of(20.0), 2);
  EXPECT_EQ(Pos_Time_Class_Of(21.0), 1);
  EXPECT_EQ(Pos_Time_Class_Of(201.0), 0);
  EXPECT_EQ(Pos_Time_Class_Of(std::nan("")), 0);
}

TEST(PosTimeClass, PendingResetCapsClassElevenAtNine) {
  PosState st{};
  PosEpochWork w{};
  st.reset.flag = 1;
  w.sol.time_class = 3;
  w.new_data = 1;
  // The variance is in square metres: 100 us times the speed of light is about 29979 m, squared.
  // 100 us alone would earn class 11, so the 9 comes from the pending reset.
  w.var_term[0] = static_cast<float>(100e-6 * 299792458.0 * 100e-6 * 299792458.0);
  st.first_fix_tick = 1;
  Pos_Calc_Acc_Class(&st, &w);
  EXPECT_EQ(w.sol.time_class, 9);
}

// Coasting over 2 keeps 0.5625 of the velocity, which is 0.75 squared: 10 becomes 5.625. An
// argument of 0 does not mean no decay; it clears the velocity outright.
TEST(PosPrepSteps, CoastingDecaysVelocity) {
  PosState st{};
  PosSolution sol{};
  st.dyn.speed_ceiling = 1e9f;
  st.nofix_counter = 6;
  sol.vel[0] = 10.0;
  sol.speed_3d = 10.0f;
  Kf_Coast_Velocity(2, &sol, &st);
  EXPECT_NEAR(sol.vel[0], 5.625, 1e-5);
  Kf_Coast_Velocity(0, &sol, &st);
  EXPECT_EQ(sol.vel[0], 0.0);
}

// The carrier grows by 1000 cycles over one second, which agrees with a Doppler of -1000 Hz
// because the two have opposite signs. State 14 drops to 13 when the lock count is too low or the
// two disagree. Channel 1 passes both checks, and its 1000 cycles become about 190.29 m.
TEST(PosPrepSteps, DeltaRangeLockThresholdAndDopplerMismatch) {
  uint16_t lock[16] = {101, 102, 200};
  double carrier[16] = {1000.0, 1000.0, 1000.0};
  double prev[16] = {0.0, 0.0, 0.0};
  float dopp[16] = {-1000.0f, -1000.0f, -967.0f};
  int32_t state[16] = {14, 14, 14};
  float dr[16];
  Pos_Calc_Dopp_Pred(1.0f, 3, 0, lock, carrier, dopp, state, prev, dr);
  EXPECT_EQ(state[0], 13);  // 101 <= threshold 101
  EXPECT_EQ(state[1], 14);
  EXPECT_FLOAT_EQ(dopp[1], -1000.0f);
  EXPECT_EQ(state[2], 13);  // 33 Hz apart
  EXPECT_NEAR(dr[1], 1000.0 * 0.19029367, 1e-3);
}

// The residual is range less carried range less predicted change: 1000 - 990 - 9.5 = 0.5. With a
// correction over 2 s it becomes 0.5 - 0.2 x 2 = 0.1, and the variance 2 + 1 + 0.5 x 4 = 5. The
// limit of 150000 m is exclusive on both sides.
TEST(PosPrepSteps, DeltaRangeResidualOfOneChannel) {
  struct Case {
    const char* name;
    double range, carried;
    float change, step;
    bool corrected;
    float resid, total;
    int usable;
  } cases[] = {
      // total = base 2 + extra 1 + SV term 4 x 2.5e-5 x T
      {"uncorrected", 1000.0, 990.0, 9.5f, 1.0f, false, 0.5f, 3.0001f, 1},
      {"uncorrected, 2 s", 1000.0, 990.0, 9.5f, 2.0f, false, 0.5f, 3.0002f, 1},
      // corrected: residual - 0.2 x T, total + 0.5 x T^2 instead of the SV term
      {"corrected, 2 s", 1000.0, 990.0, 9.5f, 2.0f, true, 0.1f, 5.0f, 1},
      {"149999 m is usable", 199999.0, 50000.0, 0.0f, 1.0f, false, 149999.0f, 3.0001f, 1},
      {"150000 m is not", 200000.0, 50000.0, 0.0f, 1.0f, false, 150000.0f, 3.0001f, 0},
      {"-150000 m is not", 50000.0, 200000.0, 0.0f, 1.0f, false, -150000.0f, 3.0001f, 0},
  };
  for (const Case& c : cases) {
    KfMeasSet set{};
    set.var[3].base = 2.0f;
    set.var[3].extra = 1.0f;
    DiffCorrSet diff{};
    diff.rr_flag[3] = c.corrected ? 1 : 0;
    diff.rr_corr[3] = 0.2f;
    diff.rr_var[3] = 0.5f;
    float resid = -1.0f;
    EXPECT_EQ(Pos_Calc_Chan_Resid(3, c.change, c.range, c.carried, 4.0f, c.step, &diff, &set, &resid), c.usable)
        << c.name;
    EXPECT_NEAR(resid, c.resid, 1e-4f) << c.name;
    EXPECT_NEAR(set.residual[3], c.resid, 1e-4f) << c.name;
    EXPECT_NEAR(set.total_var[3], c.total, 1e-5f) << c.name;
    // A channel beyond the limit still counts as modelled and keeps its residual; only usable and
    // usable_count leave it out.
    EXPECT_EQ(set.modelled[3], 1) << c.name;
    EXPECT_EQ(set.modelled_count, 1) << c.name;
    EXPECT_EQ(set.usable[3], c.usable) << c.name;
    EXPECT_EQ(set.usable_count, c.usable) << c.name;
  }
}

TEST(PosPrepSteps, CarryMovesTheDeltaRangesStartByTheWholeCorrection) {
  // Channel 0 looks straight up from 20 000 km; the last update moved the position 3 m along that line
  // and 4 m across it, and the clock by 2 m. Whatever the last step's length, the start of the next
  // delta range moves by all of it: 3 m of the position (to first order) less the clock's 2 m.
  struct Case {
    const char* name;
    uint32_t interval_ms;
    uint8_t carry_flag, disp_flag;
    double clk;
    double moved;  // m
  } cases[] = {
      {"a step of 1 s", 1000, 1, 1, 2.0, 1.0},
      {"after a step of 3 s", 3000, 1, 1, 2.0, 1.0},
      {"after a step of 0.5 s", 500, 1, 1, 2.0, 1.0},
      {"after a step of 5 s", 5000, 1, 1, 2.0, 1.0},
      {"after a step of 12 s", 12000, 1, 1, 2.0, 1.0},
      {"no update yet", 0, 1, 1, 2.0, 0.0},
      {"the clock's part invalid", 3000, 0, 1, 2.0, 3.0},
      {"a clock part beyond 0.02 s", 3000, 1, 1, 6.0e6, 3.0},
      {"the position's part invalid", 3000, 1, 0, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    const uint8_t flags[2] = {1, 0};
    const double ranges[2] = {2.0e7, 2.0e7};
    // The 3 m lie along the line of sight and the 4 m across it. Across 20 000 km those 4 m
    // lengthen the range by only about 0.4 um, well under the tolerance. The clock row of 6.0e6 m
    // is just past 0.02 s, which is about 5.996e6 m, so its part is dropped and 3 m remain. An
    // invalid position part stops the clock's part too: the result is 0, not -2.
    const float disp[3] = {4.0f, 0.0f, 3.0f};
    double los[2][3] = {{0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}};
    double carried[2] = {1000.0, 1000.0};
    Pos_Carry_Ranges(c.interval_ms, c.carry_flag, c.clk, c.disp_flag, 2, flags, ranges, disp, los, carried);
    EXPECT_NEAR(carried[0] - 1000.0, c.moved, 1e-5) << c.name;
    EXPECT_EQ(carried[1], 1000.0) << c.name << ": a channel not flagged";
  }
}

// The second argument lowers the threshold only from -6 to 47 among these values: 47 gives 42 and
// -6 gives 25. At 48 and at -7 just the fixed 2 comes off, leaving 43.
TEST(PosSelectChans, LevelThresholdByElevation) {
  EXPECT_EQ(Pos_Calc_Level_Threshold(45, 47), 45 - 1 - 2);
  EXPECT_EQ(Pos_Calc_Level_Threshold(45, 48), 43);
  EXPECT_EQ(Pos_Calc_Level_Threshold(45, -6), 45 - 18 - 2);
  EXPECT_EQ(Pos_Calc_Level_Threshold(45, -7), 43);
}

// The result is a code, not a count: the first input alone gives 1, the second alone 3, both
// together 4, and the second with the third set gives 2.
TEST(PosFixFill, KindsUsed) {
  EXPECT_EQ(Pos_Calc_Kinds_Used(0, 0, 0), 0);
  EXPECT_EQ(Pos_Calc_Kinds_Used(3, 0, 0), 1);
  EXPECT_EQ(Pos_Calc_Kinds_Used(0, 5, 1), 2);
  EXPECT_EQ(Pos_Calc_Kinds_Used(0, 3, 0), 3);
  EXPECT_EQ(Pos_Calc_Kinds_Used(2, 3, 0), 4);
}

TEST(KfMeasSetScreen, InflationTable) {
  struct Case {
    float g;
    float dof;
    float q;
    bool first_fix;
    int32_t time_class;
    float inflation;
  } cases[] = {
      {4.0f, 3.0f, 1.0f, false, 9, 4.0f},
      {4.0f, 3.0f, 1.0f, true, 9, 1.0f},
      {3.5f, 3.0f, 12.0f, true, 8, 1.2f},  // q kept only after a first fix
      {3.5f, 3.0f, 1.0f, false, 9, 0.0f},  // below 3.78
  };
  for (const Case& c : cases) {
    KfMeasSet set{};
    set.scale = 1.0f;
    const int n = 3;
    // Residual variance equal to R gives one degree of freedom per channel.
    for (int ch = 0; ch < n; ++ch) {
      set.usable[ch] = 1;
      set.total_var[ch] = 1.0f;
      // For the first row each squared residual is 4 x 3 / 3 = 4, so the three sum to 12, and 12
      // over 3 degrees of freedom gives back g = 4. Before a first fix that ratio is the
      // inflation; below 3.78 the result is 0.
      set.res_var[ch] = c.dof / n;
      set.postfit_res[ch] = std::sqrt(c.g * c.dof / n);
    }
    float q = c.q, w = 5.0f, s = 1.0f, infl = 0.0f;
    int16_t dropped = 0;
    Kf_Screen_Meas_Set(c.first_fix ? 1u : 0u, 0xFFFF, 0, 0, c.time_class, &infl, 1, &set, &q, &w, &s, &dropped);
    EXPECT_NEAR(infl, c.inflation, 1e-4) << c.g << " " << c.q << " " << c.first_fix;
  }
}

// One channel with a residual variance of 0.9 against a total of 1 offers less than one degree of
// freedom, too little to judge the scale. Both running values then shrink by 2 %: 5 to 4.9 and 20
// to 19.6.
TEST(KfMeasSetScreen, LowDegreesOfFreedomLetTheScaleDecay) {
  KfMeasSet set{};
  set.usable[0] = 1;
  set.total_var[0] = 1.0f;
  set.res_var[0] = 0.9f;
  float q = 5.0f, w = 20.0f, s = 1.0f, infl = 0.0f;
  int16_t dropped = 0;
  Kf_Screen_Meas_Set(1, 0xFFFF, 0, 0, 9, &infl, 1, &set, &q, &w, &s, &dropped);
  EXPECT_NEAR(q, 4.9f, 1e-5);
  EXPECT_NEAR(w, 19.6f, 1e-4);
}

// Residuals of 0.1 pass the gate of 36 and those of 1000 fail it by far. With five accepted and
// two rejected, the rejected ranges are taken after all and end in state 0; with six accepted and
// three rejected they stay in state 4.
TEST(KfMeasUpdate, SecondPassTakesRejectedRangesWithoutGate) {
  for (int accepted : {5, 6}) {
    KfState kf{};
    // Ones on the packed diagonal and zeros elsewhere start every state with unit variance and no
    // correlation.
    for (int i = 0; i < KF_NUM_STATES; ++i) kf.ud_work.v[Kf_Packed_Index(i, i)] = 1.0f;
    KfMeasSet set{};
    set.gate = 36.0f;
    float rows[kNumChannels][POS_GEOM_ROW] = {};
    const int rejected = accepted == 5 ? 2 : 3;
    for (int ch = 0; ch < accepted + rejected; ++ch) {
      set.usable[ch] = 1;
      set.total_var[ch] = 1.0f;
      rows[ch][0] = 1.0f;
      set.residual[ch] = ch < accepted ? 0.1f : 1000.0f;
    }
    Kf_Update_Meas_Set(1, rows, 0.0f, 0xFFFF, &set, &kf);
    for (int ch = accepted; ch < accepted + rejected; ++ch)
      EXPECT_EQ(set.update_state[ch], accepted == 5 ? 0 : 4) << accepted;
  }
}

// 7 and 5 share no factor with 16, so both fills are permutations of 0 to 15 without ties.
// Recomputing the value from the sorted index therefore proves that each index moved with its own
// value. The last argument is the last element, not the length.
TEST(PosMeasModel, SortsCarryTheirChannelIndices) {
  double v[16];
  uint8_t idx[16];
  for (int i = 0; i < 16; ++i) {
    v[i] = (i * 7) % 16;
    idx[i] = static_cast<uint8_t>(i);
  }
  Math_QSort_Desc_Dbl(v, idx, 0, 15);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(v[i], 15 - i);
    EXPECT_EQ((idx[i] * 7) % 16, 15 - i);
  }
  float f[16];
  for (int i = 0; i < 16; ++i) {
    f[i] = static_cast<float>((i * 5) % 16);
    idx[i] = static_cast<uint8_t>(i);
  }
  // Replaces the 15 that the fill put here, the largest value. The resulting order is not checked,
  // since a NaN has no place in it.
  f[3] = std::nanf("");
  Math_QSort_Asc_Flt(f, idx, 0, 15);  // a NaN must not run the cursors off the array
  SUCCEED();
}

}  // namespace
