// The engine's one instance of each record, bound into the context.
#include <cstring>

#include "engine/host/aid_messages.h"
#include "engine/host/aid_store.h"
#include "engine/host/ast_state.h"
#include "engine/host/core_links.h"
#include "engine/host/engine_context.h"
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

struct EngineRecords {
    EngineContext context;
    EngineContext* current;
    RxTime rx_time;
    EngineSettings settings;
    TimeAidRecord time_aid;
    NvImage nv;
    NvStoreState nv_store;
    NvFixRate fix_rate;
    NvSettings nv_settings;
    AidStore aid;
    AstState ast;
    AidInputState aid_input;
    OrbExchange orb;
    CoreLinks links;
    DspCtlState ctl;
    RunTiming run_timing;
    WeekTrack week_track;
    NavDataStore nav;
    NavMsgState nav_msg;
    EphSlotStore eph_slots;
    NavPageStore pages;
    ChanMeasSet meas;
    MeasState meas_state;
    SvFlagRec sv_flags;
    SvAzElTable az_el;
    SvStateTable sv_states;
    SvRefreshState sv_refresh;
    NavFix fix;
    PosState pos;
    AcqAssState acq;
    AcqSearchPlan search_plan;
    PosStage pos_stage;
};

EngineRecords g_engine;

}  // namespace

EngineContext* Core_Setup_Context() {
    EngineContext* ctx = &g_engine.context;
    std::memset(ctx, 0, sizeof *ctx);
    ctx->run_state = 2;
    ctx->rx_time = &g_engine.rx_time;
    ctx->settings = &g_engine.settings;
    ctx->time_aid = &g_engine.time_aid;
    ctx->nv = &g_engine.nv;
    ctx->nv_store = &g_engine.nv_store;
    ctx->fix_rate = &g_engine.fix_rate;
    ctx->nv_settings = &g_engine.nv_settings;
    ctx->aid = &g_engine.aid;
    ctx->ast = &g_engine.ast;
    ctx->aid_input = &g_engine.aid_input;
    ctx->orb = &g_engine.orb;
    ctx->orb_module = Orb_Absent_Module();
    ctx->fix = &g_engine.fix;
    ctx->pos = &g_engine.pos;
    ctx->pos_stage = &g_engine.pos_stage;
    Pos_Fill_Core_Links(&g_engine.links);
    ctx->links = &g_engine.links;
    ctx->ctl = &g_engine.ctl;
    ctx->run_timing = &g_engine.run_timing;
    ctx->week_track = &g_engine.week_track;
    ctx->nav = &g_engine.nav;
    ctx->nav_msg = &g_engine.nav_msg;
    ctx->eph_slots = &g_engine.eph_slots;
    ctx->pages = &g_engine.pages;
    ctx->meas = &g_engine.meas;
    ctx->meas_state = &g_engine.meas_state;
    ctx->acq = &g_engine.acq;
    ctx->search_plan = &g_engine.search_plan;
    ctx->sv_flags = &g_engine.sv_flags;
    ctx->az_el = &g_engine.az_el;
    ctx->sv_states = &g_engine.sv_states;
    ctx->sv_refresh = &g_engine.sv_refresh;
    Core_Set_Context(ctx);
    return ctx;
}

EngineContext* Core_Get_Context() { return g_engine.current; }

CoreLinks* Core_Get_Links() { return &g_engine.links; }

void Core_Set_Context(EngineContext* ctx) { g_engine.current = ctx; }
