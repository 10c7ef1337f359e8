/*
 * Keeps the SBAS and DGPS records in one engine block and runs their stages on the context.
 * Sbas_Bind_Records comes first, because the other entries find the stores through the pointers it
 * sets. In an epoch, Sbas_Run_Epoch gathers the context's records and the received messages into
 * plain inputs and updates the SBAS store and ionospheric work. Sbas_Run_Geo_Sel is a separate
 * step that reads that store and the channel report, and issues its channel commands through a
 * callback. The callbacks get their object as an untyped pointer, which is the context for the GEO
 * records but the DSP link for commands.
 */
#include "engine/stages/sbas_context.h"

#include <cmath>

#include "engine/base/core_links.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_frames.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_port.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/sbas/dgps_store.h"
#include "engine/sbas/sbas_geo_sel.h"
#include "engine/sbas/sbas_iono.h"
#include "engine/base/engine_state.h"
#include "engine/store/nv_records.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"
#include "engine/navmsg/sv_state.h"
#include "engine/sbas/dgps_take.h"
#include "engine/solution/nav_fix.h"
#include "engine/stages/sbas_views.h"

namespace {

// SBAS and DGPS records.
struct SbasRecords {
  DiffCorrArea diff;  // the SBAS store and the DGPS store
  SbasIonoWork iono;
  SbasGeoSel geo_sel;
  SbasEpochWork work;
};

constexpr uint8_t kModeFlagsNoSbas = 0x01 | 0x02;
constexpr uint32_t kGeoCmdPortMask = 0x80004;

// Sbas_Bind_Records publishes pointers into this block; the epoch work is not among them and is
// reached only through here.
SbasRecords& Sbas() { return *Engine_Block<SbasRecords>(); }

uint8_t Mode_Flags() { return Dsp_Get_Cfg_Words()->mode_flags; }

// Whole GPS seconds of the receiver time, 0 without a valid time.
uint32_t Gps_Seconds(const RxTime* rx) {
  // The range tests come before the cast because converting a negative, non-finite or too large
  // double to uint32_t is undefined. Week 2300 with tow 100000.9 gives 1391140000; week 7102 no
  // longer fits in 32 bits and gives 0.
  if (rx == nullptr || !rx->valid || rx->week < 0 || !std::isfinite(rx->tow) || rx->tow < 0) return 0;
  const double s = rx->week * kWeekSeconds + std::trunc(rx->tow);
  return s < 4294967295.0 ? static_cast<uint32_t>(s) : 0;
}

// The plan's direct SV list, at most `room` entries.
int Direct_List(const AcqSearchPlan* plan, uint8_t* out, int room) {
  if (plan == nullptr) return 0;
  int n = 0;
  // Copying ends at the plan's count, at 32, at a full output or at the end mark, whichever comes
  // first. With the end mark in the third place, two entries are returned even if the count is
  // higher.
  for (int i = 0; i < plan->direct_count && i < 32 && n < room; ++i) {
    if (plan->direct[i] == kAcqListEnd) break;
    out[n++] = plan->direct[i];
  }
  return n;
}

void Save_Geo(void* user, uint8_t prn, uint32_t stamp, const double pos[3], const float vel[3]) {
  auto* ctx = static_cast<EngineContext*>(user);
  if (ctx->nv == nullptr) return;
  // Left uninitialised because Sbas_Nv_Geo_To_Record clears the whole record before filling it.
  NvSbasGeo rec;
  Sbas_Nv_Geo_To_Record(prn, stamp, pos, vel, &rec);
  Nv_Set_Sbas_Geo(ctx->nv, &rec);
}

// Returns 0 when there is no image, when no record is found for the PRN, or when the stored record
// holds a number that is not finite.
int Get_Nv_Geo(void* user, uint8_t prn, SbasNvGeo* out) {
  const auto* ctx = static_cast<const EngineContext*>(user);
  NvSbasGeo rec{};
  if (ctx->nv == nullptr || !Nv_Get_Sbas_Geo(ctx->nv, prn, &rec)) return 0;
  return Sbas_Nv_Geo_From_Record(rec, out);
}

void Send_Geo_Cmd(void* user, SbasGeoCmd cmd, uint16_t prn, uint16_t sv) {
  auto* link = static_cast<DspLink*>(user);
  // For each command but a release, the port's output callback runs before the command goes out. A
  // missing port or callback does not hold the command back.
  if (cmd != kSbasGeoRelease) {
    DspPort* port = Dsp_Find_Port(link, kGeoCmdPortMask);
    if (port != nullptr && port->output_cb != nullptr) port->output_cb(link, port);
  }
  switch (cmd) {
    case kSbasGeoRelease:
      Dsp_Send_Chan_Cmd(link, prn);
      break;
    case kSbasGeoStartSearch:
      Dsp_Send_Chan_Cmd1(link, prn);
      break;
    case kSbasGeoReacquire:
      Dsp_Send_Chan_Cmd2(link, prn);
      break;
    case kSbasGeoSwap:
      // Only the swap uses sv; the other commands ignore it.
      Dsp_Send_Chan_Pair(link, prn, sv);
      break;
  }
}

}  // namespace

// The records are initialised before the context points at them. ctx->sbas and ctx->dgps point
// inside the record behind ctx->diff, so a change made through one pointer is seen through the
// other.
void Sbas_Bind_Records(EngineContext* ctx) {
  Sbas_Init_Store(&Sbas().diff.sbas);
  Dgps_Init_Store(&Sbas().diff.dgps);
  Sbas_Init_Iono_Work(&Sbas().iono);
  Sbas_Clear_Geo_Sel(&Sbas().geo_sel);
  Sbas().work = SbasEpochWork{};
  ctx->diff = &Sbas().diff;
  ctx->sbas = &Sbas().diff.sbas;
  ctx->dgps = &Sbas().diff.dgps;
  ctx->sbas_iono = &Sbas().iono;
  ctx->sbas_geo_sel = &Sbas().geo_sel;
  ctx->sbas_geo_state = 0;
}

void Sbas_Fill_Epoch_Input(EngineContext* ctx, SbasEpochInput* in) {
  *in = SbasEpochInput{};
  if (ctx->meas != nullptr) {
    in->meas_time = ctx->meas->tick;
    for (int c = 0; c < kSbasChannels; ++c) in->chan_sv[c] = ctx->meas->sv[c];
  }
  // The room argument keeps the list within direct_sv, whatever count the plan holds.
  in->n_direct = static_cast<uint8_t>(Direct_List(ctx->search_plan, in->direct_sv, kSbasChannels));
  if (ctx->fix != nullptr) Sbas_Fill_Fix_View(*ctx->fix, &in->fix);

  uint8_t eph_state[kSbasNumSv] = {};
  const CoreLinks* links = ctx->links;
  if (links != nullptr && links->eph_state != nullptr) {
    for (int v = 0; v < kSbasNumSv; ++v) eph_state[v] = static_cast<uint8_t>(links->eph_state(ctx, v + 1));
  }
  SvStateTable no_states{};
  SvAzElTable no_az_el{};
  // Without an az/el table each elevation is set to -99, since a zeroed table would place the
  // satellites on the horizon.
  for (int v = 0; v < kSbasNumSv; ++v) no_az_el.elev[v] = -99;
  Sbas_Fill_Sv_View(ctx->sv_states != nullptr ? *ctx->sv_states : no_states, eph_state,
                    ctx->az_el != nullptr ? *ctx->az_el : no_az_el, &in->sv);

  if (ctx->settings != nullptr) {
    in->option_byte = ctx->settings->option_byte;
    in->env.test_flag = static_cast<int32_t>(ctx->settings->sbas_test_flag);
  }
  in->env.gps_seconds = Gps_Seconds(ctx->rx_time);
  in->env.save_geo = Save_Geo;
  in->env.save_ctx = ctx;
}

void Sbas_Run_Epoch(EngineContext* ctx) {
  if (ctx->sbas == nullptr || ctx->sbas_iono == nullptr || ctx->sbas_msgs == nullptr || ctx->settings == nullptr) {
    return;
  }
  SbasEpochInput in;
  Sbas_Fill_Epoch_Input(ctx, &in);
  SbasMsgBatch batch;
  Sbas_Fill_Msg_Batch(*ctx->sbas_msgs, &batch);
  Sbas_Run_Epoch(ctx->sbas_iono, &Sbas().work, batch, in, ctx->sbas);
}

void Sbas_Run_Geo_Sel(EngineContext* ctx) {
  if (ctx->run_state == RunState::kRestartRequested || (Mode_Flags() & kModeFlagsNoSbas) != 0) return;
  SbasGeoSel* sel = ctx->sbas_geo_sel;
  if (sel == nullptr || ctx->fix == nullptr || ctx->settings == nullptr || ctx->chan_raw == nullptr ||
      ctx->timing == nullptr) {
    return;
  }
  DspLink* link = Dsp_Get_Link();
  const uint32_t report_tick = ctx->chan_raw->time;
  // The GEO status block is taken only by a step that runs for a new report.
  const uint8_t* geo_report = nullptr;
  // The event bit is cleared only when the block is taken. If the report tick has not changed, the
  // bit stays set and a later step with a new report still finds it.
  if (report_tick != sel->report_tick && (link->event_bits & kEvtCh48Sbas) != 0) {
    geo_report = link->raw.ch48;
    link->event_bits = static_cast<uint16_t>(link->event_bits & ~kEvtCh48Sbas);
  }
  SbasChanRawView raw;
  Sbas_Fill_Chan_Raw_View(*ctx->chan_raw, report_tick, geo_report, &raw);
  SbasFixView fix;
  Sbas_Fill_Fix_View(*ctx->fix, &fix);
  SbasGeoSettings set;
  Sbas_Fill_Geo_Settings(*ctx->settings, &set);
  uint8_t direct[32];
  const int n_direct = Direct_List(ctx->search_plan, direct, 32);
  const int msg_count = ctx->sbas_msgs != nullptr ? ctx->sbas_msgs->count : 0;
  const SbasGeoEnv env{ctx->sbas,
                       ctx->timing->tick,
                       ctx->rx_time != nullptr ? ctx->rx_time->tow : 0.0,
                       Gps_Seconds(ctx->rx_time),
                       Get_Nv_Geo,
                       ctx};
  const SbasGeoCmdSink sink{Send_Geo_Cmd, link};
  Sbas_Step_Geo_Sel(sel, fix, set, raw, n_direct, msg_count, env, sink, &ctx->sbas_geo_state);
}

// The state word lives in the context and not in the selection record, so it needs its own reset,
// which happens even when no record is bound.
void Sbas_Clear_Ctx_Geo_Sel(EngineContext* ctx) {
  if (ctx->sbas_geo_sel != nullptr) Sbas_Clear_Geo_Sel(ctx->sbas_geo_sel);
  ctx->sbas_geo_state = 0;
}

void Dgps_Take_Rtcm(EngineContext* ctx) {
  if (ctx->dgps == nullptr || ctx->settings == nullptr) return;
  Dgps_Take_Rtcm(ctx->settings->dgps_mode, ctx->dgps);
}

void Diff_Init_Context_Store(EngineContext* ctx) {
  if (ctx->settings == nullptr) return;
  // Mode 1 sets up the DGPS store and mode 2 the SBAS store; the store not in use keeps its
  // contents, and other modes change neither.
  if (ctx->settings->dgps_mode == 1 && ctx->dgps != nullptr) Dgps_Init_Store(ctx->dgps);
  if (ctx->settings->dgps_mode == 2 && ctx->sbas != nullptr) Sbas_Init_Store(ctx->sbas);
}
