// The engine's one instance of each record, bound into the context.
#include <cstring>

#include "engine/store/aid_messages.h"
#include "engine/store/aid_store.h"
#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"
#include "engine/records/engine_records.h"
#include "engine/base/engine_state.h"
#include "engine/store/nv_file.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_settings.h"
#include "engine/store/orb_exchange.h"
#include "engine/store/orb_module.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/measure/meas_state.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/nav_msg_stage.h"
#include "engine/navdata/nav_page_store.h"
#include "engine/base/acq_plan.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/run_timing.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/store/week_rollover.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_core_links.h"
#include "engine/stages/pos_stage.h"
#include "engine/solution/pos_state.h"
#include "engine/sbas/sbas_geo_sel.h"
#include "engine/sbas/sbas_iono.h"
#include "engine/sbas/sbas_store.h"

namespace {

// The pointers bound below fit together only because each call yields the same block.
EngineRecords& Records() { return *Engine_Block<EngineRecords>(); }

}  // namespace

// Binds pointers only; apart from the context and the link table, the records keep their contents.
EngineContext* Core_Setup_Context() {
  EngineContext* ctx = &Records().context;
  // Has to come before the assignments. Fields not set below, such as chan_raw and sbas_msgs, stay
  // null until something else binds them, and a second call to this function drops such bindings
  // again.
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
  // This pointer comes from the orb module itself, not from the records block.
  ctx->orb_module = Orb_Live_Module();
  ctx->fix = &Records().fix;
  ctx->pos = &Records().pos;
  ctx->pos_stage = &Records().pos_stage;
  // The table is filled before the context refers to it, because users call through its entries,
  // as the single-SV results do with fix_view.
  Pos_Fill_Core_Links(Core_Get_Links());
  ctx->links = Core_Get_Links();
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
  // Kept last, so that code fetching the current context finds the pointers above already set.
  Core_Set_Context(ctx);
  return ctx;
}
