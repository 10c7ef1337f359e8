/*
 * Adapts the engine's records to the navigation-data routines: pointers and values from the
 * context are gathered into the narrow structs those routines take, and often an overload of the
 * same name does the work. The message stage runs as load, process, store, with subframe entries
 * copied to local ones and their new flags copied back. The state-table functions first reduce
 * receiver time and aided time to small samples. Functions that need the context but are not
 * handed it fetch the shared one, and a missing required record ends the call early.
 */
#include "engine/stages/nav_stage.h"

#include <cstring>

#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"
#include "engine/base/acq_records.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/nav_msg_stage.h"
#include "engine/navdata/nav_page_store.h"
#include "engine/navdata/start_restore.h"
#include "engine/navdata/sv_state_refresh.h"
#include "engine/store/week_rollover.h"

static_assert(sizeof(DspSubframe) == sizeof(NavSubframeEntry));
// The load and store loops index both entry arrays with one counter, so the two counts must agree.
static_assert(kDspChannels == kNavSubframeEntries);

namespace {

TimeRxSample RxSample(const RxTime* rx) {
  TimeRxSample s{};
  // The valid flag is copied, not tested; judging it is left to the routine that takes the sample.
  s.valid = rx->valid;
  s.week = rx->week;
  s.tow = rx->tow;
  s.uncertainty_class = rx->time_class;
  return s;
}

// The aided time when one was given (week above 0), else null.
const TimeAidSample* AidSample(const EngineContext* ctx, TimeAidSample* out) {
  // The result is either null, with the buffer untouched, or the caller's own buffer, which must
  // therefore outlive every use of the pointer.
  const TimeAidRecord* a = ctx->time_aid;
  if (a == nullptr || a->week <= 0) return nullptr;
  out->week = a->week;
  out->tow = a->tow;
  // The record holds an uncertainty but the sample wants a variance, so it is squared: 3 becomes
  // 9.
  out->variance = a->uncertainty * a->uncertainty;
  return out;
}

SvSourceLinks SourceLinks(const EngineContext* ctx) {
  // The links only borrow the context's pointers, and null ones are passed on unchecked.
  SvSourceLinks l{};
  l.slots = ctx->eph_slots;
  l.nv = ctx->nv;
  l.aid = ctx->aid;
  return l;
}

}  // namespace

void Nav_Fill_Stage_Env(EngineContext* ctx, SvAzElTable* az_el, NavStageEnv* env) {
  // The environment owns nothing. It points into the context, the configuration words and the DSP
  // link, so those must outlive it, and a write through engine_flags or doubts reaches the live
  // record.
  std::memset(env, 0, sizeof *env);
  env->nv = ctx->nv;
  env->aid = ctx->aid;
  env->slots = ctx->eph_slots;
  env->pages = ctx->pages;
  // The DSP timing record is preferred for the tick; without it the receiver time's tick is used,
  // and 0 if that is missing too.
  env->dsp_tick = ctx->timing != nullptr ? ctx->timing->tick : (ctx->rx_time != nullptr ? ctx->rx_time->tick : 0);
  env->engine_flags = &Dsp_Get_Cfg_Words()->mode_flags;
  env->test_byte = 0;
  env->week_track = ctx->week_track;
  // The week tracker's reference week wins when there is a tracker; otherwise one is derived from
  // the context.
  env->reference_week = ctx->week_track != nullptr ? ctx->week_track->ref_week : Time_Get_Reference_Week(ctx);
  env->elevation = az_el != nullptr ? az_el->elev : nullptr;
  env->page_cycle = nullptr;
  env->doubts = &Dsp_Get_Link()->nav_doubts;
}

void Nav_Load_Subframe_Entries(const DspSubframeSet* set, NavSubframeEntry* entries) {
  for (int c = 0; c < kNavSubframeEntries; ++c) {
    NavSubframeEntry& e = entries[c];
    // Resetting before the null test means that a missing set yields entries in their default
    // state rather than stack garbage.
    e = NavSubframeEntry{};
    if (set == nullptr) continue;
    const DspSubframe& d = set->entries[c];
    e.new_flag = d.present;
    e.sv = d.byte1;
    e.error_mask = d.word2;
    // The copy length is that of the destination, so the DSP entry must hold at least as many
    // words as the stage's entry.
    std::memcpy(e.sf.words, d.words, sizeof e.sf.words);
  }
}

void Nav_Store_Subframe_Flags(const NavSubframeEntry* entries, DspSubframeSet* set) {
  if (set == nullptr) return;
  // Only the new flag travels back; other changes the stage makes to its local entries are lost on
  // return.
  for (int c = 0; c < kNavSubframeEntries; ++c) set->entries[c].present = entries[c].new_flag;
}

void Nav_Run_Msg_Stage(NavMsgState* st, DspSubframeSet* subframes, SvAzElTable* az_el, ChanMeasSet*, EngineContext* ctx,
                       RxTime* rx, NavDataStore* nav) {
  // The subframe set and az_el may be null, since the helpers below accept that. The measurement
  // set is not used, hence its unnamed parameter.
  if (st == nullptr || ctx == nullptr || rx == nullptr || nav == nullptr) return;
  NavSubframeEntry entries[kNavSubframeEntries];
  Nav_Load_Subframe_Entries(subframes, entries);
  NavStageEnv env;
  Nav_Fill_Stage_Env(ctx, az_el, &env);
  NavMsgWork work{};
  Nav_Run_Msg_Stage(st, &work, entries, &env, rx, nav);
  // This must follow the stage, because the flags it cleared or kept are what the baseband's
  // entries should show afterwards.
  Nav_Store_Subframe_Flags(entries, subframes);
}

void Nav_Clear_Store(NavDataStore* nav) {
  if (nav != nullptr) std::memset(nav, 0, sizeof *nav);
}

void Nav_Clear_Page_Store(NavPageStore* pages) {
  if (pages == nullptr) return;
  std::memset(pages, 0, sizeof *pages);
  // Initialisation has to come after the memset, which would wipe whatever values it sets.
  Nav_Init_Page_Store(pages);
}

int Nav_Get_SV_Change_Kind(int sv) {
  const EngineContext* ctx = Core_Get_Context();
  // The range test comes before the slot lookup, and 0 is also the answer when there is no context
  // or slot block.
  if (ctx == nullptr || ctx->eph_slots == nullptr || sv < 1 || sv > kNumSv) return 0;
  return Nav_Get_SV_Change_Kind(ctx->eph_slots, sv);
}

void Sv_Build_Start_Table(EngineContext* ctx) {
  if (ctx == nullptr || ctx->sv_refresh == nullptr || ctx->rx_time == nullptr || ctx->nav == nullptr ||
      ctx->settings == nullptr || ctx->sv_states == nullptr)
    return;
  const TimeRxSample rx = RxSample(ctx->rx_time);
  TimeAidSample aid_buf;
  const TimeAidSample* aid = AidSample(ctx, &aid_buf);
  SvCurrentTime src{};
  int16_t week = 0;
  int32_t sow = 0;
  // If neither receiver time nor aided time yields a week and time of week, the state table is
  // left as it was.
  if (!Time_Get_Week_TOW(&rx, aid, &week, &sow)) return;
  src.week = week;
  src.tow = sow;
  SvSourceLinks links = SourceLinks(ctx);
  SvSourceView view{};
  // The view is built from the local links, so both are kept in this scope until the table is
  // built.
  Nav_Make_Source_View(ctx->nav, &links, &view);
  Sv_Build_State_Table(ctx->sv_refresh, &src, &rx, aid, ctx->rx_time->tick, &view, ctx->settings->sv_disable,
                       Core_Get_Fix_Readiness(ctx), &ctx->settings->early_start, ctx->sv_states);
}

void Sv_Update_State_Table(SvRefreshState* refresh, RxTime* rx, NavDataStore* nav, SvAzElTable* az_el,
                           EngineSettings* settings, SvStateTable* table) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr || refresh == nullptr || rx == nullptr || nav == nullptr || settings == nullptr ||
      table == nullptr)
    return;
  const TimeRxSample rx_sample = RxSample(rx);
  TimeAidSample aid_buf;
  SvRefreshIn in{};
  // The input struct holds pointers to the local sample and buffer, so these must live until the
  // refresh call returns.
  in.rx = &rx_sample;
  in.aid = AidSample(ctx, &aid_buf);
  in.rx_valid = rx->valid;
  in.rx_tick = rx->tick;
  in.fix_readiness = Core_Get_Fix_Readiness(ctx);
  in.elevation = az_el != nullptr ? az_el->elev : nullptr;
  // Without an azimuth-elevation table the count is 0, matching the null elevation pointer.
  in.az_el_count = az_el != nullptr ? az_el->count : 0;
  in.sv_disable = settings->sv_disable;
  in.early_start = &settings->early_start;
  // Unlike the start table, the current time is passed in zeroed, with no week or time of week
  // worked out here.
  SvCurrentTime src{};
  SvSourceLinks links = SourceLinks(ctx);
  Sv_Update_State_Table(refresh, &src, &in, nav, &links, table);
}

void Nav_Restore_Store(NavDataStore* nav) {
  const EngineContext* ctx = Core_Get_Context();
  // With no NV image the store keeps its present contents; nothing is cleared in place of the
  // restore.
  if (nav == nullptr || ctx == nullptr || ctx->nv == nullptr) return;
  Nav_Restore_Store(nav, ctx->nv);
}

// The per-epoch change word: the SVs whose ephemeris set came again unchanged this epoch.
void Nav_Clear_Change_Word(EngineContext* ctx) {
  if (ctx != nullptr && ctx->nav != nullptr) ctx->nav->unchanged_eph_mask = 0;
}

void Nav_Restart_Page_Store(NavPageStore* pages) {
  const EngineContext* ctx = Core_Get_Context();
  if (pages == nullptr || ctx == nullptr || ctx->nv == nullptr) return;
  Nav_Restart_Page_Store(pages, ctx->nv);
}

// Host start-up: the extended-ephemeris slot block.
void Nav_Clear_Store() {
  const EngineContext* ctx = Core_Get_Context();
  // The overload without arguments acts on the context's slot block, not on the navigation-data
  // store that the one-pointer overload zeroes.
  if (ctx != nullptr && ctx->eph_slots != nullptr) Nav_Clear_Store(ctx->eph_slots);
}

void Nav_Reset_Masks(EngineContext* ctx) {
  if (ctx != nullptr && ctx->eph_slots != nullptr) Nav_Reset_Masks(ctx->eph_slots);
}
