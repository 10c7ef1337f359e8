/*
 * Runs the stages of an epoch by handing each one the context's records. The first epoch restores
 * the records and sets up each stage's state just before running it; a restart keeps the context,
 * empties the old channel status and SBAS messages and starts the position counters again. Both
 * clear the measurement and fix flags midway, so the order of the steps matters: each flag is
 * dropped after the stage that works on it and before the stages that follow.
 */
#include "engine/epoch/epoch_steps.h"

#include <cstring>

#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/base/chan_meas_set.h"
#include "engine/epoch/epoch_context.h"
#include "engine/stages/sbas_context.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/stages/meas_stage.h"
#include "engine/epoch/run_states.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"
#include "engine/solution/pos_start.h"
#include "engine/sbas/sbas_iono.h"
#include "engine/sbas/sbas_stage.h"

void Epoch_Run_Nav_Msg(EngineContext* ctx) {
  Nav_Run_Msg_Stage(ctx->nav_msg, ctx->subframes, ctx->az_el, ctx->meas, ctx, ctx->rx_time, ctx->nav);
}

void Epoch_Run_Meas(EngineContext* ctx) {
  Meas_Build_Chan_Meas(ctx->meas_state, ctx->chan_raw, ctx->az_el, ctx->nav, ctx->settings, ctx->search_plan,
                       ctx->rx_time, ctx->meas, ctx->pages, ctx->pos, ctx->sv_flags, ctx->nv);
}

void Epoch_Run_Visibility(EngineContext* ctx) {
  if (ctx->run_state == RunState::kStandby) return;
  Sv_Update_State_Table(ctx->sv_refresh, ctx->rx_time, ctx->nav, ctx->az_el, ctx->settings, ctx->sv_states);
}

// Either of the two mode bits is enough to skip the stage: mode flags 0x20 let it run, 0x22 do
// not.
void Epoch_Run_Sbas(EngineContext* ctx) {
  if (ctx->settings->dgps_mode != 2) return;
  if ((Dsp_Get_Cfg_Words()->mode_flags & (kModePowerSave | kModeSbas)) != 0) return;
  Sbas_Run_Epoch(ctx);
}

void Epoch_Run_Pos(EngineContext* ctx) { Pos_Run_Stage(ctx); }

void Epoch_Run_AcqAss(EngineContext* ctx) {
  Acq_Run_Stage(ctx->acq, ctx->settings, ctx->fix, ctx->sv_flags, ctx->nav, ctx->sv_states, ctx->meas, ctx->search_plan,
                ctx->pos, ctx->ctl, ctx->chan_raw, ctx->az_el);
}

void Epoch_Run_First(EngineContext* ctx) {
  Epoch_Restore_All(ctx);
  ctx->chan_raw->time = ctx->timing->tick;
  if (ctx->keep_nav_msg != 0)
    Nav_Msg_Keep_Words(ctx->nav_msg);
  else
    Nav_Msg_Init_State(ctx->nav_msg);
  // The keep request holds for one first epoch; the next one initialises the message state unless
  // the request is set again.
  ctx->keep_nav_msg = 0;
  Epoch_Run_Nav_Msg(ctx);
  Sv_Build_Start_Table(ctx);
  Meas_Init_State(ctx->meas_state);
  Epoch_Run_Meas(ctx);
  // Cleared between the measurement stage and its users, so a valid flag left by that stage does
  // not reach the steps below.
  if (ctx->meas != nullptr) ctx->meas->valid = 0;
  if (ctx->sbas_iono != nullptr) Sbas_Init_Iono_Work(ctx->sbas_iono);
  Epoch_Run_Sbas(ctx);
  Pos_Init_Stage(ctx);
  Epoch_Run_Pos(ctx);
  // The acquisition step is handed this fix next and must not take the start epoch's result for a
  // new one.
  if (ctx->fix != nullptr) ctx->fix->new_fix = 0;
  Acq_Init_State(ctx->acq);
  Epoch_Run_AcqAss(ctx);
}

void Epoch_Run_Restart(EngineContext* ctx) {
  ctx->chan_raw->time = ctx->timing->tick;
  std::memset(ctx->chan_raw->status, 0, sizeof ctx->chan_raw->status);
  // Count and entries are emptied together, before the SBAS step further down, so messages taken
  // before the restart are not used after it.
  ctx->sbas_msgs->count = 0;
  std::memset(ctx->sbas_msgs->entries, 0, sizeof ctx->sbas_msgs->entries);
  Epoch_Run_Meas(ctx);
  Epoch_Run_Nav_Msg(ctx);
  Epoch_Run_Visibility(ctx);
  if (ctx->meas != nullptr) ctx->meas->valid = 0;
  if (ctx->pos != nullptr) {
    // The solution starts over: counters, first fix and the restart bookkeeping.
    PosState* p = ctx->pos;
    p->fix_counter = 0;
    p->nofix_counter = 0;
    // The start position is let go while the tick and counter fields below still hold their values
    // from the old run.
    Pos_Start_Let_Go(kPosStartLetGoRestart, p, nullptr);
    p->time_valid_tick = 0;
    p->restart_tick = 0;
    p->first_epoch_seen = 0;
    p->low_count = 0;
    p->pos_hold = 0;
    p->turn = PosTurnMemory{};  // no course published in this run yet
  }
  Epoch_Run_Sbas(ctx);
  Epoch_Run_Pos(ctx);
  if (ctx->fix != nullptr) ctx->fix->new_fix = 0;
  Epoch_Run_AcqAss(ctx);
}
