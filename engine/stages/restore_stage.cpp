// Start-of-run restore on the engine's records: each entry takes its records from the
// context and the non-volatile image, the host clock and the configuration through the
// context's links.
#include <cmath>
#include <cstring>

#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/base/acq_plan.h"
#include "engine/navdata/ctl_restore.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/stages/restore_stage.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/start_restore.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_derive.h"

namespace {

constexpr double kRadToDeg = 180.0 / kGpsPi;
constexpr uint8_t kModeSbasFlag = 0x02;
constexpr uint16_t kScreenCode = 16;

// Gives the context only when it also holds a non-volatile image. The entries that call this
// return on null before they change any record, so a restore without an image leaves the caller's
// data as it was.
const EngineContext* Ready() {
  const EngineContext* ctx = Core_Get_Context();
  return ctx != nullptr && ctx->nv != nullptr ? ctx : nullptr;
}

// Receiver time in GPS seconds when it is valid, else 0.
int64_t RxSeconds(const RxTime* rx) {
  // A week up to 1024 counts as no time, like a null or invalid record. Otherwise the fraction of
  // the second is cut: week 2300 with tow 100000.7 gives 2300 * 604800 + 100000 = 1391140000.
  if (rx == nullptr || !rx->valid || rx->week <= 1024) return 0;
  return static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(rx->tow);
}

}  // namespace

void Time_Restore_From_Host(DspTiming* timing, NavDataStore* nav, RxTime* rx, DspChanRaw* raw) {
  const EngineContext* ctx = Ready();
  if (ctx == nullptr || nav == nullptr || rx == nullptr) return;
  HostClockReading clock{};
  const CoreLinks* l = ctx->links;
  // The reading stays marked unavailable unless the link answers exactly 1, so the restore can
  // tell a missing host clock from a time of zero.
  if (l != nullptr && l->host_utc != nullptr && l->host_utc(ctx, &clock.utc_seconds, &clock.millis) == 1) {
    clock.available = 1;
  }
  DspCfgWords* cfg = Dsp_Get_Cfg_Words();
  TimeRestoreOut out{};
  Time_Restore_From_Host(ctx->nv, ctx->eph_slots, nav, rx, timing != nullptr ? timing->tick : 0, &clock,
                         cfg->screen_word, &out);
  // The new word is kept in the configuration record before it is sent, so the record and the
  // command carry the same value.
  cfg->screen_word = out.screening_word;
  Dsp_Send_Cmd(Dsp_Get_Link(), DspGroup::kConfig, {kScreenCode, cfg->screen_word});
  if (raw != nullptr) raw->time = out.chan_raw_time;
}

void Time_Restore_Clk_Drift(RxTime* rx, EngineSettings* settings) {
  const EngineContext* ctx = Ready();
  if (ctx == nullptr || rx == nullptr || settings == nullptr) return;
  const CoreLinks* l = ctx->links;
  const uint32_t ppb = l != nullptr && l->tcxo_ppb != nullptr ? l->tcxo_ppb(ctx) : 0;
  Time_Restore_Clk_Drift(ctx->nv, rx, settings, static_cast<int32_t>(ppb));
}

void Pos_Restore_Position(RxTime* rx, EngineSettings* settings, NavFix* fix) {
  const EngineContext* ctx = Ready();
  if (ctx == nullptr || rx == nullptr || settings == nullptr || fix == nullptr) return;
  // One copy of the drift serves both calls below, so the position restore and the fix work from
  // the same pair of values.
  const ClockDriftRestore drift{settings->clock_drift, settings->clock_drift_sigma};
  double lat = 0.0, lon = 0.0;
  Core_Get_Start_Position(&lat, &lon);
  PositionRestore pos{};
  // The start position is in radians and is converted here: pi / 4 is passed on as 45 degrees.
  Pos_Restore_Position(ctx->nv, rx, &drift, lat * kRadToDeg, lon * kRadToDeg, &pos);
  Pos_Put_Restored_Fix(&pos, &drift, fix);
}

void Acq_Reset_Chan_Plan(NavFix* fix, NavDataStore* nav, AcqSearchPlan* plan) {
  if (fix == nullptr || nav == nullptr || plan == nullptr) return;
  Acq_Reset_Start_Plan(fix, nav, plan);
}

void Ctl_Restore_State(RxTime* rx, DspCtlState* ctl, EngineSettings* settings) {
  const EngineContext* ctx = Ready();
  if (ctx == nullptr || ctl == nullptr || settings == nullptr) return;
  const uint8_t sbas = (Dsp_Get_Cfg_Words()->mode_flags & kModeSbasFlag) != 0 ? 1 : 0;
  // A null rx is allowed, which is why the guard above leaves it out: RxSeconds turns it into 0,
  // meaning no time.
  const int32_t level = Ctl_Restore_From_Store(ctx->nv, RxSeconds(rx), sbas, ctl, settings);
  if (level == 2) Dsp_Set_Chnl_Ctrl(Dsp_Get_Link(), &ctl->chnl_word, 2);
}

// The three arrays are cleared before the store is looked at, so a null store yields zeros
// throughout. The context serves only to find the current time; without it the states are still
// copied and the ages stay 0.
void Nav_Get_SV_States(const NavDataStore* nav, uint8_t eph_state[32], uint8_t eph_age[32], uint8_t alm_state[32]) {
  std::memset(eph_state, 0, 32);
  std::memset(eph_age, 0, 32);
  std::memset(alm_state, 0, 32);
  if (nav == nullptr) return;
  const EngineContext* ctx = Core_Get_Context();
  const int64_t now = ctx != nullptr ? Nav_Get_Now(ctx->rx_time) : 0;
  for (int i = 0; i < kNumSv; ++i) {
    eph_state[i] = nav->eph_state[i];
    alm_state[i] = nav->alm_state[i];
    if (nav->eph_state[i] != kEphStateExtended || now == 0) continue;
    // Whole hours are counted and then held to a byte: 7300 s gives 2, a reference time still
    // ahead gives 0, and 300 hours give 255 instead of wrapping to 44.
    const int64_t hours = (now - nav->eph[i].gps_seconds) / 3600;
    eph_age[i] = static_cast<uint8_t>(hours < 0 ? 0 : hours > 255 ? 255 : hours);
  }
}
