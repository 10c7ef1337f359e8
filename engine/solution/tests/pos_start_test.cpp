// The start's stages: one epoch's step from each stage, every other change of the start's state, and
// the stage read from the engine's records.
#include <gtest/gtest.h>

#include "engine/solution/pos_start.h"

namespace pos_start_test {
namespace {

constexpr PosStartRec kNone{0, 0, 0, 0, 0};
constexpr PosStartRec kHeld{0, 1, 1, 0, 0};
constexpr PosStartRec kHeldLatched{0, 1, 1, 1, 0};
constexpr PosStartRec kConfirm{0, 1, 0, 0, 0};
constexpr PosStartRec kConfirmLatched{0, 1, 0, 1, 0};
constexpr PosStartRec kFilter{1, 1, 0, 0, 0};

struct Epoch {
  uint8_t start_flag, start_path, ranges, all_weak, start_ok, filter_ok;
  float hdop, corr_m;
  uint32_t tick_s;
  uint8_t weak_geometry = 0;  // four ranges or more, too weak for a solve of their own
};

struct StepCase {
  const char* name;
  PosStartRec rec;
  Epoch e;
  PosStartStage stage;
  uint8_t latch, start_terms, valid, hand_over;
};

TEST(PosStart, StepTable) {
  // flag, path, ranges, weak, start ok, filter ok, HDOP, correction m, tick s[, weak geometry]
  const StepCase cases[] = {
      {"no solution, the filter's terms met", kNone, {0, 1, 5, 0, 1, 1, 1.5f, 5, 30}, kPosStartFilter, 0, 0, 1, 1},
      {"no solution, the filter's terms not met", kNone, {0, 1, 5, 0, 1, 0, 1.5f, 5, 30}, kPosStartNone, 0, 0, 0, 0},
      {"held on three ranges: the start's terms", kHeld, {0, 1, 3, 0, 1, 0, 2, 10, 40}, kPosStartFilter, 1, 1, 1, 1},
      {"held, the start's terms not met", kHeld, {0, 1, 3, 0, 0, 1, 2, 10, 40}, kPosStartHeld, 1, 1, 0, 0},
      {"held, correction over 100 m", kHeld, {0, 1, 3, 0, 1, 0, 2, 150, 40}, kPosStartHeld, 1, 0, 0, 0},
      {"held, HDOP over 30: lets go", kHeld, {0, 1, 3, 0, 1, 0, 31, 10, 40}, kPosStartNone, 1, 0, 0, 0},
      {"held, weak channels and HDOP over 25", kHeld, {0, 1, 3, 1, 1, 0, 26, 10, 40}, kPosStartNone, 1, 0, 0, 0},
      {"held, strong channels and HDOP over 25", kHeld, {0, 1, 3, 0, 1, 0, 26, 10, 40}, kPosStartFilter, 1, 1, 1, 1},
      {"held past 300 s holds on", kHeld, {0, 1, 3, 0, 0, 0, 2, 10, 301}, kPosStartHeld, 1, 1, 0, 0},
      {"held past 300 s, HDOP over 30: lets go", kHeld, {0, 1, 3, 0, 1, 0, 31, 10, 301}, kPosStartNone, 1, 0, 0, 0},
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
      {"confirming before 90 s on four ranges too weak to solve: the start's terms",
       kConfirm,
       {0, 1, 4, 0, 1, 0, 2, 10, 50, 1},
       kPosStartFilter,
       0,
       1,
       1,
       1},
      {"confirming on weak ranges, correction over 100 m",
       kConfirm,
       {0, 1, 4, 0, 1, 1, 2, 150, 50, 1},
       kPosStartFilter,
       0,
       0,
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
    in.weak_geometry = c.e.weak_geometry;
    const PosStartStep s = Pos_Start_Step(c.rec, in);
    EXPECT_EQ(s.stage, c.stage);
    EXPECT_EQ(s.stage, Pos_Start_Stage(s.next));
    EXPECT_EQ(s.next.weak_latch, c.latch);
    EXPECT_EQ(s.start_terms, c.start_terms);
    EXPECT_EQ(s.valid, c.valid);
    EXPECT_EQ(s.hand_over, c.hand_over);
    EXPECT_EQ(s.next.first_fix, c.rec.first_fix || c.hand_over);
    // A three-satellite fix let go for its HDOP ends; every other step keeps its counter.
    EXPECT_EQ(s.next.three_sv_count, c.e.hdop > 25 && c.stage == kPosStartNone ? 0 : c.rec.three_sv_count);

    // The step kept in the engine's records reads back as the step's next state.
    PosState st{};
    NavFix fix{};
    PosEngineEnv env{};
    const uint32_t first_tick = c.rec.first_fix ? 20000 : 0;
    st.first_fix_tick = first_tick;
    st.start_byte = c.rec.held;
    fix.three_sv_count = c.rec.three_sv_count;
    env.mem.start_latch = c.rec.weak_latch;
    Pos_Start_Take_Step(s, in.tick, &st, &env, &fix.three_sv_count);
    const PosStartRec kept = Pos_Start_Rec(&st, &fix, &env);
    EXPECT_EQ(kept.three_sv_count, s.next.three_sv_count);
    EXPECT_EQ(kept.first_fix, s.next.first_fix);
    EXPECT_EQ(kept.held, s.next.held);
    EXPECT_EQ(kept.weak_latch, s.next.weak_latch);
    EXPECT_EQ(st.first_fix_tick, s.hand_over ? in.tick : first_tick);
  }
}

// The start's records in the engine: the first-fix tick, the start byte and the three-satellite counter.
struct Records {
  uint32_t first_fix_tick;
  uint8_t start_byte;
  uint16_t three_sv_count;
};

enum class Change : uint8_t { kEnterHeld, kHold, kCountEpoch, kLetGo, kHandOver };

struct ChangeCase {
  const char* name;
  Records before;
  Change change;
  uint32_t arg;  // the counted epoch's ranges, the let-go's cause or the hand-over's tick
  Records after;
  PosStartStage stage;
};

TEST(PosStart, ChangesOfTheRecords) {
  // before: first-fix tick, start byte, counter; after: the same
  const ChangeCase cases[] = {
      {"the three-satellite fix taken", {0, 0, 0}, Change::kEnterHeld, 0, {0, 1, 1}, kPosStartHeld},
      {"taken again: its count starts over", {0, 0, 12}, Change::kEnterHeld, 0, {0, 1, 1}, kPosStartHeld},
      {"an aided fix holds: confirming", {0, 0, 0}, Change::kHold, 0, {0, 1, 0}, kPosStartConfirm},
      {"no three-satellite fix: nothing counted", {0, 1, 0}, Change::kCountEpoch, 3, {0, 1, 0}, kPosStartConfirm},
      {"an epoch of three ranges counted", {0, 1, 1}, Change::kCountEpoch, 3, {0, 1, 2}, kPosStartHeld},
      {"an epoch of two ranges counted", {0, 1, 4}, Change::kCountEpoch, 2, {0, 1, 5}, kPosStartHeld},
      {"the 999th epoch still counted", {0, 1, 998}, Change::kCountEpoch, 3, {0, 1, 999}, kPosStartHeld},
      {"past 999 epochs the count ends", {0, 1, 999}, Change::kCountEpoch, 3, {0, 1, 0}, kPosStartConfirm},
      {"four ranges end the count", {0, 1, 2}, Change::kCountEpoch, 4, {0, 1, 0}, kPosStartConfirm},
      {"counted on after the hand-over", {42000, 1, 3}, Change::kCountEpoch, 3, {42000, 1, 4}, kPosStartFilter},
      {"worse accuracy: all of the start",
       {42000, 1, 3},
       Change::kLetGo,
       kPosStartLetGoWorseAccuracy,
       {0, 0, 0},
       kPosStartNone},
      {"a velocity jump: the held fix",
       {0, 1, 5},
       Change::kLetGo,
       kPosStartLetGoVelocityJump,
       {0, 0, 5},
       kPosStartNone},
      {"a soft reset: the held solution", {0, 1, 0}, Change::kLetGo, kPosStartLetGoSoftReset, {0, 0, 0}, kPosStartNone},
      {"repeated resets: held and first fix",
       {42000, 1, 7},
       Change::kLetGo,
       kPosStartLetGoRepeatedResets,
       {0, 0, 7},
       kPosStartNone},
      {"a reset without fix mode: the held fix",
       {0, 1, 2},
       Change::kLetGo,
       kPosStartLetGoResetNoFixMode,
       {0, 0, 2},
       kPosStartNone},
      {"long without a fix: the first fix",
       {42000, 1, 0},
       Change::kLetGo,
       kPosStartLetGoLongNoFix,
       {0, 1, 0},
       kPosStartConfirm},
      {"too many resets: the counter",
       {0, 1, 9},
       Change::kLetGo,
       kPosStartLetGoThreeSvResets,
       {0, 1, 0},
       kPosStartConfirm},
      {"the engine restarts: the first fix",
       {42000, 0, 0},
       Change::kLetGo,
       kPosStartLetGoRestart,
       {0, 0, 0},
       kPosStartNone},
      {"a wrong start position: the first fix",
       {42000, 1, 3},
       Change::kLetGo,
       kPosStartLetGoStartPosWrong,
       {0, 1, 3},
       kPosStartHeld},
      {"an unknown cause: nothing", {42000, 1, 3}, Change::kLetGo, 200, {42000, 1, 3}, kPosStartFilter},
      {"handed over at tick 0: kept as 1", {0, 1, 0}, Change::kHandOver, 0, {1, 1, 0}, kPosStartFilter},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    PosState st{};
    NavFix fix{};
    const PosEngineEnv env{};
    st.first_fix_tick = c.before.first_fix_tick;
    st.start_byte = c.before.start_byte;
    fix.three_sv_count = c.before.three_sv_count;
    PosState bare = st;  // the same let-go where the caller has no counter
    switch (c.change) {
      case Change::kEnterHeld:
        Pos_Start_Enter_Held(&st, &fix.three_sv_count);
        break;
      case Change::kHold:
        Pos_Start_Hold(&st);
        break;
      case Change::kCountEpoch:
        Pos_Start_Count_Epoch(&fix.three_sv_count, static_cast<uint8_t>(c.arg));
        break;
      case Change::kLetGo:
        Pos_Start_Let_Go(static_cast<PosStartLetGo>(c.arg), &st, &fix.three_sv_count);
        Pos_Start_Let_Go(static_cast<PosStartLetGo>(c.arg), &bare, nullptr);
        EXPECT_EQ(bare.first_fix_tick, st.first_fix_tick);
        EXPECT_EQ(bare.start_byte, st.start_byte);
        break;
      case Change::kHandOver: {
        PosStartStep step{};
        step.next = Pos_Start_Rec(&st, &fix, &env);
        step.hand_over = 1;
        PosEngineEnv taken{};
        Pos_Start_Take_Step(step, c.arg, &st, &taken, &fix.three_sv_count);
        break;
      }
    }
    EXPECT_EQ(st.first_fix_tick, c.after.first_fix_tick);
    EXPECT_EQ(st.start_byte, c.after.start_byte);
    EXPECT_EQ(fix.three_sv_count, c.after.three_sv_count);
    EXPECT_EQ(Pos_Start_Stage(Pos_Start_Rec(&st, &fix, &env)), c.stage);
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

// The start's invariant over epochs: the start holds a solution only from a three-satellite fix
// taken or an aided fix held, and hands over a first fix only on the start's terms while it holds
// one or on the filter's terms. A three-satellite fix let go for its HDOP, past the 300 s after
// which the start holds again, is not held or handed over again until a new one is taken.
TEST(PosStart, LetGoForHdopNeedsANewThreeSatelliteFix) {
  PosState st{};
  NavFix fix{};
  PosEngineEnv env{};
  Pos_Start_Enter_Held(&st, &fix.three_sv_count);
  PosStartEpoch in{};
  in.start_path = 1;
  in.range_count = 3;
  in.start_terms_ok = 1;  // a solution the start's terms would take
  in.filter_terms_ok = 0;
  in.hdop = 31.0f;
  in.corr_m = 10.0f;
  for (uint32_t s = 301; s <= 310; ++s) {
    SCOPED_TRACE(s);
    in.tick = s * 1000;
    const PosStartStep step = Pos_Start_Step(Pos_Start_Rec(&st, &fix, &env), in);
    Pos_Start_Take_Step(step, in.tick, &st, &env, &fix.three_sv_count);
    Pos_Start_Count_Epoch(&fix.three_sv_count, in.range_count);
    EXPECT_EQ(Pos_Start_Stage(Pos_Start_Rec(&st, &fix, &env)), kPosStartNone);
    EXPECT_EQ(step.hand_over, 0);
    EXPECT_EQ(st.first_fix_tick, 0u);
  }
  // A new three-satellite fix holds the start again, and a good geometry hands it over.
  Pos_Start_Enter_Held(&st, &fix.three_sv_count);
  in.hdop = 2.0f;
  in.tick = 311000;
  const PosStartStep step = Pos_Start_Step(Pos_Start_Rec(&st, &fix, &env), in);
  EXPECT_EQ(step.hand_over, 1);
}

}  // namespace
}  // namespace pos_start_test

namespace pos_start_test {
namespace {

// The time since the first fix: none before it, counted from the hand-over's tick after it, and
// none again once a let-go clears the first fix.
TEST(PosStart, FirstFixAgeCountsFromTheHandOver) {
  const struct {
    const char* name;
    uint32_t first_fix_tick, tick, age;
  } cases[] = {
      {"no first fix, long after power-on", 0, 500000, 0},
      {"the hand-over's own epoch", 42000, 42000, 0},
      {"one epoch after it", 42000, 43000, 1000},
      {"the settled limit itself", 42000, 42000 + kFirstFixSettledMs, kFirstFixSettledMs},
      {"handed over at tick 0 (kept as 1): its own epoch", 1, 0, 0},
      {"handed over at tick 0: the next epoch", 1, 1000, 999},
      {"across the tick's wrap", 0xFFFFF000u, 0x00000C18u, 0x1C18u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PosState st{};
    st.first_fix_tick = c.first_fix_tick;
    EXPECT_EQ(Pos_Start_First_Fix_Age(&st, c.tick), c.age);
  }
}

// The start's invariant, swept over every stage and the epochs that move it: the stage is the
// one the records give, a first fix is handed over once and only on a valid solution, the start
// holds anew only on a running three-satellite fix, a three-satellite fix ends only on its HDOP,
// the start's terms apply only while it holds, and the time since the first fix starts at the
// hand-over and is none before it.
TEST(PosStart, InvariantOverEveryStageAndEpoch) {
  const PosStartRec recs[] = {kNone, kHeld, kHeldLatched, kConfirm, kConfirmLatched, kFilter, {0, 0, 7, 1, 0}};
  const float hdops[] = {2.0f, 26.0f, 31.0f};
  const uint32_t ticks_s[] = {40, 95, 301};
  const uint8_t ranges[] = {2, 3, 4};
  for (const PosStartRec& rec : recs) {
    for (int bits = 0; bits < 32; ++bits) {
      for (float hdop : hdops) {
        for (uint32_t t : ticks_s) {
          for (uint8_t r : ranges) {
            for (float corr : {10.0f, 150.0f}) {
              PosStartEpoch in{};
              in.start_flag = bits & 1;
              in.start_path = (bits >> 1) & 1;
              in.eph_all_weak = (bits >> 2) & 1;
              in.start_terms_ok = (bits >> 3) & 1;
              in.filter_terms_ok = (bits >> 4) & 1;
              in.range_count = r;
              in.hdop = hdop;
              in.corr_m = corr;
              in.tick = t * 1000;
              const PosStartStep s = Pos_Start_Step(rec, in);
              SCOPED_TRACE(testing::Message()
                           << "rec " << int(rec.first_fix) << int(rec.held) << " " << rec.three_sv_count << " latch "
                           << int(rec.weak_latch) << " bits " << bits << " hdop " << hdop << " t " << t << " ranges "
                           << int(r) << " corr " << corr);
              EXPECT_EQ(s.stage, Pos_Start_Stage(s.next));
              EXPECT_EQ(s.next.first_fix, rec.first_fix || s.hand_over);
              if (s.hand_over) {
                EXPECT_FALSE(rec.first_fix);
                EXPECT_TRUE(s.valid);
              }
              EXPECT_EQ(s.valid, s.start_terms ? in.start_terms_ok : in.filter_terms_ok);
              if (s.start_terms) {
                EXPECT_TRUE(s.next.held);
                EXPECT_FALSE(rec.first_fix);
              }
              if (s.next.held && !rec.held) {
                EXPECT_NE(rec.three_sv_count, 0);
                EXPECT_GT(in.tick, 300000u);
              }
              if (s.next.three_sv_count != rec.three_sv_count) {
                EXPECT_EQ(s.next.three_sv_count, 0);
                EXPECT_GT(hdop, 25.0f);
              }

              PosState st{};
              NavFix fix{};
              PosEngineEnv env{};
              st.first_fix_tick = rec.first_fix ? 20000 : 0;
              st.start_byte = rec.held;
              fix.three_sv_count = rec.three_sv_count;
              env.mem.start_latch = rec.weak_latch;
              Pos_Start_Take_Step(s, in.tick, &st, &env, &fix.three_sv_count);
              EXPECT_EQ(Pos_Start_Stage(Pos_Start_Rec(&st, &fix, &env)), s.stage);
              const uint32_t from = rec.first_fix ? 20000 : in.tick;
              EXPECT_EQ(Pos_Start_First_Fix_Age(&st, in.tick + 5000), s.next.first_fix ? in.tick + 5000 - from : 0);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace pos_start_test
