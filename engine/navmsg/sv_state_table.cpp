/*
 * Picks an orbit source for each satellite, preferring an ephemeris and falling back to an
 * almanac, and fills the state table from it. The full rebuild empties the table, obtains the
 * current time, then for each satellite loads and decodes the source and computes a state slightly
 * ahead of now. The source kind travels between these steps in the shared SvCurrentTime, and
 * decode failures are written back to the store's flags so that a bad record is not tried again.
 */
#include "engine/navmsg/sv_state_table.h"

#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_eph_decode.h"

namespace {
constexpr int32_t kFirstEphOffset = 15;  // s
constexpr int32_t kFirstAlmOffset = 60;  // s
}  // namespace

void Sv_Load_Source(int32_t sv, SvCurrentTime* src, const uint8_t* sv_disable, SvSourceView* store, SvEphemeris* eph) {
  src->source_kind = kSvSourceNone;
  if (sv < 0 || sv >= kNumSv) return;
  // An extended or broadcast ephemeris counts as a source, as does an almanac in state 1, but the
  // satellite must also be enabled and marked usable.
  if ((store->eph_state[sv] == 0 && store->alm_state[sv] != 1) || sv_disable[sv] || store->usable[sv] != 1) return;
  const uint8_t number = static_cast<uint8_t>(sv + 1);
  if (store->eph_state[sv] != 0) {
    const RawEphRecord rec = store->eph[sv];
    store->eph_valid[sv] = 0;
    store->alm_valid[sv] = 0;
    src->source_kind = kSvSourceEphemeris;
    eph->sv = number;
    if (!Nav_Decode_Eph_Words(src->week, src->tow, &rec, eph)) {
      // Resetting the kind lets the almanac branch below run in the same call, so a bad ephemeris
      // can still yield a state.
      src->source_kind = kSvSourceNone;
      store->eph_state[sv] = 0;
      store->eph_drop_req[sv] = 1;
    }
    eph->sv = number;
  }
  if (src->source_kind == kSvSourceNone && store->alm_state[sv] != 0) {
    const RawAlmRecord rec = store->alm[sv];
    store->alm_valid[sv] = 0;
    src->source_kind = kSvSourceAlmanac;
    SvAlmanac alm{};
    const int32_t ok = Nav_Decode_Alm_Words(&rec, &alm);
    // An almanac whose clock terms are both exactly zero is treated like one that failed to
    // decode, and is dropped.
    if (ok && !(alm.af0 == 0.0f && alm.af1 == 0.0f)) {
      alm.sv = number;
      Sv_Alm_To_Eph(&alm, eph);
      eph->sv = number;
    } else {
      src->source_kind = kSvSourceNone;
      store->alm_state[sv] = 0;
      store->alm_drop_req[sv] = 1;
    }
  }
}

void Sv_Calc_State_At_Offset(int32_t sv, int32_t eoff, int32_t aoff, SvState* out, SvCurrentTime* src,
                             SvRefreshState* vis, const uint8_t* sv_disable, SvSourceView* store) {
  if (sv < 0 || sv >= kNumSv) return;
  // Cleared first so that a satellite without a source leaves an empty state and not an old one.
  out->source_kind = kSvSourceNone;
  vis->age[sv] = 0;
  SvEphemeris eph{};
  Sv_Load_Source(sv, src, sv_disable, store, &eph);
  const int32_t kind = src->source_kind;
  if (kind == kSvSourceNone) return;
  const int32_t off = kind == kSvSourceEphemeris ? eoff : aoff;
  vis->age[sv] = static_cast<int16_t>(-off);
  int32_t t = src->tow + off;
  int32_t week = src->week;
  // With tow 604795 and an offset of 15 the target is second 10 of the next week.
  if (t > kSecondsPerWeek) {
    t -= kSecondsPerWeek;
    ++week;
  }
  const int32_t ext = store->eph_state[sv] == 2 ? 1 : 0;
  Sv_Calc_State(kind, ext, week, t, &eph, out);
  // Runs for broadcast ephemerides. A change kind of 2 suppresses the extension check but not the
  // aiding check, and a missing sv_change_kind counts as 0.
  if (kind == kSvSourceEphemeris && store->eph_state[sv] == 1) {
    const int32_t number = sv + 1;
    const int32_t change = store->sv_change_kind ? store->sv_change_kind(store->ctx, number) : 0;
    if (change != 2 && store->check_ext_eph)
      store->check_ext_eph(store->ctx, number, out->pos, out->clock_bias, week, t);
    if (store->check_aid_eph) store->check_aid_eph(store->ctx, number, &eph, out, week, t);
  }
}

void Sv_Build_State_Table(SvRefreshState* vis, SvCurrentTime* src, const TimeRxSample* rx, const TimeAidSample* aid,
                          uint32_t rx_tick, SvSourceView* store, const uint8_t* sv_disable, int32_t fix_readiness,
                          uint8_t* early_start, SvStateTable* table) {
  *vis = SvRefreshState{};
  // Done before the time is known, so that a return without time leaves a table with no sources.
  for (SvState& s : table->sv) {
    s.source_kind = kSvSourceNone;
    s.reserved = 0;
    s.update_seq = 0;
    s.continuity_var = kSvContinuityUnconfirmed;
  }
  int16_t week = 0;
  int32_t sow = 0;
  if (!Time_Get_Week_TOW(rx, aid, &week, &sow)) return;
  src->week = week;
  src->tow = sow;
  int32_t eoff = kFirstEphOffset;
  int32_t aoff = kFirstAlmOffset;
  for (int32_t sv = 0; sv < kNumSv; ++sv) {
    SvState s = table->sv[sv];
    Sv_Calc_State_At_Offset(sv, eoff, aoff, &s, src, vis, sv_disable, store);
    if (src->source_kind == kSvSourceNone) continue;
    vis->any_state = 1;
    if (src->source_kind == kSvSourceEphemeris) {
      // Successive satellites get different look-aheads, so their ages are spread out: 15, 14 and
      // so on to 0, then 15 again. Almanac offsets go 60, 57 down to 3, then restart at 59.
      eoff = eoff == 0 ? kFirstEphOffset : eoff - 1;
    } else {
      aoff -= 3;
      if (aoff < 1) aoff = 59;
      const uint32_t bit = 1u << sv;
      if (store->eph_state[sv] == 0 && !(*store->alm_check_mask & bit) && (store->alm[sv].words[2] & 0x1Fu) == 0)
        *store->alm_check_mask |= bit;
    }
    s.update_seq = 0;
    s.continuity_var = kSvContinuityUnconfirmed;
    table->sv[sv] = s;
  }
  // Without a single state the refresh time stays zero.
  if (vis->any_state) {
    vis->week = week;
    vis->tow = sow;
  }
  if (rx_tick < 2000 && fix_readiness == 1) *early_start = 1;
}
