// A fix stands only while the filter's own spread and its ranges' agreement bear out what it
// claims (HDOP x 5 m; before the first fix its position's spread on the start's wider bound, unless
// a three-satellite fix holds it on an assumed height), and a doubted fix stays no fix until the
// filter has borne out several fixes again.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_fix_fill.h"
#include "engine/solution/pos_grade.h"
#include "engine/solution/pos_state.h"
#include "engine/solution/pos_settle_grade.h"
#include "engine/timegeo/geo_local.h"

namespace pos_settle_grade_test {
namespace {

struct GradeCase {
  const char* what;
  int grade;
  float pos_sd, speed_sd, resid_scale, hdop;
  PosSpreadTerms spread;
  int after;
};

TEST(PosSettleGrade, FixStandsOnlyWhenTheFilterBearsItOut) {
  const float nan = std::nanf("");
  const GradeCase cases[] = {
      {"clean 3-D fix", 5, 4.0f, 0.2f, 2.0f, 1.0f, kPosSpreadFilter, 5},
      {"clean 2-D fix", 4, 9.0f, 0.5f, 2.0f, 2.0f, kPosSpreadFilter, 4},
      {"spread at the bound", 5, 20.0f, 3.0f, 2.0f, 1.0f, kPosSpreadFilter, 5},
      {"spread four times the claim and more", 5, 20.5f, 0.2f, 2.0f, 1.0f, kPosSpreadFilter, POS_GRADE_DOUBTED},
      {"three satellites on an assumed height", 4, 71.0f, 1.0f, 2.0f, 2.9f, kPosSpreadFilter, POS_GRADE_DOUBTED},
      {"three satellites, wide geometry", 4, 71.0f, 1.0f, 2.0f, 3.6f, kPosSpreadFilter, 4},
      {"speed unknown after dead reckoning", 5, 7.6f, 3.8f, 2.0f, 1.03f, kPosSpreadFilter, POS_GRADE_DOUBTED},
      {"no HDOP", 5, 4.0f, 0.2f, 2.0f, nan, kPosSpreadFilter, POS_GRADE_DOUBTED},
      {"no spread", 5, nan, 0.2f, 2.0f, 1.0f, kPosSpreadFilter, POS_GRADE_DOUBTED},
      {"ranges scaling at the bound", 5, 4.0f, 0.2f, 15.0f, 1.0f, kPosSpreadFilter, 5},
      {"ranges scaling over three times the claim", 5, 4.0f, 0.2f, 15.5f, 1.0f, kPosSpreadFilter, POS_GRADE_DOUBTED},
      {"drifted filter: ranges 31.6 m under a spread of 12 m", 5, 12.0f, 0.6f, 31.6f, 1.1f, kPosSpreadFilter,
       POS_GRADE_DOUBTED},
      {"no range scale this epoch", 5, 4.0f, 0.2f, 0.0f, 1.0f, kPosSpreadFilter, 5},
      {"no fix passes", 0, 1e8f, 20.0f, 2.0f, 99.99f, kPosSpreadFilter, 0},
      {"estimated passes", 1, 1e4f, 20.0f, 2.0f, 99.99f, kPosSpreadFilter, 1},
      {"start grade passes", 3, 1e4f, 20.0f, 2.0f, 99.99f, kPosSpreadFilter, 3},
      {"start's solution handed over: its first spread", 5, 37.8f, 1.4f, 2.0f, 0.82f, kPosSpreadStart, 5},
      {"start's spread at ten times the claim", 5, 41.0f, 1.4f, 2.0f, 0.82f, kPosSpreadStart, 5},
      {"start on four ranges after a three-satellite fix 5.8 km low", 5, 91.6f, 1.0f, 0.0f, 1.39f, kPosSpreadStart,
       POS_GRADE_DOUBTED},
      {"three-satellite fix: its spread covers the assumed height", 4, 1906.7f, 1.0f, 0.0f, 1.91f, kPosSpreadNotWeighed,
       4},
      {"start on four rates: a speed known to 3.8 m/s", 5, 28.0f, 3.8f, 2.0f, 1.95f, kPosSpreadStart, 5},
      {"start's speed spread at its bound", 5, 28.0f, POS_START_SPEED_SD, 2.0f, 1.95f, kPosSpreadStart, 5},
      {"start handing over a speed it does not know", 5, 28.0f, 8.5f, 2.0f, 1.95f, kPosSpreadStart, POS_GRADE_DOUBTED},
      {"start on ranges nothing checks", 5, 42.1f, 1.1f, nan, 1.16f, kPosSpreadStart, POS_GRADE_DOUBTED},
      {"start whose ranges disagree by 100 m", 5, 84.5f, 0.6f, 100.0f, 1.35f, kPosSpreadStart, POS_GRADE_DOUBTED},
      {"HDOP 9.6 in a bend under loss, speed known to 2.6 m/s", 5, 16.2f, 2.6f, 0.6f, 9.56f, kPosSpreadFilter,
       POS_GRADE_DOUBTED},
      {"HDOP 9.6, speed known to 1 m/s", 5, 16.2f, 1.0f, 0.6f, 9.56f, kPosSpreadFilter, 5},
      {"a claim of 30 m, speed known to 2.6 m/s", 4, 16.2f, 2.6f, 0.6f, 6.0f, kPosSpreadFilter, 4},
  };
  for (const GradeCase& c : cases) {
    uint8_t unsettled = 0;
    EXPECT_EQ(Pos_Grade_Settled(c.grade, c.pos_sd, c.speed_sd, c.resid_scale, c.hdop, c.spread, false, &unsettled),
              c.after)
        << c.what;
    EXPECT_EQ(unsettled, c.after == POS_GRADE_DOUBTED && c.grade >= POS_GRADE_FIX_MIN ? POS_SETTLE_EPOCHS : 0)
        << c.what;
  }
}

// A fix whose own ranges checked the filter's prediction lies where they put it: at an HDOP over six
// its speed spread is weighed on the filter's bound, not the carried one. Nothing else is waived.
TEST(PosSettleGrade, RangesThatCheckThePredictionBearOutAWideGeometry) {
  const float nan = std::nanf("");
  const struct {
    const char* what;
    float pos_sd, speed_sd, resid_scale, hdop;
    bool checked;
    int after;
  } cases[] = {
      {"four satellites at HDOP 6.2, speed known to 1.27 m/s, unchecked", 21.9f, 1.27f, 0.0f, 6.23f, false,
       POS_GRADE_DOUBTED},
      {"the same, checked by its ranges", 21.9f, 1.27f, 0.0f, 6.23f, true, 5},
      {"checked, speed spread at the filter's bound", 19.6f, POS_SETTLED_SPEED_SD, 0.0f, 7.21f, true, 5},
      {"checked, speed spread over the filter's bound", 19.6f, 3.4f, 0.0f, 7.21f, true, POS_GRADE_DOUBTED},
      {"checked, speed unknown", 19.6f, nan, 0.0f, 7.21f, true, POS_GRADE_DOUBTED},
      {"checked, spread over four times the claim", 150.0f, 1.27f, 0.0f, 7.21f, true, POS_GRADE_DOUBTED},
      {"checked, ranges scaling over three times the claim", 19.6f, 1.27f, 15.5f, 7.21f, true, POS_GRADE_DOUBTED},
  };
  for (const auto& c : cases) {
    uint8_t unsettled = 0;
    EXPECT_EQ(
        Pos_Grade_Settled(5, c.pos_sd, c.speed_sd, c.resid_scale, c.hdop, kPosSpreadFilter, c.checked, &unsettled),
        c.after)
        << c.what;
  }
}

// After a doubted fix, POS_SETTLE_EPOCHS borne-out fixes are still doubted; epochs without
// a fix do not count, and a new doubt starts the count again.
TEST(PosSettleGrade, DoubtHoldsUntilTheFilterHasSettled) {
  constexpr float kSettled = 0.2f, kDoubted = 9.0f;  // speed spread, m/s
  uint8_t unsettled = 0;
  auto grade = [&](int g, float speed_sd) {
    return Pos_Grade_Settled(g, 4.0f, speed_sd, 2.0f, 1.0f, kPosSpreadFilter, false, &unsettled);
  };
  ASSERT_EQ(grade(5, kSettled), 5);
  for (int doubt = 0; doubt < 2; ++doubt) {
    EXPECT_EQ(grade(5, kDoubted), POS_GRADE_DOUBTED);
    for (int k = 0; k < POS_SETTLE_EPOCHS; ++k) {
      EXPECT_EQ(grade(0, kSettled), 0) << "no fix " << k;
      EXPECT_EQ(grade(k % 2 ? 4 : 5, kSettled), POS_GRADE_DOUBTED) << "settling " << k;
    }
    EXPECT_EQ(grade(4, kSettled), 4);
    EXPECT_EQ(grade(5, kSettled), 5);
  }
  // A doubt while settling starts the count again.
  EXPECT_EQ(grade(5, kDoubted), POS_GRADE_DOUBTED);
  EXPECT_EQ(grade(5, kDoubted), POS_GRADE_DOUBTED);
  for (int k = 0; k < POS_SETTLE_EPOCHS; ++k) EXPECT_EQ(grade(5, kSettled), POS_GRADE_DOUBTED);
  EXPECT_EQ(grade(5, kSettled), 5);
}

// One usable range a channel, of these total variances (m^2).
KfMeasSet UsableRanges(const std::vector<float>& total) {
  KfMeasSet pr{};
  for (size_t ch = 0; ch < total.size(); ++ch) {
    pr.usable[ch] = 1;
    pr.total_var[ch] = total[ch];
  }
  return pr;
}

// A fix is judged by how its kept ranges agree with it. The rows are epochs the engine met: a clean cold start's first
// fix, a hot start that set aside two of six ranges and solved 130 m off on the four left, and a start after a reset 53
// m off whose six ranges left post-fit residuals of up to 136 m.
TEST(PosSettleGrade, KeptRangesScale) {
  constexpr float kAside = 3e8f;
  const struct {
    const char* what;
    std::vector<float> postfit, total;  // m, m^2: one channel each
    float scale;                        // NaN: nothing checks the ranges kept
  } cases[] = {
      {"clean cold start, nine ranges",
       {0.5f, 0.4f, -0.7f, 0.4f, 0.8f, -0.9f, 0.6f, 0.9f, -0.6f},
       {42.5f, 135.9f, 163.4f, 43.7f, 60.4f, 189.1f, 71.6f, 295.2f, 215.9f},
       0.9f},
      {"four ranges: none spare", {6.2f, -0.1f, -7.1f, 1.4f}, {70.0f, 70.0f, 70.0f, 70.0f}, 0.0f},
      {"two of six set aside",
       {118.5f, 6.2f, -137.8f, -0.1f, -7.1f, 1.4f},
       {kAside, 70.0f, 2.26e6f, 70.0f, 70.0f, 70.0f},
       NAN},
      {"filter after a gap in a bend: two of four set aside",
       {2.0f, -35.0f, -43.0f, 10.0f},
       {49.0f, kAside, kAside, 81.0f},
       NAN},
      {"one of six set aside, five checking",
       {118.5f, 3.0f, -4.0f, 0.0f, 0.0f, 0.0f},
       {kAside, 70.0f, 70.0f, 70.0f, 70.0f, 70.0f},
       5.0f},
      {"after a reset: six ranges 100 m apart",
       {21.3f, -136.3f, -17.7f, -16.6f, -22.4f, 7.5f},
       {52.0f, 229.9f, 96.1f, 46.7f, 99.2f, 43.3f},
       100.4f},
  };
  for (const auto& c : cases) {
    KfMeasSet pr{};
    for (size_t ch = 0; ch < c.postfit.size(); ++ch) {
      pr.usable[ch] = 1;
      pr.postfit_res[ch] = c.postfit[ch];
      pr.total_var[ch] = c.total[ch];
    }
    const float scale = Pos_Range_Scale(pr);
    if (std::isnan(c.scale)) {
      EXPECT_TRUE(std::isnan(scale)) << c.what << ": " << scale;
    } else {
      EXPECT_NEAR(scale, c.scale, 0.1f) << c.what;
    }
  }
}

// How far one range the residuals leave unseen could move a start's solution: the worst range's
// horizontal gain over the root of the part of it the others do not predict. The expected slopes
// were worked out apart from the engine (numerically, from the same directions). The first two
// rows are the skies of starts under 2 % loss: six ranges at HDOP 1.1 of which one, at 21 degrees,
// the others nearly predict, and five ranges with one at 9 degrees.
TEST(PosSettleGrade, WorstRangeSlope) {
  constexpr float kAside = 3e8f;
  constexpr float kUnchecked = INFINITY;
  struct Sky {
    float el, az;  // degrees
  };
  const struct {
    const char* what;
    std::vector<Sky> sky;
    std::vector<float> total;  // m^2; empty: 70 each
    float slope;
  } cases[] = {
      {"six ranges, one barely checked",
       {{49.9f, 231.6f}, {41.0f, 106.0f}, {54.1f, 209.2f}, {20.9f, 138.8f}, {10.3f, 14.3f}, {17.4f, 314.7f}},
       {},
       34.81f},
      {"five ranges, one low",
       {{29.9f, 184.3f}, {9.0f, 37.5f}, {12.0f, 99.8f}, {19.4f, 176.5f}, {20.0f, 115.9f}},
       {},
       7.53f},
      {"five ranges spread over the sky",
       {{74.91f, -64.44f}, {32.76f, 52.47f}, {16.86f, -42.30f}, {36.21f, 167.06f}, {47.53f, -112.65f}},
       {},
       2.28f},
      {"four ranges: none spare",
       {{74.91f, -64.44f}, {32.76f, 52.47f}, {16.86f, -42.30f}, {36.21f, 167.06f}},
       {},
       kUnchecked},
      {"five ranges, two on one line of sight: the other three unchecked",
       {{74.91f, -64.44f}, {32.76f, 52.47f}, {16.86f, -42.30f}, {36.21f, 167.06f}, {36.21f, 167.06f}},
       {},
       kUnchecked},
      {"six ranges, one set aside",
       {{74.91f, -64.44f},
        {32.76f, 52.47f},
        {16.86f, -42.30f},
        {36.21f, 167.06f},
        {47.53f, -112.65f},
        {17.89f, -81.51f}},
       {70.0f, 70.0f, 70.0f, 70.0f, 70.0f, kAside},
       kUnchecked},
  };
  for (const auto& c : cases) {
    KfMeasSet pr{};
    ElAzAngle el[kNumChannels] = {}, az[kNumChannels] = {};
    const float carried[kNumChannels] = {};
    for (size_t ch = 0; ch < c.sky.size(); ++ch) {
      pr.usable[ch] = 1;
      pr.total_var[ch] = c.total.empty() ? 70.0f : c.total[ch];
      const float e = c.sky[ch].el * static_cast<float>(M_PI) / 180.0f;
      const float a = c.sky[ch].az * static_cast<float>(M_PI) / 180.0f;
      el[ch] = {0, std::sin(e), std::cos(e), e, c.sky[ch].el};
      az[ch] = {0, std::sin(a), std::cos(a), a, c.sky[ch].az};
    }
    const float slope = Pos_Worst_Range_Slope(pr, el, az);
    if (std::isinf(c.slope)) {
      EXPECT_TRUE(std::isinf(slope)) << c.what << ": " << slope;
    } else {
      EXPECT_NEAR(slope, c.slope, 0.02f * c.slope) << c.what;
    }
    // Such an epoch stands alone only while its worst range, off by the residuals seen and a
    // range's noise, would move it less than the most a fix may be off.
    const float room = POS_MOST_OFF_M / slope - POS_SELF_CHECK_NOISE_M;  // residuals' norm allowed (m)
    for (const float norm : {0.0f, 4.0f, 8.0f, 12.0f}) {
      for (size_t ch = 0; ch < c.sky.size(); ++ch) pr.postfit_res[ch] = ch == 0 ? norm : 0.0f;
      EXPECT_EQ(Pos_Start_Self_Checked(pr, carried, el, az, 1.3f, 9), norm <= room)
          << c.what << ", residuals " << norm << " m";
    }
  }
  // A clean epoch of five well-spread ranges, but its time or geometry too poor, or one range not measured.
  KfMeasSet pr{};
  ElAzAngle el[kNumChannels] = {}, az[kNumChannels] = {};
  const Sky sky[5] = {{74.91f, -64.44f}, {32.76f, 52.47f}, {16.86f, -42.30f}, {36.21f, 167.06f}, {47.53f, -112.65f}};
  for (int ch = 0; ch < 5; ++ch) {
    pr.usable[ch] = 1;
    pr.total_var[ch] = 70.0f;
    const float e = sky[ch].el * static_cast<float>(M_PI) / 180.0f;
    const float a = sky[ch].az * static_cast<float>(M_PI) / 180.0f;
    el[ch] = {0, std::sin(e), std::cos(e), e, sky[ch].el};
    az[ch] = {0, std::sin(a), std::cos(a), a, sky[ch].az};
  }
  float carried[kNumChannels] = {};
  EXPECT_TRUE(Pos_Start_Self_Checked(pr, carried, el, az, POS_SELF_CHECK_HDOP, POS_SELF_CHECK_TIME_CLASS));
  EXPECT_FALSE(Pos_Start_Self_Checked(pr, carried, el, az, POS_SELF_CHECK_HDOP, POS_SELF_CHECK_TIME_CLASS - 1));
  EXPECT_FALSE(Pos_Start_Self_Checked(pr, carried, el, az, POS_SELF_CHECK_HDOP * 1.01f, POS_SELF_CHECK_TIME_CLASS));
  EXPECT_FALSE(Pos_Start_Self_Checked(pr, carried, el, az, NAN, POS_SELF_CHECK_TIME_CLASS));
  // One of the five carried over a lost report (its budget 4 m at 1 s): an estimate, it checks nothing.
  carried[4] = 16.0f;
  EXPECT_FALSE(Pos_Start_Self_Checked(pr, carried, el, az, POS_SELF_CHECK_HDOP, POS_SELF_CHECK_TIME_CLASS));
}

// A correction beyond ten times the claim stands only on spare ranges, none set aside. The first row is the epoch
// of a car that lost its position in a bend under loss: four ranges moved it 3267 m at HDOP 2.62 and the fix was
// 500 m off, claiming 13 m.
TEST(PosSettleGrade, FarCorrectionNeedsSpareRanges) {
  constexpr float kAside = 3e8f;
  const std::vector<float> four = {54.0f, 74.0f, 83.0f, 62.0f};
  const std::vector<float> five = {54.0f, 74.0f, 83.0f, 62.0f, 99.0f};
  const std::vector<float> six_one_aside = {54.0f, 74.0f, 83.0f, 62.0f, 99.0f, kAside};
  const struct {
    const char* what;
    float corr_m, hdop;
    std::vector<float> total;  // m^2, one usable channel each
    bool checked;
  } cases[] = {
      {"a bend's lost position taken on four ranges", 3267.0f, 2.62f, four, false},
      {"four ranges tracking", 5.0f, 2.62f, four, true},
      {"four ranges, a correction at ten times the claim", 131.0f, 2.62f, four, true},
      {"four ranges, a correction just beyond it", 132.0f, 2.62f, four, false},
      {"five ranges check the correction", 3267.0f, 2.62f, five, true},
      {"six ranges, one set aside", 3267.0f, 2.62f, six_one_aside, false},
      {"no correction figure on four ranges", NAN, 1.0f, four, false},
      {"no HDOP on four ranges", 5.0f, NAN, four, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pos_Jump_Checked(c.corr_m, c.hdop, UsableRanges(c.total)), c.checked) << c.what;
  }
}

// A doubted fix's settling ends at once on an epoch that checks the filter's prediction: four or more ranges, none set
// aside, a correction within the claim and the fix within a few metres of the ranges' own position. The rows are
// epochs of a car with four satellites in view under 2 % loss both ways, and of a filter its held height had pulled
// 19 m off the four ranges' own position (HDOP 6.5) while its corrections stayed at nought.
TEST(PosSettleGrade, AnEpochOfFourRangesThatAgreeChecksADoubtedFix) {
  constexpr float kAside = 3e8f;
  const std::vector<float> three = {54.0f, 74.0f, 83.0f};
  const std::vector<float> four = {54.0f, 74.0f, 83.0f, 62.0f};
  const std::vector<float> five_one_aside = {54.0f, 74.0f, 83.0f, 62.0f, kAside};
  const struct {
    const char* what;
    float corr_m, hdop, own_off;
    std::vector<float> total;  // m^2, one usable channel each
    bool checked;
  } cases[] = {
      {"four ranges after a doubted three-range epoch, moved 2 m", 2.0f, 2.58f, 0.8f, four, true},
      {"four ranges, a correction at the claim", 12.9f, 2.58f, 0.8f, four, true},
      {"four ranges, a correction beyond the claim", 13.0f, 2.58f, 0.8f, four, false},
      {"four ranges, the fix 19 m off their own position", 0.0f, 6.51f, 19.5f, four, false},
      {"four ranges, the fix at the bound from their own position", 0.0f, 2.58f, POS_CHECKED_OWN_OFF_M, four, true},
      {"three ranges on the held height", 0.0f, 2.63f, 0.8f, three, false},
      {"five ranges, one set aside", 1.0f, 2.58f, 0.8f, five_one_aside, false},
      {"no correction figure", NAN, 2.58f, 0.8f, four, false},
      {"no own position", 1.0f, 2.58f, NAN, four, false},
      {"no HDOP", 1.0f, NAN, 0.8f, four, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pos_Prediction_Checked(c.corr_m, c.hdop, c.own_off, UsableRanges(c.total)), c.checked) << c.what;
  }
}

// The doubt is what a fix is published as: the held height, speed and heading the filter aids
// itself with follow its own solution. Held back by the doubt, they stayed behind a car in a bend
// under loss, and their aids kept every later fix doubted (79 s without a fix).
TEST(PosSettleGrade, HeldValuesFollowTheFiltersOwnSolutionWhateverIsPublished) {
  const struct {
    const char* what;
    int filter_grade, pos_grade;
    bool fix_counter_nonzero;
    bool taken;
  } cases[] = {
      {"published 3-D fix", 5, 5, true, true},
      {"3-D fix doubted for its speed spread", 5, POS_GRADE_DOUBTED, true, true},
      {"2-D fix", 4, 4, true, false},
      {"held position (the height check failed)", POS_GRADE_DOUBTED, POS_GRADE_DOUBTED, true, false},
      {"first epoch of fixes after none", 5, 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    static PosState st;
    st = PosState{};
    st.dyn_mode = 4;
    st.first_fix_tick = 1000;
    static PosEpochWork w;
    w = PosEpochWork{};
    w.sol_valid = 1;
    w.tick = 90000;
    w.sol.time_class = 11;
    w.sol.hgt = -360.0;
    w.sol.speed_3d = 34.0f;
    w.sol.heading = 212.0f;
    w.acc[NAV_ACC_HORIZ] = 6.0f;
    w.acc[NAV_ACC_VERT] = 9.0f;
    w.acc[NAV_ACC_SPEED] = 0.4f;
    w.acc[NAV_ACC_HEADING] = 2.0f;
    w.vel_grade = 5;
    w.filter_grade = c.filter_grade;
    w.pos_grade = c.pos_grade;
    PosHoldValues hold{};
    hold.height = 100.0;
    hold.speed = 1.0f;
    hold.heading = 10.0f;
    Pos_Save_Hold_Values(&st, &w, &hold, c.fix_counter_nonzero ? 1 : 0);
    EXPECT_EQ(hold.height, c.taken ? -360.0 : 100.0);
    EXPECT_EQ(hold.speed, c.taken ? 34.0f : 1.0f);
    EXPECT_EQ(hold.heading, c.taken ? 212.0f : 10.0f);
    EXPECT_EQ(hold.heading_tick, c.taken ? 90000u : 0u);
  }
}

// Ranges that disagree with the filter beyond what a fix may show (15 m) reopen its position, along
// each local axis, and its clock bias by their scale: a car that had drifted 70 m up under loss in a
// bend, its clock bias known to 2 m, moved a metre an epoch towards eight ranges whose residuals
// scaled 27 m, and went 130 s without a fix. Its velocity, drift and the cross terms stay as they
// were; a scale within the bound or unknown opens nothing.
TEST(PosSettleGrade, RangesFarOffReopenThePositionAndClock) {
  const struct {
    const char* what;
    float scale;
    double added;
  } cases[] = {
      {"27 m, the drifted car's", 27.0f, 729.0},
      {"just past the bound", 15.5f, 240.25},
      {"at the bound", 15.0f, 0.0},
      {"a clean fix's", 3.0f, 0.0},
      {"unknown", std::nanf(""), 0.0},
      {"infinite", INFINITY, 0.0},
  };
  // A local frame turned about the up axis, so a local axis is not an ECEF one.
  const float c30 = std::cos(0.5236f), s30 = std::sin(0.5236f);
  const float rot[3][3] = {{c30, s30, 0.0f}, {-s30, c30, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    static PosState st;
    st = PosState{};
    double before[KF_NUM_STATES][KF_NUM_STATES];
    for (int i = 0; i < KF_NUM_STATES; ++i) st.kf.ud_work.v[Kf_Packed_Index(i, i)] = 4.0f + static_cast<float>(i);
    for (int i = 0; i < KF_NUM_STATES; ++i)
      for (int j = 0; j < KF_NUM_STATES; ++j) before[i][j] = Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, i, j);
    Kf_Reopen_Position(c.scale, rot, &st);
    EXPECT_EQ(st.reset.flag, 0) << c.what;
    double local[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l)
            sum += rot[a][k] * rot[b][l] *
                   (Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, KF_ST_POS + k, KF_ST_POS + l) -
                    before[KF_ST_POS + k][KF_ST_POS + l]);
        local[a][b] = sum;
      }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) EXPECT_NEAR(local[a][b], a == b ? c.added : 0.0, 1e-3) << c.what << " " << a << b;
    EXPECT_NEAR(Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, KF_ST_CLK_BIAS, KF_ST_CLK_BIAS),
                before[KF_ST_CLK_BIAS][KF_ST_CLK_BIAS] + c.added, 1e-3)
        << c.what;
    for (int i = 0; i < KF_NUM_STATES; ++i)
      for (int j = 0; j < KF_NUM_STATES; ++j) {
        const bool opened = (i == j && i == KF_ST_CLK_BIAS) ||
                            (i >= KF_ST_POS && i < KF_ST_POS + 3 && j >= KF_ST_POS && j < KF_ST_POS + 3);
        if (opened) continue;
        EXPECT_NEAR(Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, i, j), before[i][j], 1e-4) << c.what << " " << i << j;
      }
  }
}

// Where the epoch's kept ranges alone put the position, against the filter's fix. The sky: one
// satellite overhead and three on the horizon 120 degrees apart (north, east, down axes), whose
// horizontal spread is the range's sigma times sqrt(2 / 1.5); ranges made from a known position
// and clock, so their own solution is that position exactly.
// Ranges on channels 0..sats-1 along the lines of sight `sky` whose residuals put the receiver at
// `at` (from the prior) with its clock at `clk`, m.
void SetRangesAt(KfMeasSet& pr, const float (*sky)[3], int sats, const float* var, const float* at, float clk) {
  for (int ch = 0; ch < sats; ++ch) {
    pr.usable[ch] = 1;
    pr.total_var[ch] = var[ch];
    pr.residual[ch] = clk - (sky[ch][0] * at[0] + sky[ch][1] * at[1] + sky[ch][2] * at[2]);
  }
}

// The ranges' own offset from the fix and its spread against a row (NaN: none expected).
void ExpectOwnOffset(float off, float sd, float want_off, float want_sd) {
  if (std::isnan(want_off)) {
    EXPECT_TRUE(std::isnan(off)) << off;
    EXPECT_TRUE(std::isnan(sd)) << sd;
    return;
  }
  EXPECT_NEAR(off, want_off, 0.05f);
  if (!std::isnan(want_sd)) {
    EXPECT_NEAR(sd, want_sd, 0.01f);
  }
}

TEST(PosSettleGrade, RangesOwnPositionAgainstTheFix) {
  const float nan = std::nanf("");
  constexpr float kPi = 3.14159265f;
  const float rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float geom[kNumChannels][POS_GEOM_ROW] = {};
  const float sky[6][3] = {{0, 0, -1},
                           {1, 0, 0},
                           {std::cos(2 * kPi / 3), std::sin(2 * kPi / 3), 0},
                           {std::cos(4 * kPi / 3), std::sin(4 * kPi / 3), 0},
                           {0.6f, 0.0f, -0.8f},
                           {0.0f, -0.6f, -0.8f}};
  for (int ch = 0; ch < 6; ++ch)
    for (int k = 0; k < 3; ++k) geom[ch][k] = sky[ch][k];
  const struct {
    const char* what;
    int sats;          // channels 0..sats-1
    float var[6];      // m^2
    float at[3], clk;  // where the ranges put the receiver (from the prior) and its clock, m
    float corr[3];     // the filter's correction of its position, m
    float off, sd;     // NaN: none
  } cases[] = {
      {"six ranges, a fix 62 m from them", 6, {25, 25, 25, 25, 25, 25}, {0, 0, 0}, 40, {60, -16, 5}, 62.1f, nan},
      {"four ranges, the fix on them", 4, {25, 25, 25, 25}, {12, -7, 3}, -300, {12, -7, 3}, 0.0f, 5.774f},
      {"four ranges, the fix 50 m from them (height aside)",
       4,
       {25, 25, 25, 25},
       {30, -40, 9},
       0,
       {0, 0, -20},
       50.0f,
       5.774f},
      {"four ranges, variance four times", 4, {100, 100, 100, 100}, {0, 0, 0}, 0, {0, 0, 0}, 0.0f, 11.547f},
      {"a range of the four that the filter weighs little", 4, {25, 1e4f, 25, 25}, {0, 0, 0}, 0, {0, 0, 0}, 0.0f, nan},
      {"three ranges", 3, {25, 25, 25}, {0, 0, 0}, 0, {0, 0, 0}, nan, nan},
      {"five ranges, two set aside", 5, {25, 2e5f, 25, 25, 3e8f}, {0, 0, 0}, 0, {0, 0, 0}, nan, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KfMeasSet pr{};
    SetRangesAt(pr, sky, c.sats, c.var, c.at, c.clk);
    float corr[KF_NUM_STATES] = {};
    for (int k = 0; k < 3; ++k) corr[KF_ST_POS + k] = c.corr[k];
    float sd = 0.0f;
    const float off = Pos_Ranges_Own_Offset(pr, geom, corr, rot, &sd);
    ExpectOwnOffset(off, sd, c.off, c.sd);
  }
  // One line of sight: no solution.
  KfMeasSet pr{};
  float flat[kNumChannels][POS_GEOM_ROW] = {};
  for (int ch = 0; ch < 5; ++ch) {
    pr.usable[ch] = 1;
    pr.total_var[ch] = 25.0f;
    flat[ch][0] = 1.0f;
  }
  float corr[KF_NUM_STATES] = {};
  float sd = 0.0f;
  EXPECT_TRUE(std::isnan(Pos_Ranges_Own_Offset(pr, flat, corr, rot, &sd)));
  // A wide range among four spreads their own position beyond the bound.
  for (int ch = 0; ch < 4; ++ch) {
    pr.usable[ch] = 1;
    pr.total_var[ch] = ch == 1 ? 1e5f * 0.99f : 25.0f;
    pr.residual[ch] = 0.0f;
  }
  pr.usable[4] = 0;
  Pos_Ranges_Own_Offset(pr, geom, corr, rot, &sd);
  EXPECT_GT(sd, POS_OWN_SD_MAX_M);
}

// What an epoch's rates say of the filter's corrected velocity. Each rate reads the prior's error
// of the drift and the velocity along its line of sight (as a range reads the position's); the
// filter's correction leaves each its post-fit residual.
TEST(PosSettleGrade, RatesBearOutOrReplaceTheFiltersVelocity) {
  constexpr float kPi = 3.14159265f;
  const float rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float sky[6][3] = {{0, 0, -1},
                           {1, 0, 0},
                           {std::cos(2 * kPi / 3), std::sin(2 * kPi / 3), 0},
                           {std::cos(4 * kPi / 3), std::sin(4 * kPi / 3), 0},
                           {0.6f, 0.0f, -0.8f},
                           {0.0f, -0.6f, -0.8f}};
  float geom[kNumChannels][POS_GEOM_ROW] = {};
  for (int ch = 0; ch < 6; ++ch)
    for (int k = 0; k < 3; ++k) geom[ch][k] = sky[ch][k];
  const struct {
    const char* what;
    int sats;           // channels 0..sats-1
    float own[3];       // the prior's velocity error the rates read (north, east, down; m/s)
    float corr[3];      // the filter's correction of its velocity (m/s)
    float fault[2];     // a channel's rate fault: channel, m/s (channel -1: none)
    float var;          // each rate's own variance ((m/s)^2)
    bool contradicted;  // most rates far off the prior (Pos_Weigh_Rates_Against_Fix)
    PosMotionCheck want;
    float want_ne[2];  // on kPosMotionOwn: the rates' own velocity less the filter's
  } cases[] = {
      {"six rates on the filter's velocity", 6, {2, -1, 0}, {2, -1, 0}, {-1, 0}, 0.25f, false, kPosMotionBorneOut, {}},
      {"three rates 4 m/s off the prior, taken",
       3,
       {4, 0, 0},
       {4, 0, 0},
       {-1, 0},
       0.25f,
       false,
       kPosMotionBorneOut,
       {}},
      {"after a gap in a bend: six rates 10 m/s off the filter's compromise",
       6,
       {-8, 6, 0},
       {-2, 1, 0},
       {-1, 0},
       0.25f,
       false,
       kPosMotionOwn,
       {6, -5}},
      {"most rates far off, the filter took them",
       6,
       {9, 9, 0},
       {9, 9, 0},
       {-1, 0},
       0.25f,
       true,
       kPosMotionOwn,
       {0, 0}},
      // Three rates and the drift leave one direction unseen: a prior this far off along the
      // others may be as far off along it.
      {"three rates 4.6 m/s off the prior, taken",
       3,
       {4.6f, 0, 0},
       {4.6f, 0, 0},
       {-1, 0},
       0.25f,
       false,
       kPosMotionUnknown,
       {}},
      // A filter held for a still receiver kept its velocity against four rates of a car pulling away.
      {"four rates the update left 4.1 m/s off", 4, {3, 3, 0}, {0, 0, 0}, {-1, 0}, 0.25f, false, kPosMotionUnknown, {}},
      {"three rates, one 7 m/s off the prior, kept out",
       3,
       {0, 7, 0},
       {0, 2, 0},
       {-1, 0},
       0.25f,
       false,
       kPosMotionUnknown,
       {}},
      {"four rates off the compromise: nothing spare checks them",
       4,
       {-8, 6, 0},
       {-2, 1, 0},
       {-1, 0},
       0.25f,
       false,
       kPosMotionUnknown,
       {}},
      {"six rates on the filter, one a channel's fault 12 m/s off",
       6,
       {1, 1, 0},
       {1, 1, 0},
       {3, 12},
       0.25f,
       false,
       kPosMotionOwn,
       {0, 0}},
      {"six rates off the filter that disagree among themselves",
       6,
       {-8, 6, 0},
       {-2, 1, 0},
       {3, 12},
       0.25f,
       false,
       kPosMotionUnknown,
       {}},
      {"six loose rates off the filter", 6, {-8, 6, 0}, {-2, 1, 0}, {-1, 0}, 4.0f, false, kPosMotionUnknown, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KfMeasSet rr{};
    float corr[KF_NUM_STATES] = {};
    for (int k = 0; k < 3; ++k) corr[KF_ST_VEL + k] = c.corr[k];
    for (int ch = 0; ch < c.sats; ++ch) {
      rr.usable[ch] = 1;
      rr.var[ch].base = c.var;
      rr.var[ch].extra = 0.04f;
      rr.total_var[ch] = c.var + 0.04f;
      const float los = sky[ch][0] * c.own[0] + sky[ch][1] * c.own[1] + sky[ch][2] * c.own[2];
      const float fault = static_cast<int>(c.fault[0]) == ch ? c.fault[1] : 0.0f;
      rr.residual[ch] = -los + fault;
      rr.postfit_res[ch] = rr.residual[ch] + (sky[ch][0] * c.corr[0] + sky[ch][1] * c.corr[1] + sky[ch][2] * c.corr[2]);
    }
    float ne[2] = {-99, -99}, off = -1.0f;
    const PosMotionCheck got = Pos_Rates_Check_Velocity(rr, geom, corr, rot, c.contradicted, ne, &off);
    EXPECT_EQ(got, c.want);
    if (c.want == kPosMotionOwn) {
      EXPECT_NEAR(ne[0], c.want_ne[0], 0.05f);
      EXPECT_NEAR(ne[1], c.want_ne[1], 0.05f);
      EXPECT_NEAR(off, std::hypot(c.want_ne[0], c.want_ne[1]), 0.05f);
    } else {
      EXPECT_EQ(ne[0], 0.0f);
      EXPECT_EQ(ne[1], 0.0f);
    }
  }
}

// Three ranges and the filter's height: where they put the receiver against the fix.
TEST(PosSettleGrade, ThreeRangesOwnPositionOnTheFiltersHeight) {
  const float nan = std::nanf("");
  constexpr float kPi = 3.14159265f;
  const float rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Three on the horizon a third of a turn apart (the height enters no range, so the spread of
  // north and east is sigma * sqrt(2 / 1.5) by hand); three at odd elevations, where a held height
  // off the ranges' own would move the position.
  const float horizon[3][3] = {
      {1, 0, 0}, {std::cos(2 * kPi / 3), std::sin(2 * kPi / 3), 0}, {std::cos(4 * kPi / 3), std::sin(4 * kPi / 3), 0}};
  const float odd[4][3] = {{0.3f, 0.1f, -0.95f}, {0.8f, -0.5f, -0.33f}, {-0.7f, -0.6f, -0.39f}, {0.1f, 0.9f, -0.4f}};
  const struct {
    const char* what;
    const float (*sky)[3];
    int sats;          // channels 0..sats-1
    float var[4];      // m^2
    float at[3], clk;  // where the ranges put the receiver (from the prior) and its clock, m
    float corr[3];     // the filter's correction of its position, m
    float off, sd;     // NaN: none
  } cases[] = {
      {"horizon, the fix 50 m from them", horizon, 3, {25, 25, 25}, {30, -40, 9}, 100, {0, 0, -20}, 50.0f, 5.774f},
      {"horizon, variance four times", horizon, 3, {100, 100, 100}, {0, 0, 0}, 0, {0, 0, 0}, 0.0f, 11.547f},
      {"odd sky, the fix on them", odd, 3, {25, 25, 25}, {12, -7, 3}, -300, {12, -7, 3}, 0.0f, nan},
      {"odd sky, the fix 50 m from them on their height",
       odd,
       3,
       {25, 25, 25},
       {30, -40, 9},
       40,
       {0, 0, 9},
       50.0f,
       nan},
      {"two ranges", odd, 2, {25, 25}, {0, 0, 0}, 0, {0, 0, 0}, nan, nan},
      {"four ranges: not the three-range solution", odd, 4, {25, 25, 25, 25}, {0, 0, 0}, 0, {0, 0, 0}, nan, nan},
      {"three, one set aside", odd, 3, {25, 2e5f, 25}, {0, 0, 0}, 0, {0, 0, 0}, nan, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float geom[kNumChannels][POS_GEOM_ROW] = {};
    for (int ch = 0; ch < c.sats; ++ch)
      for (int k = 0; k < 3; ++k) geom[ch][k] = c.sky[ch][k];
    KfMeasSet pr{};
    SetRangesAt(pr, c.sky, c.sats, c.var, c.at, c.clk);
    float corr[KF_NUM_STATES] = {};
    for (int k = 0; k < 3; ++k) corr[KF_ST_POS + k] = c.corr[k];
    float sd = 0.0f;
    const float off = Pos_Ranges_Held_Height_Offset(pr, geom, corr, rot, &sd);
    ExpectOwnOffset(off, sd, c.off, c.sd);
  }
  // A held height 20 m off the ranges' own moves their position on a sky of odd elevations.
  float geom[kNumChannels][POS_GEOM_ROW] = {};
  KfMeasSet pr{};
  for (int ch = 0; ch < 3; ++ch) {
    for (int k = 0; k < 3; ++k) geom[ch][k] = odd[ch][k];
    pr.usable[ch] = 1;
    pr.total_var[ch] = 25.0f;
    pr.residual[ch] = -(odd[ch][2] * 9.0f);
  }
  float corr[KF_NUM_STATES] = {};
  corr[KF_ST_POS + 2] = 29.0f;
  float sd = 0.0f;
  EXPECT_GT(Pos_Ranges_Held_Height_Offset(pr, geom, corr, rot, &sd), 1.0f);
}

// The rows are epochs of cars through bends under loss from the baseband: fixes 31-62 m off whose
// ranges alone put them on the road, three-range fixes after dead reckoning, and the fixes beside
// them that stood.
TEST(PosSettleGrade, RangesBearOutTheFiltersUpdate) {
  const float nan = std::nanf("");
  const struct {
    const char* what;
    float corr_m, hdop;
    int ranges;
    float own_off, own_sd;
    bool borne_out;
    bool turned = false;  // the prior carried through a turn the filter did not follow
  } cases[] = {
      {"six ranges, the prior 75 m off: fix 62 m off", 13.0f, 1.90f, 6, 62.5f, 21.3f, false},
      {"four ranges, fix 39 m off", 4.0f, 2.39f, 4, 38.7f, 15.3f, false},
      {"four ranges, fix 31 m off, their own spread 36 m", 11.0f, 1.88f, 4, 30.8f, 36.2f, false},
      {"seven ranges, a clean fix", 7.0f, 1.09f, 7, 1.4f, 5.0f, true},
      {"four ranges on a corner, 14 m", 2.0f, 2.71f, 4, 13.6f, 18.0f, true},
      {"at the bound", 2.0f, 2.71f, 4, 20.0f, 18.0f, true},
      {"a range of the four wide: their own position says nothing", 3.0f, 1.5f, 4, 51.0f, 1814.9f, true},
      {"four ranges but none kept to solve on", 3.0f, 1.5f, 4, nan, nan, true},
      {"four ranges, one wide, moved a dead-reckoned prior 48 m at HDOP 2.1", 48.0f, 2.09f, 4, 37.9f, 124.1f, false},
      {"four ranges, none kept to solve on, moved 30 m at HDOP 1.5", 30.0f, 1.5f, 4, nan, nan, false},
      {"five ranges, one wide, moved at the claim", 10.0f, 2.0f, 5, 30.0f, 150.0f, true},
      {"three ranges moved a dead-reckoned prior 44 m at HDOP 5", 44.0f, 5.0f, 3, nan, nan, false},
      {"three ranges at HDOP 5.1, moved 54 m", 54.0f, 5.08f, 3, nan, nan, false},
      {"three ranges tracking at HDOP 4.7", 7.0f, 4.69f, 3, nan, nan, true},
      {"three ranges, correction at the claim", 25.0f, 5.0f, 3, nan, nan, true},
      {"three ranges, no HDOP", 7.0f, nan, 3, nan, nan, false},
      {"three ranges moved a prior 8 m: fix 41 m from them on its height", 8.0f, 3.64f, 3, 40.8f, 16.1f, false},
      {"three ranges, fix 45 m from them, their spread 21 m", 5.0f, 4.5f, 3, 45.0f, 21.0f, false},
      {"three ranges at HDOP 3.9, fix 3 m from them", 10.0f, 3.92f, 3, 3.2f, 28.8f, true},
      {"three ranges at HDOP 4.5, 25 m within two spreads", 5.0f, 4.5f, 3, 25.0f, 20.0f, true},
      {"three ranges at HDOP 1, 20 m: at the bound", 5.0f, 1.0f, 3, 20.0f, 4.4f, true},
      {"three ranges at HDOP 12, their position 344 m off spread 750 m", 39.0f, 99.99f, 3, 344.0f, 749.7f, true},
      {"three ranges 34 m from a prior carried round a circle", 9.0f, 2.09f, 3, 34.1f, 21.9f, false, true},
      {"three ranges 34 m from a prior, within two spreads", 9.0f, 2.09f, 3, 34.1f, 21.9f, true},
      {"three ranges 15 m from a prior carried round a circle", 9.0f, 2.09f, 3, 15.0f, 21.9f, true, true},
      {"five ranges 16.8 m from a prior carried round a circle", 20.0f, 1.28f, 5, 16.8f, 16.6f, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Pos_Ranges_Bear_Out(c.corr_m, c.hdop, c.ranges, c.own_off, c.own_sd, c.turned), c.borne_out) << c.what;
}

}  // namespace
}  // namespace pos_settle_grade_test
