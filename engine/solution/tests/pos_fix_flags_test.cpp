// Fix flags: the four-SV line geometry, the start latch and the grade-0 heading rule.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/solution/pos_grade.h"

namespace pos_fix_flags_test {
namespace {

constexpr float kDeg = 0.017453292f;

struct LineCase {
  float el[4];
  float az_deg[4];
  int line;
};

TEST(PosFixFlags, FourSvLineGeometry) {
  const LineCase cases[] = {
      {{10, 30, 50, 70}, {90, 90, 90, 90}, 1},    // one azimuth: a line through the zenith side
      {{10, 50, 50, 10}, {90, 90, 270, 270}, 1},  // across the zenith on one great circle
      {{10, 30, 50, 70}, {0, 90, 180, 270}, 0},   // spread
      {{20, 20, 20, 20}, {0, 90, 180, 270}, 0},   // a square
      {{10, 30, 30, 70}, {90, 90, 90, 90}, 1},    // two SVs on one point still a line
      {{10, 30, 50, 70}, {90, 90, 120, 90}, 0},   // one SV off the line by 30 degrees
  };
  for (const LineCase& c : cases) {
    float az[4];
    for (int i = 0; i < 4; ++i) az[i] = c.az_deg[i] * kDeg;
    EXPECT_EQ(Pos_Is_Line_Geometry(c.el, az), c.line) << c.el[0] << " " << c.az_deg[2];
  }
}

TEST(PosFixFlags, LineGeometryClearsTheSelectionFlag) {
  for (bool line : {true, false}) {
    PosState st{};
    PosEpochWork w{};
    NavFix fix{};
    PosEngineEnv env{};
    st.selection_flag = 1;
    w.dop[NAV_DOP_P] = 10.0f;
    w.status.range_count = 4;
    for (int ch = 0; ch < 4; ++ch) {
      w.pr_set.usable[ch] = 1;
      st.elev[ch].degrees = 10.0f + 20.0f * ch;
      st.azim[ch].radians = (line ? 90.0f : 90.0f * ch) * kDeg;
    }
    Pos_Update_Fix_Flags(&st, &w, 0, 0, &fix, &env);
    EXPECT_EQ(st.selection_flag, line ? 0 : 1);
  }
}

// The three-satellite start's latch follows the start, whatever its accuracy, until an epoch of
// four ranges or more hands over to the filter.
TEST(PosFixFlags, StartLatchFollowsTheThreeSatelliteStart) {
  const struct {
    int ranges;
    uint16_t three_sv;
    float hvar;  // north and east variance terms
    uint8_t latch_after;
  } cases[] = {
      {4, 2, 1e6f, 0},  // enough ranges: latch released
      {3, 2, 1e4f, 1},  // good accuracy early in the start
      {3, 5, 1e4f, 1},  // three-SV counter past 4
      {3, 2, 1e6f, 1},  // horizontal accuracy 1414 m
  };
  for (const auto& c : cases) {
    PosState st{};
    PosEpochWork w{};
    NavFix fix{};
    PosEngineEnv env{};
    env.mode_flags = 4;
    fix.three_sv_count = c.three_sv;
    w.status.range_count = static_cast<uint8_t>(c.ranges);
    w.var_term[3] = w.var_term[4] = c.hvar;
    w.corr_norm[0] = 200000.0f;  // keeps the solution invalid
    Pos_Update_Fix_Flags(&st, &w, 0, 0, &fix, &env);
    SCOPED_TRACE(testing::Message() << c.ranges << " " << c.three_sv << " " << c.hvar);
    EXPECT_EQ(env.mem.start_latch, c.latch_after);
  }
}

struct HeadingCase {
  int grade;
  float hacc;
  float h2, h1, h;
  int ranges;
  int after;
};

TEST(PosFixFlags, GradeZeroWithASteadyHeading) {
  const HeadingCase cases[] = {
      {0, 50, 10, 15, 25, 3, 4}, {0, 50, 10, 15, 25, 2, 1},
      {0, 50, 10, 15, 25, 5, 5}, {0, 80, 10, 15, 25, 5, 0},  // accuracy not below 80
      {0, 50, 10, 20, 25, 5, 0},                             // moved 10 degrees between the previous epochs
      {0, 50, 10, 15, 30, 5, 0},                             // moved 15 degrees since
      {0, 50, 355, 3, 10, 4, 5},                             // wrap through north
      {3, 50, 10, 15, 25, 5, 3},                             // only grade 0 is changed
  };
  for (const HeadingCase& c : cases)
    EXPECT_EQ(Pos_Grade_From_Heading(c.grade, c.hacc, c.h2, c.h1, c.h, c.ranges), c.after)
        << c.h2 << " " << c.h1 << " " << c.h << " " << c.ranges;
}

}  // namespace
}  // namespace pos_fix_flags_test
