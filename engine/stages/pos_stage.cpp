// The solution's stage entries: bind the engine's records and services, run the epoch,
// hand the engine-wide bytes and diagnostics back.
#include "engine/stages/pos_stage.h"

#include <cstring>

#include "engine/navdata/nav_data_store.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_dyn_model.h"
#include "engine/solution/pos_run_epoch.h"
#include "engine/solution/pos_state.h"

namespace {

bool Bound(const EngineContext* ctx) {
  return ctx->pos_stage && ctx->pos && ctx->fix && ctx->settings && ctx->rx_time && ctx->meas && ctx->az_el &&
         ctx->sv_states && ctx->sv_flags;
}

void BindHost(EngineContext* ctx, PosStage* ps) { ps->env.ctx = ctx; }

}  // namespace

void Pos_Init_Stage(EngineContext* ctx) {
  PosStage* ps = ctx->pos_stage;
  if (!ps) return;
  BindHost(ctx, ps);
  // A new run: the solution's step memory starts over with the first epoch.
  ps->env.start_flag = 1;
  Pos_Clear_Step_Memory(&ps->env.mem);
  std::memset(&ps->env.first_fix_mem, 0, sizeof ps->env.first_fix_mem);
  ps->env.condemned_sv = 0;
  ps->env.refused_eph_sv = 0;
  ps->nav.static_count = 0;
  if (ctx->pos && ctx->fix && ctx->settings)
    Pos_Init_State(ctx->pos, ctx->fix->sol.hgt, ctx->fix->valid, ps->env.elev_mask, ctx->settings->dyn_mode);
}

void Pos_Run_Stage(EngineContext* ctx) {
  if (!Bound(ctx)) return;
  PosStage* ps = ctx->pos_stage;
  BindHost(ctx, ps);
  Pos_Fill_Nav_Data(ctx, &ps->nav);
  Pos_Load_Env(ctx, &ps->env);
  Pos_Load_Diag(&ps->env.diag);
  Pos_Run_Epoch(ctx->pos, ctx->diff, ctx->meas, ctx->az_el, ctx->sv_states, &ps->nav, ctx->pages, ctx->fix,
                ctx->settings, ctx->sv_flags, ctx->rx_time, &ps->env);
  // A broadcast ephemeris that the first fix refused is collected again from the sky.
  if (ps->env.refused_eph_sv >= 1 && ps->env.refused_eph_sv <= kNumSv && ctx->nav != nullptr)
    ctx->nav->eph_drop_req[ps->env.refused_eph_sv - 1] = 1;
  ps->env.refused_eph_sv = 0;
  Pos_Store_Diag(&ps->env.diag);
  Pos_Store_Env(&ps->env);
  ps->env.start_flag = 0;
}
