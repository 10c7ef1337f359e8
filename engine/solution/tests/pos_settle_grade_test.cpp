// A fix stands only while the filter's own spread bears out what it claims (HDOP x 5 m; before
// the first fix only its speed's spread, the position being the start's), and a
// doubted fix stays no fix until the filter has borne out several fixes again.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/solution/pos_settle_grade.h"

namespace pos_settle_grade_test {
namespace {

struct GradeCase {
  const char* what;
  int grade;
  float pos_sd, speed_sd, resid_scale, hdop;
  bool with_position;  // after the first fix
  int after;
};

TEST(PosSettleGrade, FixStandsOnlyWhenTheFilterBearsItOut) {
  const float nan = std::nanf("");
  const GradeCase cases[] = {
      {"clean 3-D fix", 5, 4.0f, 0.2f, 2.0f, 1.0f, true, 5},
      {"clean 2-D fix", 4, 9.0f, 0.5f, 2.0f, 2.0f, true, 4},
      {"spread at the bound", 5, 20.0f, 3.0f, 2.0f, 1.0f, true, 5},
      {"spread four times the claim and more", 5, 20.5f, 0.2f, 2.0f, 1.0f, true, POS_GRADE_DOUBTED},
      {"three satellites on an assumed height", 4, 71.0f, 1.0f, 2.0f, 2.9f, true, POS_GRADE_DOUBTED},
      {"three satellites, wide geometry", 4, 71.0f, 1.0f, 2.0f, 3.6f, true, 4},
      {"speed unknown after dead reckoning", 5, 7.6f, 3.8f, 2.0f, 1.03f, true, POS_GRADE_DOUBTED},
      {"no HDOP", 5, 4.0f, 0.2f, 2.0f, nan, true, POS_GRADE_DOUBTED},
      {"no spread", 5, nan, 0.2f, 2.0f, 1.0f, true, POS_GRADE_DOUBTED},
      {"ranges scaling at the bound", 5, 4.0f, 0.2f, 15.0f, 1.0f, true, 5},
      {"ranges scaling over three times the claim", 5, 4.0f, 0.2f, 15.5f, 1.0f, true, POS_GRADE_DOUBTED},
      {"drifted filter: ranges 31.6 m under a spread of 12 m", 5, 12.0f, 0.6f, 31.6f, 1.1f, true, POS_GRADE_DOUBTED},
      {"no range scale this epoch", 5, 4.0f, 0.2f, 0.0f, 1.0f, true, 5},
      {"no fix passes", 0, 1e8f, 20.0f, 2.0f, 99.99f, true, 0},
      {"estimated passes", 1, 1e4f, 20.0f, 2.0f, 99.99f, true, 1},
      {"start grade passes", 3, 1e4f, 20.0f, 2.0f, 99.99f, true, 3},
      {"start's solution handed over: its position is the start's", 5, 37.8f, 1.4f, 2.0f, 0.82f, false, 5},
      {"start handing over a speed it does not know", 5, 28.0f, 3.8f, 2.0f, 1.95f, false, POS_GRADE_DOUBTED},
  };
  for (const GradeCase& c : cases) {
    uint8_t unsettled = 0;
    EXPECT_EQ(Pos_Grade_Settled(c.grade, c.pos_sd, c.speed_sd, c.resid_scale, c.hdop, c.with_position, &unsettled),
              c.after)
        << c.what;
    EXPECT_EQ(unsettled, c.after == POS_GRADE_DOUBTED && c.grade >= POS_GRADE_FIX_MIN ? POS_SETTLE_EPOCHS : 0)
        << c.what;
  }
}

// After a doubted fix, POS_SETTLE_EPOCHS borne-out fixes are still doubted; epochs without
// a fix do not count, and a new doubt starts the count again.
TEST(PosSettleGrade, DoubtHoldsUntilTheFilterHasSettled) {
  constexpr float kSettled = 0.2f, kDoubted = 9.0f;  // speed spread, m/s
  uint8_t unsettled = 0;
  auto grade = [&](int g, float speed_sd) {
    return Pos_Grade_Settled(g, 4.0f, speed_sd, 2.0f, 1.0f, true, &unsettled);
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

}  // namespace
}  // namespace pos_settle_grade_test
