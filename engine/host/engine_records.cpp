// The engine's one instance of each record, bound into the context.
#include <cstring>

#include "engine/host/aid_messages.h"
#include "engine/host/aid_store.h"
#include "engine/host/ast_state.h"
#include "engine/host/core_links.h"
#include "engine/host/engine_context.h"
#include "engine/host/engine_records.h"
#include "engine/host/engine_state.h"
#include "engine/host/nv_file.h"
#include "engine/host/nv_image.h"
#include "engine/host/nv_settings.h"
#include "engine/host/orb_exchange.h"
#include "engine/host/orb_module.h"
#include "engine/measure/acq_records.h"
#include "engine/measure/chan_meas_set.h"
#include "engine/measure/dsp_ctl_state.h"
#include "engine/measure/eph_slot_store.h"
#include "engine/measure/meas_state.h"
#include "engine/measure/nav_data_store.h"
#include "engine/measure/nav_msg_stage.h"
#include "engine/measure/nav_page_store.h"
#include "engine/measure/acq_plan.h"
#include "engine/measure/dsp_ctl_state.h"
#include "engine/measure/run_timing.h"
#include "engine/measure/sv_state_table.h"
#include "engine/measure/week_rollover.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_core_links.h"
#include "engine/solution/pos_stage.h"
#include "engine/solution/pos_state.h"
#include "engine/solution/sbas_geo_sel.h"
#include "engine/solution/sbas_iono.h"
#include "engine/solution/sbas_store.h"

namespace {

// Shortens access to the one record object; the context and the records bound below live in it, so
// nothing here is allocated or freed.
EngineRecords& Records() { return *Engine_Records(); }

}  // namespace

// Binds the context to its records and makes it the current one. Just the context is cleared: the
// records keep their contents and need their own initialisers.
EngineContext* Core_Setup_Context() {
  EngineContext* ctx = &Records().context;
  // Must come first, as it would wipe the state and the pointers set below. Fields not bound in
  // this function, such as timing and chan_raw, are null afterwards until Dsp_Attach_Context sets
  // them.
  std::memset(ctx, 0, sizeof *ctx);
  ctx->run_state = RunState::kWaitFirst;
  ctx->rx_time = &Records().rx_time;
  ctx->settings = &Records().settings;
  ctx->time_aid = &Records().time_aid;
  ctx->nv = &Records().nv;
  ctx->nv_store = &Records().nv_store;
  ctx->fix_rate = &Records().fix_rate;
  ctx->nv_settings = &Records().nv_settings;
  ctx->aid = &Records().aid;
  ctx->ast = &Records().ast;
  ctx->aid_input = &Records().aid_input;
  ctx->orb = &Records().orb;
  // Unlike its neighbours, this pointer comes from a function and not from the record object.
  ctx->orb_module = Orb_Live_Module();
  ctx->fix = &Records().fix;
  ctx->pos = &Records().pos;
  ctx->pos_stage = &Records().pos_stage;
  // The table is filled before the context points at it, so code that reaches it through the
  // context finds the entries in place.
  Pos_Fill_Core_Links(&Records().links);
  ctx->links = &Records().links;
  ctx->ctl = &Records().ctl;
  ctx->run_timing = &Records().run_timing;
  ctx->week_track = &Records().week_track;
  ctx->nav = &Records().nav;
  ctx->nav_msg = &Records().nav_msg;
  ctx->eph_slots = &Records().eph_slots;
  ctx->pages = &Records().pages;
  ctx->meas = &Records().meas;
  ctx->meas_state = &Records().meas_state;
  ctx->acq = &Records().acq;
  ctx->search_plan = &Records().search_plan;
  ctx->sv_flags = &Records().sv_flags;
  ctx->az_el = &Records().az_el;
  ctx->sv_states = &Records().sv_states;
  ctx->sv_refresh = &Records().sv_refresh;
  // Comes last, so Core_Get_Context hands out this context only once its fields are bound.
  Core_Set_Context(ctx);
  return ctx;
}

// Returns the pointer stored last by Core_Set_Context, which need not be the context inside the
// record object.
EngineContext* Core_Get_Context() { return Records().current; }

CoreLinks* Core_Get_Links() { return &Records().links; }

void Core_Set_Context(EngineContext* ctx) { Records().current = ctx; }
