/*
 * Keeps the table of satellite states current while limiting the work done in one epoch.
 * Sv_Update_State_Table gets the time, then Sv_Check_Table_Age either asks for a full rebuild or
 * ages the entries. Without a rebuild, Sv_Select_Refresh names the satellites to recalculate, and
 * Sv_Pick_Oldest_State fills an otherwise idle epoch. The steps share the ages and time in
 * SvRefreshState, and selection relies on the elapsed time that the age check has just left in
 * SvCurrentTime. Extended ephemerides that stray too far from the almanac are given up on the way.
 * Acq_Find_Near_SVs only reads the table, to list satellites close to the strongest one.
 */
#include "engine/navdata/sv_state_refresh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/store/aid_store.h"
#include "engine/store/nv_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/timegeo/vec_math.h"

const uint8_t kSvNeighbours[32][8] = {
    {31, 14, 25, 20, 16, 11, 23, 3}, {4, 10, 12, 5, 24, 6, 29, 26},   {19, 16, 25, 22, 1, 21, 11, 23},
    {2, 17, 13, 8, 20, 10, 28, 23},  {12, 30, 9, 6, 2, 7, 24, 14},    {7, 24, 30, 21, 5, 12, 31, 2},
    {6, 24, 21, 30, 31, 16, 5, 18},  {27, 28, 29, 13, 10, 26, 17, 4}, {12, 5, 26, 18, 29, 30, 24, 14},
    {29, 2, 24, 26, 8, 6, 4, 21},    {20, 19, 28, 23, 17, 1, 27, 3},  {5, 30, 9, 2, 6, 24, 7, 14},
    {23, 27, 25, 4, 8, 20, 17, 11},  {1, 22, 31, 30, 18, 5, 9, 12},   {0, 0, 0, 0, 0, 0, 0, 0},
    {25, 3, 31, 7, 1, 23, 21, 19},   {28, 4, 11, 20, 8, 2, 13, 27},   {22, 21, 9, 26, 7, 14, 24, 30},
    {3, 11, 16, 27, 25, 22, 1, 23},  {23, 11, 1, 25, 13, 17, 4, 31},  {24, 18, 7, 6, 22, 16, 30, 26},
    {18, 14, 21, 3, 19, 31, 1, 9},   {13, 25, 20, 11, 27, 16, 1, 19}, {6, 7, 21, 10, 26, 29, 30, 5},
    {16, 31, 23, 1, 20, 3, 13, 19},  {29, 10, 9, 24, 18, 8, 21, 28},  {8, 13, 28, 23, 19, 11, 4, 10},
    {8, 17, 27, 11, 29, 4, 26, 19},  {26, 10, 24, 8, 9, 2, 28, 18},   {5, 12, 6, 7, 31, 24, 14, 9},
    {1, 25, 14, 16, 30, 7, 6, 22},   {0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

constexpr int32_t kEphOffset = 15;
constexpr int32_t kAlmOffset = 60;

// The context must be the SvSourceLinks given to Nav_Make_Source_View, which installs this
// callback only when slots is set; hence no null check here.
int32_t Link_Change_Kind(void* ctx, int32_t sv) {
  return Nav_Get_SV_Change_Kind(static_cast<SvSourceLinks*>(ctx)->slots, sv);
}

void Link_Check_Ext(void* ctx, int32_t sv, const double pos[3], double clock_bias, int32_t week, int32_t tow) {
  Nav_Check_Ext_Eph(static_cast<SvSourceLinks*>(ctx)->slots, sv, pos[0], pos[1], pos[2], clock_bias, week, tow);
}

// Installed whether or not there is aiding data, so it tests both pointers itself and does nothing
// when either is null.
void Link_Check_Aid(void* ctx, int32_t sv, const SvEphemeris* eph, const SvState* state, int32_t week, int32_t tow) {
  SvSourceLinks* l = static_cast<SvSourceLinks*>(ctx);
  if (l->aid && l->nv) Nav_Check_Aid_Eph(l->aid, l->nv, sv, eph, state, week, tow);
}

bool Usable_Source(const NavDataStore* nav, const uint8_t* sv_disable, int32_t i) {
  return nav->usable[i] == 1 && !sv_disable[i];
}

// Other fields keep their old values, so readers must test source_kind first. Sequence 2 makes the
// next Sv_Set_Continuity give 3.
void Set_No_Source(SvState* s) {
  s->source_kind = kSvSourceNone;
  s->update_seq = 2;
  s->continuity_var = kSvContinuityUnconfirmed;
}

// Extended ephemerides compared with the almanac once per new almanac.
void Check_Ext_Against_Alm(const SvCurrentTime* src, uint8_t rx_valid, NavDataStore* nav, SvSourceLinks* links,
                           SvStateTable* table) {
  if (!rx_valid) return;
  for (int32_t i = 0; i < kNumSv; ++i) {
    const uint32_t bit = 1u << i;
    if (nav->eph_state[i] != kEphStateExtended || nav->alm_valid[i] != 1 || (nav->alm_check_mask & bit)) continue;
    // Set before decoding, so an almanac that fails to decode is not tried again while the bit
    // stays set.
    nav->alm_check_mask |= bit;
    SvEphemeris eph{}, alm_eph{};
    Nav_Decode_Eph_Words(src->week, src->tow, &nav->eph[i], &eph);
    eph.sv = static_cast<uint8_t>(i + 1);
    SvAlmanac alm{};
    if (!Nav_Decode_Alm_Words(&nav->alm[i], &alm)) continue;
    alm.sv = static_cast<uint8_t>(i + 1);
    Sv_Alm_To_Eph(&alm, &alm_eph);
    SvState se{}, sa{};
    Sv_Calc_State(kSvSourceEphemeris, 1, src->week, src->tow, &eph, &se);
    Sv_Calc_State(kSvSourceAlmanac, 0, src->week, src->tow, &alm_eph, &sa);
    // A difference of exactly 5000 still keeps the ephemeris. Beyond it the almanac state takes
    // over the table entry and carries on its sequence number.
    if (Math_Distance3(se.pos, sa.pos) <= 5000.0) continue;
    sa.update_seq = table->sv[i].update_seq;
    sa.continuity_var = kSvContinuityUnconfirmed;
    table->sv[i] = sa;
    nav->eph_drop_req[i] = 1;
    // Widened before multiplying, because a 32-bit product would overflow from week 3551. Week
    // 1590 with toa 405504 gives 962037504.
    const int64_t ref = static_cast<int64_t>(src->week) * kSecondsPerWeek + alm.toa;
    if (links->nv && ref > kGpsSecondsNoTime && ref < kGpsSecondsMaxValid)
      Nv_Set_Long_Eph_Time(links->nv, i + 1, static_cast<uint32_t>(ref));
    if (links->slots) Nav_Set_Slot_Kind(links->slots, i + 1, kSlotKindOrbit);
  }
}

}  // namespace

void Nav_Make_Source_View(NavDataStore* nav, SvSourceLinks* links, SvSourceView* view) {
  view->usable = nav->usable;
  view->eph_valid = nav->eph_valid;
  view->alm_valid = nav->alm_valid;
  view->eph_drop_req = nav->eph_drop_req;
  view->alm_drop_req = nav->alm_drop_req;
  view->eph_state = nav->eph_state;
  view->alm_state = nav->alm_state;
  view->eph = nav->eph;
  view->alm = nav->alm;
  // The view's mask is the store's cross_check_mask, not its alm_check_mask, which serves
  // Check_Ext_Against_Alm alone in this file.
  view->alm_check_mask = &nav->cross_check_mask;
  view->ctx = links;
  view->sv_change_kind = links->slots ? Link_Change_Kind : nullptr;
  view->check_ext_eph = links->slots ? Link_Check_Ext : nullptr;
  view->check_aid_eph = Link_Check_Aid;
}

void Sv_Update_State_Table(SvRefreshState* vis, SvCurrentTime* src, const SvRefreshIn* in, NavDataStore* nav,
                           SvSourceLinks* links, SvStateTable* table) {
  int16_t week = 0;
  int32_t sow = 0;
  // Without a time the ages cannot be judged, so the table stays as it is.
  if (!Time_Get_Week_TOW(in->rx, in->aid, &week, &sow)) return;
  src->week = week;
  src->tow = sow;
  SvSourceView view{};
  Nav_Make_Source_View(nav, links, &view);
  if (Sv_Check_Table_Age(src, vis, table, in->sv_disable, nav)) {
    Sv_Build_State_Table(vis, src, in->rx, in->aid, in->rx_tick, &view, in->sv_disable, in->fix_readiness,
                         in->early_start, table);
    return;
  }
  uint8_t sel[32] = {};
  int32_t n =
      Sv_Select_Refresh(src, vis, table, nav, links->slots, in->elevation, in->sv_disable, in->early_start, sel);
  // Nothing was due, so the spare epoch refreshes one satellite early. This spreads the work
  // before several reach their limits together.
  if (n == 0) {
    const int32_t sv = Sv_Pick_Oldest_State(vis->age, in->elevation, in->az_el_count, table);
    if (sv >= 1 && sv <= kNumSv) {
      sel[sv - 1] = 1;
      n = 1;
    }
  }
  // Runs before the loop, so that an entry replaced by the almanac state is what the loop copies
  // as the old state.
  Check_Ext_Against_Alm(src, in->rx_valid, nav, links, table);
  int32_t done = 0;
  for (int32_t i = 0; i < kNumSv && done < n; ++i) {
    if (!sel[i]) continue;
    ++done;
    const uint32_t bit = 1u << i;
    const bool check = (nav->cross_check_mask & bit) && nav->eph_state[i] == kEphStateExtended;
    // Copied before the calculation because fresh is overwritten, while the comparison below needs
    // the old state brought to the new time.
    SvState kept = table->sv[i];
    SvState fresh = table->sv[i];
    Sv_Calc_State_At_Offset(i, kEphOffset, kAlmOffset, &fresh, src, vis, in->sv_disable, &view);
    if (check) {
      kept.source_kind = kSvSourceAlmanac;
      SvStateAtTime at{};
      if (Sv_Propagate_State(600, fresh.ref_week, fresh.ref_tow, 0.0, &kept, &at)) {
        // The byte counts steps of 4096 s, so 90 means 368640 s into the week. The almanac can
        // overrule the ephemeris only if this reference lies within 259200 s, three days, of the
        // new state.
        const int64_t alm_ref =
            static_cast<int64_t>(nav->alm[i].week) * kSecondsPerWeek + Nav_Get_Alm_Byte14(&nav->alm[i]) * 4096;
        const int64_t t = static_cast<int64_t>(fresh.ref_week) * kSecondsPerWeek + fresh.ref_tow;
        if (Math_Distance3(fresh.pos, at.pos) > 5000.0 && std::llabs(alm_ref - t) <= 259200) nav->eph_state[i] = 0;
        // Reached only when the propagation worked; after a failure the bit stays set and the
        // check is repeated at a later refresh.
        nav->cross_check_mask &= ~bit;
      }
    }
    if (src->source_kind != kSvSourceNone) {
      // Must come before the table entry is overwritten, since it reads the previous state from
      // there.
      Sv_Set_Continuity(i, &fresh, vis, src, table);
      vis->any_state = 1;
    } else {
      Set_No_Source(&fresh);
      vis->age[i] = 0;
    }
    table->sv[i] = fresh;
  }
  // Recounted over the whole table, because satellites outside the selection may still have a
  // state and the loop may have removed the last one.
  vis->any_state = 0;
  for (const SvState& s : table->sv)
    if (s.source_kind != kSvSourceNone) vis->any_state = 1;
}

// Returns 1 when the table must be rebuilt: no state yet, a step outside -10 to 100 s, a week that
// is neither the same nor the next, or an entry older than 450 s. The stored time moves forward
// only once the step is accepted.
int32_t Sv_Check_Table_Age(SvCurrentTime* src, SvRefreshState* vis, SvStateTable* table, const uint8_t* sv_disable,
                           const NavDataStore* nav) {
  src->elapsed = 0;
  if (!vis->any_state) return 1;
  int32_t elapsed = src->tow - vis->tow;
  if (src->week != vis->week) {
    if (src->week != vis->week + 1) return 1;
    // Across the week's end, 604790 followed by 5 gives -604785 + 604800 = 15 s.
    elapsed += kSecondsPerWeek;
  }
  if (elapsed > 100 || elapsed < -10) return 1;
  src->elapsed = elapsed;
  vis->week = src->week;
  vis->tow = src->tow;
  for (int32_t i = 0; i < kNumSv; ++i) {
    SvState* s = &table->sv[i];
    if (s->source_kind == kSvSourceNone) continue;
    // Either an ephemeris or an almanac keeps the entry alive, but a disabled or unusable
    // satellite loses it at once.
    const bool lost = (nav->eph_state[i] == 0 && nav->alm_state[i] != 1) || sv_disable[i] || nav->usable[i] != 1;
    if (lost) {
      Set_No_Source(s);
      vis->age[i] = 0;
      continue;
    }
    const int32_t age = vis->age[i] + elapsed;
    vis->age[i] = static_cast<int16_t>(age > 32767 ? 32767 : age);
    // Later entries have not been aged at this point, so the caller must rebuild on 1 rather than
    // go on with the table.
    if (age > 450) return 1;
  }
  return 0;
}

// Gives each due satellite a reason from 1, kept longest, to 4, dropped first, and trims the set
// to the limit. The result equals the number of flags set in selection, which the caller uses to
// end its loop.
int32_t Sv_Select_Refresh(const SvCurrentTime* src, const SvRefreshState* vis, const SvStateTable* table,
                          NavDataStore* nav, EphSlotStore* slots, const int8_t* elevation, const uint8_t* sv_disable,
                          uint8_t* early_start, uint8_t selection[32]) {
  int32_t limit = 32, th_eph = 5, th_other = 60;
  // With epochs close together the work is spread: few satellites and long age limits. After a gap
  // of more than 4 s up to 32 may be refreshed, at much lower ages.
  if (src->elapsed <= 4) {
    limit = nav->ext_aid_count < 4 ? 4 : nav->ext_aid_count;
    nav->ext_aid_count = 0;
    th_eph = 25;
    th_other = 150;
  }
  uint8_t reason[32] = {};
  int32_t count = 0, new_eph = 0;
  for (int32_t i = 0; i < kNumSv; ++i) {
    const SvState& s = table->sv[i];
    // Without an elevation table the value is unknown, so an unmarked ephemeris state waits for
    // the longer th_other limit.
    const int32_t elev = elevation ? elevation[i] : -99;
    if (s.source_kind == kSvSourceEphemeris && elev >= -2 && elev != -99 && vis->age[i] > th_eph) {
      reason[i] = 1;
    } else if (slots && Nav_Is_SV_Marked(slots, i + 1)) {
      reason[i] = 1;
    } else if (s.source_kind != kSvSourceNone && vis->age[i] > th_other) {
      reason[i] = 2;
    } else if (s.source_kind != kSvSourceEphemeris && nav->eph_state[i] != 0 && Usable_Source(nav, sv_disable, i)) {
      reason[i] = 3;
      ++new_eph;
    } else if (s.source_kind == kSvSourceNone && nav->alm_state[i] == 1 && Usable_Source(nav, sv_disable, i)) {
      reason[i] = 4;
    }
    if (reason[i]) ++count;
  }
  // A flag of 1 lifts the limit once and becomes 2. From then on it is lifted only when too many
  // satellites are due and one of them has a new ephemeris.
  if (*early_start == 1 || (count > limit && new_eph > 0 && *early_start > 1)) {
    if (*early_start == 1) *early_start = 2;
    limit = 32;
  }
  if (*early_start > 2) *early_start = 0;
  // Drops reason 4 first and, within a reason, the lowest satellite numbers. With limit 4 and
  // reasons 1, 1, 2, 3, 4, 4, both fours go and the rest stay.
  for (int32_t r = 4; r >= 1 && count > limit; --r)
    for (int32_t i = 0; i < kNumSv && count > limit; ++i)
      if (reason[i] == r) {
        reason[i] = 0;
        --count;
      }
  for (int32_t i = 0; i < kNumSv; ++i) {
    selection[i] = reason[i] ? 1 : 0;
    // A marked satellite that was trimmed keeps its mark and so competes again in the next epoch.
    if (reason[i] && slots) Nav_Clear_SV_Mark(slots, i + 1);
  }
  return count;
}

// Prefers an ephemeris state with an age magnitude above 20 s, then another state above 90 s, and
// last an ephemeris state older than 5 s. With ephemeris ages 12 and 18 and an almanac age of 70,
// the one at 18 is picked. Returns 0 when nothing qualifies; equal ages go to the lower number.
int32_t Sv_Pick_Oldest_State(const int16_t ages[32], const int8_t* elevation, uint8_t az_el_count,
                             const SvStateTable* table) {
  int32_t best_e = 20, best_pos = 5, best_a = 90;
  int32_t cand5 = 0, cand6 = 0, cand8 = 0;
  for (int32_t i = 0; i < kNumSv; ++i) {
    const SvState& s = table->sv[i];
    if (s.source_kind == kSvSourceNone) continue;
    if (az_el_count && elevation) {
      const int32_t e = elevation[i];
      if (!(e > -3 || e == -99)) continue;
    }
    const int32_t age = ages[i];
    const int32_t mag = std::abs(age);
    if (s.source_kind == kSvSourceEphemeris) {
      if (mag > best_e) {
        best_e = mag;
        cand5 = i + 1;
      } else if (!cand5 && age > best_pos) {
        best_pos = age;
        cand8 = i + 1;
      }
    } else if (!cand5 && mag > best_a) {
      best_a = mag;
      cand6 = i + 1;
    }
  }
  if (cand5) return cand5;
  if (cand6) return cand6;
  // This second pass ignores elevation, so satellites known to be below the horizon are refreshed
  // too once past 90 s.
  int32_t best = 90, pick = 0;
  for (int32_t i = 0; i < kNumSv; ++i) {
    if (table->sv[i].source_kind == kSvSourceNone) continue;
    const int32_t mag = std::abs(static_cast<int32_t>(ages[i]));
    if (mag > best) {
      best = mag;
      pick = i + 1;
    }
  }
  return pick ? pick : cand8;
}

void Sv_Set_Continuity(int32_t sv_index, SvState* state, const SvRefreshState* vis, const SvCurrentTime* src,
                       const SvStateTable* table) {
  (void)vis;
  const SvState& old = table->sv[sv_index];
  // Wraps from 255 to 5, so the low values, among them the 2 of Set_No_Source, do not come back by
  // counting.
  state->update_seq = old.update_seq == 255 ? 5 : static_cast<uint8_t>(old.update_seq + 1);
  // Week 1591 at 100 s against a reference of week 1590 at 604700 s gives 604800 + 100 - 604700 =
  // 200 s, inside the window for continuity.
  const int64_t diff = static_cast<int64_t>(src->week - old.ref_week) * kSecondsPerWeek + src->tow - old.ref_tow;
  const bool both_eph = state->source_kind == kSvSourceEphemeris && old.source_kind == kSvSourceEphemeris;
  state->continuity_var = (both_eph && diff >= -449 && diff <= 450) ? 0.0f : kSvContinuityUnconfirmed;
}

int32_t Acq_Find_Near_SVs(uint8_t rx_valid, int32_t time_class, const SvStateTable* table, const ChanMeasSet* meas,
                          uint8_t list[16], int32_t* count) {
  *count = 0;
  int32_t states = 0;
  for (const SvState& s : table->sv)
    if (s.source_kind != kSvSourceNone) ++states;
  int32_t best_chan = -1, best_level = -1;
  for (int32_t c = 0; c < kNumChannels; ++c) {
    if (meas->lock_byte[c] <= 63) continue;
    if (meas->level[c] > best_level) {
      best_level = meas->level[c];
      best_chan = c;
    }
  }
  // The level test also covers the case of no locked channel: best_level is then -1, so best_chan
  // is never used as an index while negative.
  if (states < 27 || best_level < 35 || !rx_valid || time_class < 3) return 0;
  const int32_t best_sv = meas->sv[best_chan];
  if (best_sv < 1 || best_sv > kNumSv) return 1;
  const SvState& b = table->sv[best_sv - 1];
  if (b.source_kind == kSvSourceNone || !Nav_Is_Health_OK(b.health)) return 1;
  double dist[16];
  for (int32_t i = 0; i < kNumSv; ++i) {
    const SvState& s = table->sv[i];
    if (i == best_sv - 1 || s.source_kind == kSvSourceNone || !Nav_Is_Health_OK(s.health)) continue;
    // Squared distances give the same order as true ones, so no square root is needed.
    const double d = (s.pos[0] - b.pos[0]) * (s.pos[0] - b.pos[0]) + (s.pos[1] - b.pos[1]) * (s.pos[1] - b.pos[1]) +
                     (s.pos[2] - b.pos[2]) * (s.pos[2] - b.pos[2]);
    int32_t k = *count;
    // In a full list the new satellite must beat the farthest one, whose place it takes before
    // moving forward to its sorted position.
    if (k == 16) {
      if (d >= dist[15]) continue;
      k = 15;
    } else {
      ++*count;
    }
    while (k > 0 && dist[k - 1] > d) {
      dist[k] = dist[k - 1];
      list[k] = list[k - 1];
      --k;
    }
    dist[k] = d;
    list[k] = static_cast<uint8_t>(i + 1);
  }
  return 1;
}
