// The run-state machine: one step per state, with and without a ready report set, and
// the periodic mode.
#include <gtest/gtest.h>

#include "engine/epoch/run_states.h"
#include "engine/epoch/tests/epoch_fixture.h"

namespace {

using RunStates = EpochFixture;

// The commands must match exactly, so an empty list means that the step sends nothing.
struct StepCase {
  int32_t state;
  bool reports;
  int32_t next;
  std::vector<std::string> commands;
};

// Without reports, states 2, 4 and 7 send COMD 2 and stay, and state 5 falls back to 4. With
// reports, 2, 4 and 7 move on by one and 5 stays. States 3, 8 and 9 neither move nor send.
TEST_F(RunStates, OneStepPerState) {
  const StepCase cases[] = {
      {2, false, 2, {"COMD 2"}}, {2, true, 3, {}}, {4, false, 4, {"COMD 2"}}, {4, true, 5, {}},
      {5, false, 4, {"COMD 2"}}, {5, true, 5, {}}, {7, false, 7, {"COMD 2"}}, {7, true, 8, {}},
      {3, true, 3, {}},          {8, true, 8, {}}, {9, true, 9, {}},          {9, false, 9, {}},
  };
  for (const StepCase& c : cases) {
    // The step changes the state and sends commands, so each case starts from a new fixture.
    SetUp();
    ctx->run_state = static_cast<RunState>(c.state);
    if (c.reports) ReportsReady(5000);
    Epoch_Step_Run_State(ctx);
    EXPECT_EQ(ctx->run_state, static_cast<RunState>(c.next)) << "state " << c.state << " reports " << c.reports;
    EXPECT_EQ(Commands(), c.commands) << "state " << c.state << " reports " << c.reports;
  }
}

// The command goes out again on each step without reports, so three steps give three commands
// rather than one at entry.
TEST_F(RunStates, StateTwoSendsWakeForEveryIncompleteFrame) {
  ctx->run_state = RunState::kWaitFirst;
  for (int i = 0; i < 3; ++i) Epoch_Step_Run_State(ctx);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"COMD 2", "COMD 2", "COMD 2"}));
  EXPECT_EQ(ctx->run_state, RunState::kWaitFirst);
}

TEST_F(RunStates, WakeAfterShortSleepRestampsChannelReports) {
  ctx->run_state = RunState::kWaitWake;
  // A leftover channel report from before the sleep: the step to state 8 has to clear it and set
  // the record's time to the new tick, so that old data isn't taken for new.
  ctx->chan_raw->status[3].sv = 7;
  ReportsReady(123456);
  Epoch_Step_Run_State(ctx);
  EXPECT_EQ(ctx->run_state, RunState::kRestartEpoch);
  EXPECT_EQ(ctx->chan_raw->time, 123456u);
  EXPECT_EQ(ctx->chan_raw->status[3].sv, 0);
}

TEST_F(RunStates, PeriodicModeOffNeverSleeps) {
  // A perfect fix with the on-time limit 0: state 5 stays.
  ctx->settings->on_time = 0;
  ctx->settings->cycle_time = 100000;
  ctx->settings->h_limit = 50.0f;
  ctx->settings->v_limit = 50.0f;
  fix.pos_grade = 5;
  fix.fix_mode = 3;
  ctx->run_state = RunState::kNormal;
  for (int i = 0; i < 50; ++i) {
    now_ms += 1000;
    // Time and reports advance together, 50 s in all. Without a ready set the state would drop to
    // 4 and the test would fail for another reason.
    ReportsReady(now_ms);
    Epoch_Step_Run_State(ctx);
    ASSERT_EQ(ctx->run_state, RunState::kNormal);
  }
  EXPECT_TRUE(Commands().empty());
  // With the limit at 0 the on-time isn't even counted, although 50 s have passed.
  EXPECT_EQ(ctx->run_timing->on_time_ms, 0u);
}

// A null command marks a case where the cycle goes on; the step must then send nothing.
struct PeriodicCase {
  uint32_t cycle;
  bool good_fix;
  uint32_t run_ms;  // on-time before the step
  RunState next;
  const char* command;
};

// The rest is the cycle less the on-time, and up to 60000 ms of it means standby: 120000 - 60000 =
// 60000 gives standby, 120000 - 59000 = 61000 gives off. A good fix ends the cycle at once;
// without one it ends when the on-time passes 30000 ms.
TEST_F(RunStates, PeriodicCycleEnds) {
  const PeriodicCase cases[] = {
      {300000, true, 0, RunState::kAsleep, "COMD 0"},       // long rest: off
      {50000, true, 0, RunState::kStandby, "COMD 1"},       // rest within 60 s: standby
      {120000, true, 60000, RunState::kStandby, "COMD 1"},  // exactly 60 s left
      {120000, true, 59000, RunState::kAsleep, "COMD 0"},
      {300000, false, 31000, RunState::kAsleep, "COMD 0"},  // on-time used up
      {300000, false, 29000, RunState::kNormal, nullptr},   // still searching
  };
  for (const PeriodicCase& c : cases) {
    SetUp();
    ctx->settings->on_time = 30000;
    ctx->settings->cycle_time = c.cycle;
    ctx->settings->h_limit = 50.0f;
    ctx->settings->v_limit = 80.0f;
    // The accuracies below are within the limits in all cases, so grade and mode alone tell a good
    // fix from a bad one.
    fix.pos_grade = c.good_fix ? 5 : 2;
    fix.fix_mode = c.good_fix ? 3 : 0;
    fix.acc[NAV_ACC_HORIZ] = 20.0f;
    fix.acc[NAV_ACC_VERT] = 30.0f;
    ctx->run_state = RunState::kNormal;
    ctx->run_timing->on_time_ms = c.run_ms;
    ReportsReady(1000);
    Epoch_Step_Run_State(ctx);
    EXPECT_EQ(ctx->run_state, c.next) << c.cycle << " " << c.run_ms;
    const auto cmds = Commands();
    if (c.command != nullptr) {
      EXPECT_EQ(cmds, std::vector<std::string>{c.command});
      // The on-time moves into the off-time, which therefore counts from the start of the cycle
      // and can be compared with cycle_time directly.
      EXPECT_EQ(ctx->run_timing->off_time_ms, c.run_ms);
      EXPECT_EQ(ctx->run_timing->on_time_ms, 0u);
    } else {
      EXPECT_TRUE(cmds.empty());
    }
  }
}

// Grade and mode are good here, but an accuracy of 10.0 against a limit of 10.0 doesn't pass: the
// accuracy has to be strictly below the limit.
TEST_F(RunStates, FixAboveLimitsDoesNotEndTheCycle) {
  ctx->settings->on_time = 30000;
  ctx->settings->cycle_time = 300000;
  ctx->settings->h_limit = 10.0f;
  ctx->settings->v_limit = 80.0f;
  fix.pos_grade = 5;
  fix.fix_mode = 3;
  fix.acc[NAV_ACC_HORIZ] = 10.0f;  // not below the limit
  ctx->run_state = RunState::kNormal;
  ReportsReady(1000);
  Epoch_Step_Run_State(ctx);
  EXPECT_EQ(ctx->run_state, RunState::kNormal);
}

TEST_F(RunStates, SleepEndsAfterTheRestOfTheCycle) {
  // Off after 20 s of a 100 s cycle; the machine wakes once 100 s have passed.
  ctx->settings->on_time = 30000;
  ctx->settings->cycle_time = 100000;
  ctx->run_state = RunState::kAsleep;
  ctx->run_timing->off_time_ms = 20000;
  now_ms = 1000000;
  Epoch_Step_Run_State(ctx);  // first tick seen: no elapsed time yet
  // The first step just sets the time reference. From 20000 ms, 80 steps reach 100000, which isn't
  // enough yet; the 81st reaches 101000 and wakes, and the 1000 ms over go to the on-time. The
  // bound of 200 ends the loop if the machine never wakes.
  for (int i = 0; i < 200 && ctx->run_state == RunState::kAsleep; ++i) {
    now_ms += 1000;
    Epoch_Step_Run_State(ctx);
  }
  EXPECT_EQ(ctx->run_state, RunState::kWaitFirst);
  EXPECT_EQ(ctx->run_timing->off_time_ms, 0u);
  EXPECT_EQ(ctx->run_timing->on_time_ms, 1000u);  // 101 s off against a 100 s cycle
}

// Standby wakes to state 7, while off wakes to state 2. The first step sets the reference at 10,
// and the 6000 ms after it exceed the 5000 ms cycle.
TEST_F(RunStates, StandbyWakesToStateSeven) {
  ctx->settings->cycle_time = 5000;
  ctx->run_state = RunState::kStandby;
  now_ms = 10;
  Epoch_Step_Run_State(ctx);
  now_ms += 6000;
  Epoch_Step_Run_State(ctx);
  EXPECT_EQ(ctx->run_state, RunState::kWaitWake);
}

// A request sets the state at once, without a step, and a later request replaces an earlier one.
TEST_F(RunStates, Requests) {
  ctx->run_state = RunState::kNormal;
  Epoch_Request_Start(ctx);
  EXPECT_EQ(ctx->run_state, RunState::kFirstEpoch);
  Epoch_Request_Restart(ctx);
  EXPECT_EQ(ctx->run_state, RunState::kRestartRequested);
}

}  // namespace
