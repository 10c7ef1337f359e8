/*
 * Gives other parts of the engine access to the navigation data through a table of functions, so
 * that callers need only the context. Nav_Fill_Core_Links enters the functions; each then looks up
 * its source in the context at the time of the call. A source that is absent gives a fixed
 * fallback or leaves things unchanged. SV numbers are 1-based here and the arrays behind them
 * 0-based.
 */
#include "engine/navdata/nav_core_links.h"

#include <cmath>

#include "engine/store/nv_records.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/base/engine_constants.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navdata/nav_data_store.h"

namespace {

// Covers the store pointer as well as the range, so callers may index ctx->nav directly after it.
bool Sv_Ok(const EngineContext* ctx, int sv) { return ctx->nav && sv >= 1 && sv <= kNumSv; }

// The fallback 0 equals kEphStateNone: an absent store or a number out of range reads as no
// ephemeris.
int Eph_State(const EngineContext* ctx, int sv) { return Sv_Ok(ctx, sv) ? ctx->nav->eph_state[sv - 1] : 0; }
int Alm_State(const EngineContext* ctx, int sv) { return Sv_Ok(ctx, sv) ? ctx->nav->alm_state[sv - 1] : 0; }
int Sv_Usable(const EngineContext* ctx, int sv) { return Sv_Ok(ctx, sv) ? ctx->nav->usable[sv - 1] : 0; }
int Eph_Drop_Req(const EngineContext* ctx, int sv) { return Sv_Ok(ctx, sv) ? ctx->nav->eph_drop_req[sv - 1] : 0; }
int Iono_Valid(const EngineContext* ctx) { return ctx->nav != nullptr ? ctx->nav->iono_valid : 0; }
int Get_Iono(const EngineContext* ctx, IonoParams* out) {
  if (ctx->nav == nullptr || ctx->nav->iono_valid == 0) return 0;
  *out = ctx->nav->iono;
  return 1;
}

// Broadcast sets only; Get_Stored_Eph also hands out extended ones. On a return of 0 neither
// writes to out. Eph_State has already checked the store and the SV number.
int Get_Eph_Words(const EngineContext* ctx, int sv, RawEphRecord* out) {
  if (Eph_State(ctx, sv) != kEphStateBroadcast) return 0;
  *out = ctx->nav->eph[sv - 1];
  return 1;
}

int Get_Stored_Eph(const EngineContext* ctx, int sv, RawEphRecord* out) {
  if (Eph_State(ctx, sv) == kEphStateNone) return 0;
  *out = ctx->nav->eph[sv - 1];
  return 1;
}

int Elevation(const EngineContext* ctx, int sv) {
  if (!ctx->az_el || sv < 1 || sv > kNumSv) return -99;
  return ctx->az_el->elev[sv - 1];
}

// Unknown and out-of-range azimuths read as 0, the same as true north, so the elevation of -99 is
// what tells that nothing is known.
int Azimuth(const EngineContext* ctx, int sv) {
  if (!ctx->az_el || sv < 1 || sv > kNumSv) return 0;
  const int a = ctx->az_el->azim[sv - 1];
  return a < 0 || a > 359 ? 0 : a;
}

// The acquisition plan's direct and candidate lists (each ends at 0xFF).
void Search_Lists(const EngineContext* ctx, uint8_t direct[32], int* n_direct, uint8_t cand[32], int* n_cand) {
  *n_direct = *n_cand = 0;
  const AcqSearchPlan* plan = ctx->search_plan;
  if (plan == nullptr) return;
  // The bound of 32 also ends a full list, which has no room for the 0xFF mark.
  for (int i = 0; i < 32 && plan->direct[i] != 0xFF; ++i) direct[(*n_direct)++] = plan->direct[i];
  for (int i = 0; i < 32 && plan->candidate[i] != 0xFF; ++i) cand[(*n_cand)++] = plan->candidate[i];
}

// The order is fresh, aid exclusion, commit exclusion, the same as in Set_SV_Masks and
// Nav_Save_SV_Masks; all have to agree, since the masks travel as a plain array.
void Get_SV_Masks(const EngineContext* ctx, uint32_t masks[3]) {
  const NavDataStore* nav = ctx->nav;
  masks[0] = nav ? nav->fresh_eph_mask : 0;
  masks[1] = nav ? nav->aid_exclude_mask : 0;
  masks[2] = nav ? nav->commit_exclude_mask : 0;
}

void Set_SV_Masks(EngineContext* ctx, const uint32_t masks[3]) {
  // Without a store nothing is written to nv either.
  if (!ctx->nav) return;
  ctx->nav->fresh_eph_mask = masks[0];
  ctx->nav->aid_exclude_mask = masks[1];
  ctx->nav->commit_exclude_mask = masks[2];
  if (ctx->nv) Nv_Set_SV_Masks(ctx->nv, masks);
}

void Apply_SV_Disable(EngineContext* ctx, const uint8_t disable[32], uint8_t usable_out[32]) {
  for (int i = 0; i < kNumSv; ++i) {
    // Disabling only clears the flag. A zero in disable does not set it again, and later health
    // data can.
    if (ctx->nav && disable[i]) ctx->nav->usable[i] = 0;
    usable_out[i] = ctx->nav ? ctx->nav->usable[i] : 1;
  }
}

void Mark_Ext_Eph(EngineContext* ctx, int sv, int fit_class) {
  if (!Sv_Ok(ctx, sv)) return;
  ctx->nav->fit_class[sv - 1] = static_cast<uint8_t>(fit_class);
  ctx->nav->ext_injected_mask |= 1u << (sv - 1);
}

// A stored ephemeris whose week field is 0 takes the receiver's week.
void Complete_Eph_Week(EngineContext* ctx, int sv, int full_week) {
  if (Eph_State(ctx, sv) == kEphStateNone || !ctx->rx_time || !ctx->rx_time->valid) return;
  RawEphRecord* rec = &ctx->nav->eph[sv - 1];
  uint32_t& w3 = rec->eph.words[0];
  // A week field that is already filled is left alone, and its stamp with it.
  if (((w3 >> 14) & 0x3FFu) != 0) return;
  const int64_t toc = static_cast<int64_t>(rec->eph.words[5] & 0xFFFFu) * 16;
  int64_t week = full_week;
  // Picks the week that brings toc nearest to the receiver's time. With full_week 2300, tow 604000
  // and toc 0, d is -604000 and the week becomes 2301: the field gets 253 and the stamp
  // 1391644800.
  const double d = static_cast<double>(toc) - ctx->rx_time->tow;
  if (d > 302400) --week;
  if (d < -302400) ++week;
  // The OR is enough because the field was just found to be 0.
  w3 |= (static_cast<uint32_t>(week) & 0x3FFu) << 14;
  rec->gps_seconds = static_cast<int32_t>(toc + week * kSecondsPerWeek);
}

int Get_UTC(const EngineContext* ctx, UtcParams* out) {
  if (!ctx->nav || !ctx->nav->utc_valid) return 0;
  *out = ctx->nav->utc;
  return 1;
}

// Returns 0 on success and -1 on failure, unlike the getters above, which return 1 on success. The
// fraction of the second is cut off, and the time class is not looked at, as it is in Nav_Get_Now.
int Current_Week_TOW(const EngineContext* ctx, int* week, uint32_t* sow) {
  const RxTime* rx = ctx->rx_time;
  if (!rx || !rx->valid || !std::isfinite(rx->tow) || rx->tow < 0 || rx->tow >= kWeekSeconds) return -1;
  *week = rx->week;
  *sow = static_cast<uint32_t>(rx->tow);
  return 0;
}

// The acquisition state holds an assistance record once its aided time of week is set.
int AcqAssistPresent(const EngineContext* ctx) { return ctx->acq != nullptr && ctx->acq->aided_tow >= 0.0 ? 1 : 0; }

// The clock drift restored into the control state at the start of the run.
int RestoredDrift(const EngineContext* ctx, double* drift, uint32_t* stamp) {
  if (ctx->ctl == nullptr) return 0;
  *drift = ctx->ctl->drift;
  *stamp = ctx->ctl->drift_stamp;
  return 1;
}

// Without nv the record stays as the caller passed it.
void AdjustEphClock(EngineContext* ctx, int sv, RawEphRecord* rec) {
  if (ctx->nv != nullptr) Nav_Adjust_Eph_Clock(ctx->nv, sv, rec);
}

int EphAgeCheck(const EngineContext* ctx, int sv, int64_t full_toc) {
  return ctx->nv != nullptr && ctx->nav != nullptr ? Nav_Check_Eph_Age(ctx->nv, ctx->nav, sv, full_toc) : 0;
}

}  // namespace

// Entries of the table that are not assigned here keep the values they had.
void Nav_Fill_Core_Links(CoreLinks* links) {
  links->eph_state = Eph_State;
  links->alm_state = Alm_State;
  links->sv_usable = Sv_Usable;
  links->eph_drop_req = Eph_Drop_Req;
  links->iono_valid = Iono_Valid;
  links->get_iono = Get_Iono;
  links->get_eph_words = Get_Eph_Words;
  links->get_stored_eph = Get_Stored_Eph;
  links->elevation = Elevation;
  links->azimuth = Azimuth;
  links->search_lists = Search_Lists;
  links->get_sv_masks = Get_SV_Masks;
  links->set_sv_masks = Set_SV_Masks;
  links->apply_sv_disable = Apply_SV_Disable;
  links->mark_ext_eph = Mark_Ext_Eph;
  links->complete_eph_week = Complete_Eph_Week;
  links->get_utc = Get_UTC;
  links->current_week_tow = Current_Week_TOW;
  links->acq_assist_present = AcqAssistPresent;
  links->restored_drift = RestoredDrift;
  links->adjust_eph_clock = AdjustEphClock;
  links->eph_age_check = EphAgeCheck;
}
