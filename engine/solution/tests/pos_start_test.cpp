// The start's stages: one epoch's step from each stage, and the stage read from the engine's records.
#include <gtest/gtest.h>

#include "engine/solution/pos_start.h"

namespace pos_start_test {
namespace {

constexpr PosStartRec kNone{0, 0, 0, 0};
constexpr PosStartRec kHeld{0, 1, 1, 0};
constexpr PosStartRec kHeldLatched{0, 1, 1, 1};
constexpr PosStartRec kConfirm{0, 1, 0, 0};
constexpr PosStartRec kConfirmLatched{0, 1, 0, 1};
constexpr PosStartRec kFilter{1, 1, 0, 0};

struct Epoch {
  uint8_t start_flag, start_path, ranges, all_weak, start_ok, filter_ok;
  float hdop, corr_m;
  uint32_t tick_s;
};

struct StepCase {
  const char* name;
  PosStartRec rec;
  Epoch e;
  PosStartStage stage;
  uint8_t latch, start_terms, valid, hand_over;
};

TEST(PosStart, StepTable) {
  // flag, path, ranges, weak, start ok, filter ok, HDOP, correction m, tick s
  const StepCase cases[] = {
      {"no solution, the filter's terms met", kNone, {0, 1, 5, 0, 1, 1, 1.5f, 5, 30}, kPosStartFilter, 0, 0, 1, 1},
      {"no solution, the filter's terms not met", kNone, {0, 1, 5, 0, 1, 0, 1.5f, 5, 30}, kPosStartNone, 0, 0, 0, 0},
      {"held on three ranges: the start's terms", kHeld, {0, 1, 3, 0, 1, 0, 2, 10, 40}, kPosStartFilter, 1, 1, 1, 1},
      {"held, the start's terms not met", kHeld, {0, 1, 3, 0, 0, 1, 2, 10, 40}, kPosStartHeld, 1, 1, 0, 0},
      {"held, correction over 100 m", kHeld, {0, 1, 3, 0, 1, 0, 2, 150, 40}, kPosStartHeld, 1, 0, 0, 0},
      {"held, HDOP over 30: lets go", kHeld, {0, 1, 3, 0, 1, 0, 31, 10, 40}, kPosStartNone, 1, 0, 0, 0},
      {"held, weak channels and HDOP over 25", kHeld, {0, 1, 3, 1, 1, 0, 26, 10, 40}, kPosStartNone, 1, 0, 0, 0},
      {"held, strong channels and HDOP over 25", kHeld, {0, 1, 3, 0, 1, 0, 26, 10, 40}, kPosStartFilter, 1, 1, 1, 1},
      {"held past 300 s holds whatever the HDOP", kHeld, {0, 1, 3, 0, 0, 0, 31, 10, 301}, kPosStartHeld, 1, 1, 0, 0},
      {"held without the start path", kHeld, {0, 0, 3, 0, 1, 0, 2, 10, 95}, kPosStartHeld, 0, 0, 0, 0},
      {"a latched start released by four ranges",
       kHeldLatched,
       {0, 1, 4, 1, 0, 0, 26, 10, 40},
       kPosStartNone,
       0,
       0,
       0,
       0},
      {"confirming before 90 s: the filter's terms",
       kConfirm,
       {0, 1, 4, 0, 1, 0, 2, 10, 50},
       kPosStartConfirm,
       0,
       0,
       0,
       0},
      {"confirming after 90 s: the start's terms",
       kConfirm,
       {0, 1, 4, 0, 1, 0, 2, 10, 95},
       kPosStartFilter,
       0,
       1,
       1,
       1},
      {"confirming, the latch left from three ranges",
       kConfirmLatched,
       {0, 1, 4, 0, 0, 0, 2, 10, 50},
       kPosStartConfirm,
       0,
       0,
       0,
       0},
      {"the engine's start clears the latch",
       kConfirmLatched,
       {1, 1, 3, 1, 0, 0, 2, 10, 50},
       kPosStartConfirm,
       0,
       1,
       0,
       0},
      {"filter: the filter's terms, nothing handed over",
       kFilter,
       {0, 1, 3, 0, 0, 1, 2, 10, 95},
       kPosStartFilter,
       0,
       0,
       1,
       0},
      {"filter: an invalid solution", kFilter, {0, 1, 3, 0, 1, 0, 2, 10, 95}, kPosStartFilter, 0, 0, 0, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    PosStartEpoch in{};
    in.start_flag = c.e.start_flag;
    in.start_path = c.e.start_path;
    in.range_count = c.e.ranges;
    in.eph_all_weak = c.e.all_weak;
    in.start_terms_ok = c.e.start_ok;
    in.filter_terms_ok = c.e.filter_ok;
    in.hdop = c.e.hdop;
    in.corr_m = c.e.corr_m;
    in.tick = c.e.tick_s * 1000;
    const PosStartStep s = Pos_Start_Step(c.rec, in);
    EXPECT_EQ(s.stage, c.stage);
    EXPECT_EQ(s.stage, Pos_Start_Stage(s.next));
    EXPECT_EQ(s.next.weak_latch, c.latch);
    EXPECT_EQ(s.start_terms, c.start_terms);
    EXPECT_EQ(s.valid, c.valid);
    EXPECT_EQ(s.hand_over, c.hand_over);
    EXPECT_EQ(s.next.first_fix, c.rec.first_fix || c.hand_over);
  }
}

TEST(PosStart, StageReadFromTheEngineRecords) {
  const struct {
    uint32_t first_fix_tick;
    uint8_t start_byte;
    uint16_t three_sv_count;
    uint8_t latch;
    PosStartStage stage;
  } cases[] = {
      {0, 0, 0, 0, kPosStartNone},       {0, 0, 7, 1, kPosStartNone},    {0, 1, 1, 0, kPosStartHeld},
      {0, 1, 999, 1, kPosStartHeld},     {0, 1, 0, 0, kPosStartConfirm}, {1, 0, 0, 0, kPosStartFilter},
      {65000, 1, 3, 1, kPosStartFilter},
  };
  for (const auto& c : cases) {
    PosState st{};
    NavFix fix{};
    PosEngineEnv env{};
    st.first_fix_tick = c.first_fix_tick;
    st.start_byte = c.start_byte;
    fix.three_sv_count = c.three_sv_count;
    env.mem.start_latch = c.latch;
    const PosStartRec r = Pos_Start_Rec(&st, &fix, &env);
    EXPECT_EQ(r.weak_latch, c.latch);
    EXPECT_EQ(Pos_Start_Stage(r), c.stage) << c.first_fix_tick << " " << int(c.start_byte) << " " << c.three_sv_count;
  }
}

}  // namespace
}  // namespace pos_start_test
