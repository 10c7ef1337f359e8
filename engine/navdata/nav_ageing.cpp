/*
 * Removes navigation data that has aged out and fills the gaps from assistance or from stored
 * extended ephemerides. The steps share the per-SV states and the gps_seconds stamps: a state says
 * whether a record may be used, a stamp decides whether an offered one is newer. Ageing only
 * raises drop requests, which Nav_Drop_Requested then carries out and clears. Ageing has to run
 * before the intake, because a broadcast ephemeris still marked as held keeps an extended one out.
 * The page-cycle tracking at the end is independent of the rest.
 */
#include "engine/navdata/nav_ageing.h"

#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/store/aid_store.h"
#include "engine/store/nv_records.h"
#include "engine/navdata/eph_aid.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navmsg/nav_alm_decode.h"

namespace {

constexpr int64_t kEphMaxAge = 86400;
constexpr int64_t kAlmMaxAge = 7862400;    // 13 weeks
constexpr int64_t kParamMaxAge = 2419200;  // 4 weeks
// A stamp up to 15 s ahead of now is still accepted.
constexpr int64_t kFutureSlack = 15;
// Half the fit interval of a broadcast set without and with its fit flag.
constexpr int64_t kHalfFit = 7200;
constexpr int64_t kHalfFitExtended = 10800;

uint32_t Bit(int32_t sv) { return 1u << (sv - 1); }

int32_t Elevation(const NavStageEnv* env, int32_t i) { return env->elevation ? env->elevation[i] : -99; }
// Elevation at least 0 or not computed.
bool Visible_Or_Unknown(int32_t elev) { return elev >= 0 || elev <= -91; }

// While this flag is set, the message stage takes subframes with flagged words only from SVs above
// 15 degrees or of unknown elevation.
void Set_Cautious(const NavStageEnv* env) {
  if (env->engine_flags) *env->engine_flags |= kEngineFlagCautious;
}

// 1: too old, 2: in the future, 0: keep.
int32_t Check_Age(int32_t* stamp, int64_t now, int64_t fallback, int64_t max_age) {
  // An unstamped record is stamped in place, so its age counts from the fallback time on later
  // calls. If the fallback is 0 too, the stamp stays 0 and the record is kept.
  if (*stamp == 0) *stamp = static_cast<int32_t>(fallback);
  const int64_t t = *stamp;
  if (t > now + kFutureSlack) return 2;
  if (t > 0 && t < now - max_age) return 1;
  return 0;
}

bool Harmonics_Zero(const RawEphRecord* rec) {
  // The set holds words 3-10 of subframes 1-3, eight per subframe, so subframe 2 word 6 is at 8 +
  // (6 - 3). The masks and shifts leave out the neighbouring fields that share these words.
  const uint32_t* w = rec->eph.words;
  return (w[8 + 0] & 0xFFFFu) == 0 &&  // Crs: subframe 2 word 3
         (w[8 + 3] >> 8) == 0 &&       // Cuc: subframe 2 word 6
         (w[8 + 5] >> 8) == 0 &&       // Cus: subframe 2 word 8
         (w[16 + 0] >> 8) == 0 &&      // Cic: subframe 3 word 3
         (w[16 + 2] >> 8) == 0 &&      // Cis: subframe 3 word 5
         (w[16 + 4] >> 8) == 0;        // Crc: subframe 3 word 7
}

}  // namespace

void Nav_Drop_Requested(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav) {
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    if (nav->eph_drop_req[i]) {
      Nav_Reset_IOD(st, sv);
      nav->eph_drop_req[i] = 0;
      nav->eph_valid[i] = 0;
      nav->eph_state[i] = kEphStateNone;
      // The stamp goes to 0 with the rest. The intake steps compare stamps even when the state is
      // none, so an old stamp left here could refuse a replacement. The zeroed record then
      // overwrites the one in nv.
      std::memset(&nav->eph[i], 0, sizeof nav->eph[i]);
      if (env->nv) Nv_Put_Eph(env->nv, sv, 1, &nav->eph[i]);
    }
    if (nav->alm_drop_req[i]) {
      // Without this the page check would still compare new almanac pages with the toa of the
      // dropped almanac.
      st->last_toa[i] = kToaNone;
      nav->alm_drop_req[i] = 0;
      nav->alm_valid[i] = 0;
      nav->alm_state[i] = 0;
      std::memset(&nav->alm[i], 0, sizeof nav->alm[i]);
      if (env->nv) Nv_Put_Alm(env->nv, sv, 1, &nav->alm[i]);
    }
  }
}

void Nav_Drop_Past_Fit(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  if (now <= 0) return;
  bool drop = false;
  const int64_t sow = now % kSecondsPerWeek;
  for (int32_t i = 0; i < kNumSv; ++i) {
    if (nav->eph_state[i] != kEphStateBroadcast) continue;
    const uint32_t* w = nav->eph[i].eph.words;
    const int64_t toc = static_cast<int64_t>(w[5] & 0xFFFFu) * 16;  // subframe 1 word 8
    const bool fit_flag = ((w[8 + 7] >> 7) & 1u) != 0;              // subframe 2 word 10
    // The toc nearest now: across the week's turn it is in the other week.
    int64_t d = toc - sow;
    if (d > kHalfWeek) d -= kSecondsPerWeek;
    if (d < -kHalfWeek) d += kSecondsPerWeek;
    if (-d > (fit_flag ? kHalfFitExtended : kHalfFit)) {
      nav->eph_drop_req[i] = 1;
      drop = true;
    }
  }
  if (drop) Nav_Drop_Requested(st, env, nav);
}

void Nav_Age_Data(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now, uint32_t tick_ms) {
  if (now <= 0) return;
  // With now at 1000000 and tick_ms at 5000 the fallback is 999995.
  int64_t fallback = now - tick_ms / 1000;
  if (fallback < 0) fallback = 0;
  bool drop = false;
  for (int32_t i = 0; i < kNumSv; ++i) {
    // Extended ephemerides are not aged here; Nav_Take_Ext_Eph judges them by their remaining
    // life.
    if (nav->eph_state[i] == kEphStateBroadcast) {
      const int32_t r = Check_Age(&nav->eph[i].gps_seconds, now, fallback, kEphMaxAge);
      if (r) {
        nav->eph_drop_req[i] = 1;
        drop = true;
        if (r == 2) Set_Cautious(env);
      }
    }
    if (nav->alm_state[i] == 1) {
      const int32_t r = Check_Age(&nav->alm[i].gps_seconds, now, fallback, kAlmMaxAge);
      if (r) {
        nav->alm_drop_req[i] = 1;
        drop = true;
        if (r == 2) Set_Cautious(env);
      }
    }
  }
  // Only the valid flag is cleared; the values and their stamp stay.
  if (nav->iono_valid && Check_Age(&nav->iono.gps_seconds, now, fallback, kParamMaxAge)) nav->iono_valid = 0;
  if (nav->utc_valid && Check_Age(&nav->utc.gps_seconds, now, fallback, kParamMaxAge)) nav->utc_valid = 0;
  if (drop) Nav_Drop_Requested(st, env, nav);
}

void Nav_Take_Aiding(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  // Ephemerides come first: Nav_Rule_A may drop an almanac there, and the almanac step then asks
  // for another without waiting for 1800 s to pass.
  Nav_Take_Eph_Aid(st, env, nav, now);
  Nav_Take_Alm_Aid(st, env, nav, now);
  Nav_Take_Iono_Aid(env, nav, now);
  Nav_Take_UTC_Aid(env, nav, now);
}

void Nav_Take_Eph_Aid(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  if (!env->aid) return;
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    if ((nav->aid_exclude_mask & Bit(sv)) || !Visible_Or_Unknown(Elevation(env, i))) continue;
    if (nav->eph_state[i] != kEphStateNone && now - nav->eph[i].gps_seconds <= 100) continue;
    RawEphRecord rec{};
    const int32_t r = Core_Get_Eph_Aid(env->aid, env->nv, nav, sv, now, &rec);
    // An equal stamp is accepted here, whereas the almanac, ionosphere and UTC steps need a
    // strictly newer one.
    if (r == 0 || rec.gps_seconds < nav->eph[i].gps_seconds) continue;
    const bool healthy = Nav_Is_Health_OK(Nav_Eph_Health5(&rec));
    int32_t usable = healthy ? 1 : 0;
    // An SV marked unusable is not revived by a healthy ephemeris alone: Nav_Rule_A refuses while
    // an almanac less than an hour old calls it unhealthy.
    if (healthy && nav->usable[i] == 0) usable = Nav_Rule_A(st, nav, sv, now);
    nav->eph[i] = rec;
    nav->eph_valid[i] = 1;
    nav->eph_state[i] = r == 2 ? kEphStateExtended : kEphStateBroadcast;
    nav->eph_origin[i] = kEphOriginAiding;
    // An extended set leaves the usable flag as it was and is not written to nv.
    if (r == 2) {
      ++nav->ext_aid_count;
    } else {
      nav->usable[i] = static_cast<uint8_t>(usable);
      if (now > 0 && env->nv) Nv_Put_Eph(env->nv, sv, 0, &rec);
    }
    Nav_Write_Usable(env, nav, now);
    // With the IODs forgotten, the next complete set from the sky counts as new even under the
    // same IOD.
    Nav_Reset_IOD(st, sv);
  }
}

void Nav_Take_Alm_Aid(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  if (!env->aid) return;
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    if (nav->alm_state[i] != 0 && now - nav->alm[i].gps_seconds <= 1800) continue;
    RawAlmRecord rec{};
    if (!Core_Get_Alm_Aid(env->aid, sv, now, &rec) || rec.gps_seconds <= nav->alm[i].gps_seconds) continue;
    const bool healthy = Nav_Is_Alm_Health_OK(&rec);
    int32_t usable = healthy ? 1 : 0;
    // The mirror of the ephemeris case: a recent unhealthy broadcast ephemeris outweighs the
    // healthy almanac, and an older one may be dropped.
    if (healthy && nav->usable[i] == 0) usable = Nav_Rule_B(st, nav, sv, now);
    nav->alm[i] = rec;
    nav->alm_valid[i] = 1;
    nav->alm_state[i] = 1;
    nav->usable[i] = static_cast<uint8_t>(usable);
    if (now > 0 && env->nv) Nv_Put_Alm(env->nv, sv, 0, &rec);
    Nav_Write_Usable(env, nav, now);
    st->last_toa[i] = kToaNone;
  }
}

void Nav_Take_Iono_Aid(const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  // In whole seconds this is the almanac's limit of 1800: a new record is asked for from 1801 s
  // on.
  if (!env->aid || (nav->iono_valid && now - nav->iono.gps_seconds < 1801)) return;
  IonoParams rec{};
  if (!Core_Get_Iono_Aid(env->aid, now, &rec) || rec.gps_seconds <= nav->iono.gps_seconds) return;
  nav->iono = rec;
  nav->iono_valid = 1;
  if (now > 0 && env->nv) Nv_Set_Iono(env->nv, &rec);
}

void Nav_Take_UTC_Aid(const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  if (!env->aid || (nav->utc_valid && now - nav->utc.gps_seconds < 1801)) return;
  UtcParams rec{};
  if (!Core_Get_UTC_Aid(env->aid, now, &rec) || rec.gps_seconds <= nav->utc.gps_seconds) return;
  nav->utc = rec;
  nav->utc_valid = 1;
  if (now > 0 && env->nv) Nv_Set_UTC_Param(env->nv, &rec);
}

// Counts from the stamp, not from toc, and goes negative once the span is over. A set stamped
// 14300 s ago without the fit flag has 100 s left, with it 7300 s.
int64_t Nav_Get_Eph_Life(int64_t now, const RawEphRecord* rec) {
  int64_t span;
  if (Harmonics_Zero(rec))
    span = 900;
  else
    span = ((rec->eph.words[8 + 7] >> 7) & 1u) ? 21600 : 14400;  // fit flag: subframe 2 word 10
  return rec->gps_seconds + span - now;
}

void Nav_Take_Ext_Eph(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  if (!env->slots || now <= 0) return;
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    const int32_t elev = Elevation(env, i);
    // An SV of unknown elevation is served even when it is marked unusable.
    if (!((nav->usable[i] && elev >= 0) || elev <= -91)) continue;
    if (nav->eph_state[i] == kEphStateBroadcast) continue;
    if (nav->eph_state[i] == kEphStateExtended && Nav_Get_Eph_Life(now, &nav->eph[i]) > 119) continue;
    RawEphRecord rec{};
    // Asks for a set for two minutes ahead, in step with the test above that starts replacing once
    // 119 s or less remain.
    if (!Nav_Get_Ext_Eph(env->slots, env->nv, sv, now + 120, &rec)) continue;
    if (rec.gps_seconds <= nav->eph[i].gps_seconds) continue;
    if (nav->usable[i] == 0 && Nav_Is_Health_OK(Nav_Eph_Health5(&rec)) && nav->alm_state[i] == 1) {
      const int64_t age = now - nav->alm[i].gps_seconds;
      // An unhealthy almanac less than an hour old is kept, and so is any almanac up to 100 s old.
      // The usable flag is not touched here.
      if ((Nav_Is_Alm_Health_OK(&nav->alm[i]) || age >= 3600) && age > 100) Nav_Drop_Alm(st, nav, sv);
    }
    nav->eph[i] = rec;
    nav->eph_valid[i] = 1;
    nav->eph_state[i] = kEphStateExtended;
    Nav_Reset_IOD(st, sv);
  }
}

void Nav_Track_Page_Cycle(NavMsgWork* work, const NavStageEnv* env, NavDataStore* nav) {
  const NavPageCycleIn* in = env->page_cycle;
  if (!in) return;
  // Near the week's end, or with a period below 1000, the tracking starts over from nothing.
  if (in->meas_time > 604794.0 || in->period < 1000) {
    nav->frame_clock = 0;
    nav->page_counter = 0;
    work->last_subframe_id = 0;
    if (in->rx_mode_on) *in->rx_mode_on = 0;
    return;
  }
  const uint8_t id = work->last_subframe_id;
  uint8_t& fc = nav->frame_clock;
  // The clock waits in 254 for a subframe 5 with more than three fixes, then in 255 for a subframe
  // 1, and from there runs 1 to 30 by one per call; 31 becomes 1.
  if (fc == 0)
    fc = 254;
  else if (fc == 254) {
    if (id == 5 && in->fix_count > 3) fc = 255;
  } else if (fc == 255) {
    if (id == 1) fc = 1;
  } else if (++fc > 30)
    fc = static_cast<uint8_t>(fc - 30);

  uint8_t& pc = nav->page_counter;
  // The page counter locks on an intact subframe 5 whose SV number, 1-24, is also its page number.
  // It then steps whenever the clock reaches 5: locked at 24, it goes to 25 and next to 1.
  if (pc == 0) {
    const uint8_t page = work->last_page_sv_id;
    if (id == 5 && work->error_mask == 0 && (fc == 25 || fc == 26) && page >= 1 && page <= 24) pc = page;
  } else if (fc == 5) {
    if (++pc == 26) pc = 1;
  }
  if (pc == 25 && id == 5) nav->page25_flag = 1;
}
