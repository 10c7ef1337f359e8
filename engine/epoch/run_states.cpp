/*
 * Moves the context through its run states, one step per call, after measuring the time since the
 * previous call. The sleeping states add up that time until the cycle is over; the waiting states
 * poll for reports and send command 2 again while none arrive. In the normal state the on-time is
 * checked against the cycle and the reports are taken. The first and restart epochs have no case
 * here: a step leaves those states as they are and only the timing advances.
 */
#include "engine/epoch/run_states.h"

#include <cstring>

#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/base/run_timing.h"
#include "engine/solution/nav_fix.h"

namespace {

// Callers take 1 as reports delivered and treat any other result as none.
int TakeReports(EngineContext* ctx) {
  return Dsp_Take_Reports(Dsp_Get_Link(), ctx->timing, ctx->chan_raw, ctx->sbas_msgs, ctx->subframes);
}

// Milliseconds since the previous step from the link's tick; 0 without a tick source.
void AdvanceTiming(RunTiming* t) {
  const DspHostIo& io = Dsp_Get_Link()->io;
  t->last_tick = t->current_tick;
  t->elapsed_ms = 0;
  if (io.tick_ms == nullptr) return;
  t->current_tick = io.tick_ms(io.user);
  // A zero last_tick means there was no earlier reading, so the first step does not count the
  // whole tick value as elapsed.
  if (t->last_tick != 0) t->elapsed_ms = t->current_tick - t->last_tick;
}

// States 1 and 6: wake when the sleep has lasted the rest of the cycle.
void StepAsleep(EngineContext* ctx, RunState next) {
  RunTiming* t = ctx->run_timing;
  t->off_time_ms += t->elapsed_ms;
  if (t->off_time_ms > ctx->settings->cycle_time) {
    // Reports are cleared before the waiting state starts polling, so it does not wake on ones
    // from before the sleep.
    Dsp_Clear_Reports(Dsp_Get_Link());
    ctx->run_state = next;
    // The overshoot counts as on-time of the new cycle: with a cycle of 10000 and 10250 ms
    // reached, 250 ms carry over.
    t->on_time_ms = t->off_time_ms - ctx->settings->cycle_time;
    t->off_time_ms = 0;
  }
}

void StepWaiting(EngineContext* ctx, RunState next) {
  if (TakeReports(ctx) == 1) {
    ctx->run_state = next;
  } else {
    Dsp_Send_Comd2(Dsp_Get_Link());
  }
}

void StepWaitWake(EngineContext* ctx) {
  if (TakeReports(ctx) != 1) {
    Dsp_Send_Comd2(Dsp_Get_Link());
    return;
  }
  ctx->chan_raw->time = ctx->timing->tick;
  std::memset(ctx->chan_raw->status, 0, sizeof ctx->chan_raw->status);
  ctx->run_state = RunState::kRestartEpoch;
}

}  // namespace

void Epoch_Step_Run_State(EngineContext* ctx) {
  Core_Set_Context(ctx);
  AdvanceTiming(ctx->run_timing);
  switch (ctx->run_state) {
    case RunState::kAsleep:
      StepAsleep(ctx, RunState::kWaitFirst);
      break;
    case RunState::kWaitFirst:
      StepWaiting(ctx, RunState::kFirstEpoch);
      break;
    case RunState::kWaitGap:
      StepWaiting(ctx, RunState::kNormal);
      break;
    case RunState::kNormal:
      Epoch_Periodic_Step(ctx);
      break;
    case RunState::kStandby:
      StepAsleep(ctx, RunState::kWaitWake);
      break;
    case RunState::kWaitWake:
      StepWaitWake(ctx);
      break;
    default:
      break;
  }
}

void Epoch_Periodic_Step(EngineContext* ctx) {
  const EngineSettings* s = ctx->settings;
  RunTiming* t = ctx->run_timing;
  // An on_time of 0 turns the sleep cycle off, leaving just the report intake below.
  if (s->on_time != 0) {
    t->on_time_ms += t->elapsed_ms;
    const NavFix* fix = ctx->fix;
    const bool good = fix->pos_grade > 3 && fix->fix_mode > 2 && fix->acc[NAV_ACC_HORIZ] < s->h_limit &&
                      fix->acc[NAV_ACC_VERT] < s->v_limit;
    // A good fix ends the on-phase early; without one it lasts until on_time is exceeded.
    if (good || t->on_time_ms > s->on_time) {
      // Unsigned: an on-time past the cycle leaves nothing of it.
      const uint32_t rest = s->cycle_time > t->on_time_ms ? s->cycle_time - t->on_time_ms : 0;
      // With a cycle of 90000, 40000 ms on leaves 50000 and gives standby, while 20000 ms on
      // leaves 70000 and gives the longer sleep.
      if (rest <= kRunStandbyMaxMs) {
        ctx->run_state = RunState::kStandby;
        Dsp_Send_Comd1(Dsp_Get_Link());
      } else {
        ctx->run_state = RunState::kAsleep;
        Dsp_Send_Comd0(Dsp_Get_Link());
      }
      // The off counter starts at the on-time because StepAsleep compares it with the whole cycle:
      // after 3000 ms on in a cycle of 10000, about 7000 ms of sleep remain.
      t->off_time_ms = t->on_time_ms;
      t->on_time_ms = 0;
    }
  }
  if (TakeReports(ctx) != 1) {
    ctx->run_state = RunState::kWaitGap;
    Dsp_Send_Comd2(Dsp_Get_Link());
  }
}

void Epoch_Request_Start(EngineContext* ctx) { ctx->run_state = RunState::kFirstEpoch; }

void Epoch_Request_Restart(EngineContext* ctx) { ctx->run_state = RunState::kRestartRequested; }
