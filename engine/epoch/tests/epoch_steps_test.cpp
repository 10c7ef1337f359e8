// The first and restart epochs run the stages in their order; the stage steps' skip rules.
#include <gtest/gtest.h>

#include "engine/base/acq_plan.h"

#include <algorithm>
#include <memory>

#include "engine/link/dsp_records.h"
#include "engine/sbas/sbas_iono.h"
#include "engine/sbas/sbas_store.h"
#include "engine/epoch/epoch_context.h"
#include "engine/sbas/sbas_stage.h"
#include "engine/epoch/epoch_steps.h"
#include "engine/epoch/run_states.h"
#include "engine/epoch/tests/epoch_fixture.h"

namespace {

// Runs the epoch entry points with the stages stubbed, so a test reads the order of calls from
// Stubs() and the effects from the records. The fixture owns the SBAS records and the plan, and
// the context gets raw pointers to them.
class EpochSteps : public EpochFixture {
 protected:
  // Each call makes new records and points the context at them, so pointers kept from an earlier
  // call are dead afterwards. The store and the plan start zeroed, while the ionosphere work gets
  // its start values from its own initialiser.
  void BindSbas() {
    sbas = std::make_unique<SbasStore>();
    iono = std::make_unique<SbasIonoWork>();
    std::memset(sbas.get(), 0, sizeof(SbasStore));
    Sbas_Init_Iono_Work(iono.get());
    ctx->sbas = sbas.get();
    ctx->sbas_iono = iono.get();
    plan = std::make_unique<AcqSearchPlan>();
    std::memset(plan.get(), 0, sizeof(AcqSearchPlan));
    // The stubbed Acq_Get_Direct_List answers from Stubs().direct, not from this plan, so a test
    // that needs the getter to agree has to put 5 and 9 there as well.
    plan->direct[0] = 5;
    plan->direct[1] = 9;
    plan->direct_count = 2;
    ctx->search_plan = plan.get();
  }
  std::unique_ptr<AcqSearchPlan> plan;
  std::unique_ptr<SbasStore> sbas;
  std::unique_ptr<SbasIonoWork> iono;
};
using Calls = std::vector<std::string>;

TEST_F(EpochSteps, FirstEpochOrder) {
  ctx->settings->dgps_mode = 2;
  BindSbas();
  // BindSbas has already initialised this record, so the pattern is written over it. Otherwise the
  // check for 255 at the end would pass even if the epoch never initialised it.
  std::memset(iono.get(), 0xEE, sizeof(SbasIonoWork));
  ctx->timing->tick = 4242;
  // Both flags start at 1 so that clearing them shows. The stubbed stages write to no record, so
  // the zeros expected below can't come from them.
  meas.valid = 1;
  fix.new_fix = 1;
  Epoch_Run_First(ctx);
  const Calls expect = {
      "Nav_Restore_Store",    "Time_Restore_From_Host", "Sv_Reset_Az_El",       "Time_Restore_Clk_Drift",
      "Pos_Restore_Position", "Acq_Reset_Chan_Plan",    "Ctl_Restore_State",    "Nav_Restart_Page_Store",
      "Nav_Msg_Init_State",   "Nav_Run_Msg_Stage",      "Sv_Build_Start_Table", "Meas_Init_State",
      "Meas_Build_Chan_Meas", "Pos_Init_Stage",         "Pos_Run_Stage",        "Acq_Init_State",
      "Acq_Run_Stage",
  };
  // Comparing the whole list catches a missing, an extra and a misplaced call alike. The SBAS step
  // isn't stubbed and so leaves no name here; its set-up is checked through sv_slot.
  EXPECT_EQ(Stubs().calls, expect);
  EXPECT_EQ(ctx->chan_raw->time, 4242u);
  EXPECT_EQ(meas.valid, 0);
  EXPECT_EQ(fix.new_fix, 0);
  EXPECT_EQ(iono->sv_slot[0], 255);  // initialised before the SBAS step
}

// The first epoch of a restart that sees the same sky keeps the subframe words collected before
// (once: the next first epoch forgets them again).
TEST_F(EpochSteps, FirstEpochOfARestartOfTheSameSkyKeepsTheSubframeWords) {
  for (const uint8_t keep : {1, 0}) {
    // Both passes use one context without a new SetUp, so the calls of the first pass have to be
    // dropped by hand.
    Stubs().calls.clear();
    ctx->keep_nav_msg = keep;
    Epoch_Run_First(ctx);
    const Calls& calls = Stubs().calls;
    const auto called = [&](const char* name) { return std::find(calls.begin(), calls.end(), name) != calls.end(); };
    EXPECT_EQ(called("Nav_Msg_Keep_Words"), keep == 1);
    EXPECT_EQ(called("Nav_Msg_Init_State"), keep == 0);
    // The run uses the flag up, so in both passes it must read 0 afterwards.
    EXPECT_EQ(ctx->keep_nav_msg, 0);
  }
}

TEST_F(EpochSteps, RestartEpoch) {
  ctx->timing->tick = 9000;
  // These records get leftovers from before the restart, at an index other than 0, so that
  // clearing just the count or the first entry would be noticed.
  ctx->chan_raw->status[2].sv = 4;
  ctx->sbas_msgs->count = 2;
  ctx->sbas_msgs->entries[1].prn = 129;
  pos.first_fix_tick = 1234;
  pos.fix_counter = 50;
  pos.nofix_counter = 3;
  pos.restart_tick = 777;
  ctx->run_state = RunState::kRestartEpoch;
  Epoch_Run_Restart(ctx);
  // A restart epoch restores and initialises nothing. It also builds the channel measurements
  // before the message stage, the reverse of the first epoch, and updates the SV table instead of
  // building a start table.
  const Calls expect = {"Meas_Build_Chan_Meas", "Nav_Run_Msg_Stage", "Sv_Update_State_Table", "Pos_Run_Stage",
                        "Acq_Run_Stage"};
  EXPECT_EQ(Stubs().calls, expect);
  EXPECT_EQ(ctx->chan_raw->time, 9000u);
  EXPECT_EQ(ctx->chan_raw->status[2].sv, 0);
  EXPECT_EQ(ctx->sbas_msgs->count, 0);
  EXPECT_EQ(ctx->sbas_msgs->entries[1].prn, 0);
  EXPECT_EQ(pos.first_fix_tick, 0u);
  EXPECT_EQ(pos.fix_counter, 0u);
  EXPECT_EQ(pos.nofix_counter, 0u);
  EXPECT_EQ(pos.restart_tick, 0u);
}

// The visibility step runs in state 5 and is skipped in state 6, whatever the mode flags. The SBAS
// step runs in both states, but needs dgps_mode 2 and flag bits 0x01 and 0x02 clear; 0x20 doesn't
// stop it.
TEST_F(EpochSteps, SkipRules) {
  struct Case {
    int32_t state;
    int32_t dgps;
    uint8_t mode_flags;
    bool visibility;
    bool sbas;
  } cases[] = {
      {5, 2, 0x00, true, true},  {6, 2, 0x00, false, true}, {5, 1, 0x00, true, false},
      {5, 2, 0x01, true, false}, {5, 2, 0x02, true, false}, {5, 2, 0x20, true, true},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh fixture, since the exact list comparison relies on an empty call
    // list and the settings of the case before must not carry over.
    SetUp();
    ctx->run_state = static_cast<RunState>(c.state);
    ctx->settings->dgps_mode = c.dgps;
    Dsp_Get_Cfg_Words()->mode_flags = c.mode_flags;
    BindSbas();
    Stubs().direct = {5, 9};
    Epoch_Run_Visibility(ctx);
    Epoch_Run_Sbas(ctx);
    const Calls expect = c.visibility ? Calls{"Sv_Update_State_Table"} : Calls{};
    EXPECT_EQ(Stubs().calls, expect) << c.state << " " << c.dgps << " " << int(c.mode_flags);
    // The SBAS stage moves its correction slots onto the direct SVs.
    EXPECT_EQ(sbas->slot_sv[0] == 5 && sbas->slot_sv[1] == 9, c.sbas)
        << c.state << " " << c.dgps << " " << int(c.mode_flags);
  }
}

TEST_F(EpochSteps, ResetClearsTheRecordsAndGoesToStateTwo) {
  ctx->run_state = RunState::kNormal;
  ctx->rx_time->tick = 5;
  ctx->settings->dgps_mode = 2;
  fix.pos_grade = 5;
  meas.valid = 1;
  ctx->ctl->comd25_value = 3;
  ctx->sbas_msgs->count = 3;
  Dsp_Get_Link()->raw.ch40_flag = 1;
  Dsp_Get_Link()->reports->ready = 1;
  Epoch_Reset_Context(ctx);
  // The Core_Reset_Context stub writes this state itself and calls Epoch_Clear_Context, so the
  // check depends on the reset going through that entry.
  EXPECT_EQ(ctx->run_state, RunState::kWaitFirst);
  EXPECT_EQ(ctx->rx_time->tick, 0u);
  EXPECT_EQ(ctx->settings->dgps_mode, 0);
  EXPECT_EQ(fix.pos_grade, 0);
  EXPECT_EQ(meas.valid, 0);
  EXPECT_EQ(ctx->ctl->comd25_value, 0);
  EXPECT_EQ(ctx->sbas_msgs->count, 0);
  // The Dsp_Init_Reports stub just records its name, so the link flags have to be cleared
  // elsewhere in the reset.
  EXPECT_EQ(Dsp_Get_Link()->raw.ch40_flag, 0);
  EXPECT_EQ(Dsp_Get_Link()->reports->ready, 0);
  // The plan and the navigation-data and page stores are bound: the reset clears them too.
  EXPECT_EQ(Stubs().calls, (Calls{"Core_Reset_Context", "Acq_Clear_Plan", "Nav_Clear_Store", "Nav_Clear_Page_Store",
                                  "Dsp_Init_Reports"}));
}

// Below tick 100 the low byte of the mode goes to the flags with 0x20 added, and the high byte to
// mode_flags_hi: 0x0181 gives 0x81 | 0x20 = 0xA1 and 0x01. At tick 100 both stay 0.
TEST_F(EpochSteps, StartFlags) {
  struct Case {
    uint32_t tick;
    uint16_t opmode;
    uint8_t flags, high;
  } cases[] = {{0, 4, 0x24, 0}, {99, 0x0181, 0xA1, 0x01}, {100, 0x0181, 0x00, 0x00}};
  for (const Case& c : cases) {
    SetUp();
    Dsp_Get_Cfg_Words()->mode_flags = 0;
    ctx->rx_time->tick = c.tick;
    Epoch_Set_Start_Flags(ctx, c.opmode);
    EXPECT_EQ(Dsp_Get_Cfg_Words()->mode_flags, c.flags) << c.tick;
    EXPECT_EQ(ctx->ctl->mode_flags_hi, c.high) << c.tick;
  }
}

}  // namespace

namespace {}  // namespace
