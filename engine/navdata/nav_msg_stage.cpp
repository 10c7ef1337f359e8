#include "engine/navdata/nav_msg_stage.h"

#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/store/nv_records.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navdata/nav_ageing.h"
#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/nav_iono_utc.h"
#include "engine/navdata/nav_page_store.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/navmsg/word_parity.h"
#include "engine/link/dsp_nav_doubt.h"

namespace {

constexpr uint16_t kTelemetryAndHow = 0x3;  // words 1-2
constexpr uint16_t kWords3To10 = 0x3FC;
constexpr uint16_t kWordsSubframe1 = 0x3C4;  // words 3, 7-10 (4-6 reserved)
constexpr int32_t kTimeClassPastFit = 3;     // time within 10 s
constexpr int32_t kIodWord[3] = {8, 3, 10};  // the IOD's word in subframes 1, 2 and 3
constexpr uint32_t kCountsPerWeek = 100800;  // HOW counts (six seconds) of a week
// A subframe without its IOD word is filed only between two subframes of the SV with the same
// IOD, each at most a frame (five counts) from it and close in the baseband's time: an issue
// that changed between them may have changed at any subframe, not only at a frame's start.
constexpr uint32_t kIodBracketCounts = 5;
constexpr uint32_t kIodBracketMs = 60000;
constexpr uint32_t kIodShift = 16;  // the IOD (IODC's low byte in subframe 1) in bits 23-16
constexpr uint32_t kIodBits = 0xFFu;
constexpr uint32_t kDoubtMostCounts = 1200;  // a reading in doubt is of use for two hours

uint32_t Bit(int32_t sv) { return 1u << (sv - 1); }

bool Cautious(const NavStageEnv* env) { return env->engine_flags && (*env->engine_flags & kEngineFlagCautious); }

int32_t Elevation(const NavStageEnv* env, int32_t sv) {
  if (!env->elevation || sv < 1 || sv > kNumSv) return -99;
  return env->elevation[sv - 1];
}

// Error bit of word n (1-10).
bool Word_Failed(uint16_t mask, int32_t n) { return (mask >> (n - 1)) & 1u; }

void Clear_Assembly(NavMsgState* st, int32_t i) {
  for (int k = 0; k < 3; ++k) {
    st->complete[i][k] = 0;
    st->received_mask[i][k] = 0;
  }
}

void Write_Eph(const NavStageEnv* env, const NavDataStore* nav, int32_t sv, int64_t now) {
  if (now > 0 && env->nv) Nv_Put_Eph(env->nv, sv, 0, &nav->eph[sv - 1]);
}

void Write_Alm(const NavStageEnv* env, const NavDataStore* nav, int32_t sv, int64_t now) {
  if (now > 0 && env->nv) Nv_Put_Alm(env->nv, sv, 0, &nav->alm[sv - 1]);
}

// Counts from `from` on to `to` (HOW counts wrap at the week).
uint32_t Counts_After(uint32_t from, uint32_t to) {
  return (to + kCountsPerWeek - from % kCountsPerWeek) % kCountsPerWeek;
}

bool Ticks_Near(uint32_t a, uint32_t b) {
  const uint32_t d = a - b;
  return d < kIodBracketMs || static_cast<uint32_t>(0u - d) < kIodBracketMs;
}

// Marks subframe s of SV index i whole under iod once it holds every word it needs.
void Mark_Complete(NavMsgState* st, int32_t i, int32_t s, int32_t iod) {
  const uint16_t need = s == 0 ? kWordsSubframe1 : kWords3To10;
  if (!st->complete[i][s] && (st->received_mask[i][s] & need) == need) {
    st->last_same[i] = st->completed_iod[i][s] == iod ? 1 : 0;
    st->completed_iod[i][s] = static_cast<uint16_t>(iod);
    st->complete[i][s] = 1;
  }
}

// The words the SV's subframes still lack under iod that the link holds in doubt from a reception
// under the same IOD (at most two hours before `count`): a word of which exactly one reading agrees
// with what is known of it, and every other reading is at odds, is that reading.
void Settle_Doubt_Words(NavMsgState* st, const NavStageEnv* env, const RxTime* rx, int32_t i, int32_t iod,
                        uint32_t count) {
  if (env->doubts == nullptr) return;
  for (int32_t s = 0; s < 3; ++s) {
    if (st->complete[i][s]) continue;
    const DspNavDoubtEntry& e = env->doubts->entries[i][s];
    if (e.used == 0 || e.iod_in_doubt != 0 || static_cast<int32_t>((e.iod_word >> kIodShift) & kIodBits) != iod)
      continue;
    if (Counts_After(e.tow_count, count) > kDoubtMostCounts) continue;
    const uint16_t need = s == 0 ? kWordsSubframe1 : kWords3To10;
    for (int32_t n = 3; n <= 10; ++n) {
      const uint16_t bit = static_cast<uint16_t>(1u << (n - 1));
      const uint8_t readings = e.doubt.count[n - 1];
      if ((need & bit) == 0 || (st->received_mask[i][s] & bit) != 0 || readings < 2) continue;
      uint32_t agreeing = 0;
      int32_t agree = 0;
      bool refused = false;
      for (uint8_t r = 0; r < readings && !refused; ++r) {
        const uint32_t value = e.doubt.values[n - 1][r] & 0xFFFFFFu;
        const int32_t verdict = Nav_Judge_Doubt_Word(rx, s + 1, n, value, e.tow_count);
        refused = verdict < 0;
        if (verdict > 0) {
          agreeing = value;
          ++agree;
        }
      }
      if (refused || agree != 1) continue;
      st->words[i][s * 8 + (n - 3)] = agreeing;
      st->received_mask[i][s] |= bit;
      if (s == 0 && n == 3) st->sf1_tow[i] = static_cast<int32_t>(e.tow_count * 6u);
    }
    Mark_Complete(st, i, s, iod);
  }
}

uint32_t How_Count(const SubframeWords* sf) { return static_cast<uint32_t>(Nav_Get_HOW_TOW(sf)) / 6u; }

// A word the SV's set holds under iod that stands for every reception under it: not subframe 1's
// word 3, whose week turns under one IODC.
bool Held_Word(const NavMsgState* st, int32_t i, int32_t s, int32_t n, int32_t iod, uint32_t* value) {
  if (st->current_iod[i] != iod || (s == 0 && n == 3)) return false;
  if ((st->received_mask[i][s] & (1u << (n - 1))) == 0) return false;
  *value = st->words[i][s * 8 + (n - 3)] & 0xFFFFFFu;
  return true;
}

// The link's readings of this very reception of a subframe of SV index i, with mask flagging the words
// in doubt; null when it holds none.
const DspNavDoubtEntry* Reception_Readings(const NavStageEnv* env, int32_t i, uint16_t mask, const SubframeWords* sf) {
  if (env->doubts == nullptr || (mask & kWords3To10) == 0) return nullptr;
  const int32_t s = Nav_Get_Subframe_ID(sf) - 1;
  if (s < 0 || s > 2) return nullptr;
  const DspNavDoubtEntry& e = env->doubts->entries[i][s];
  if (e.used == 0 || e.tow_count != How_Count(sf) || e.doubt.reading_count == 0) return nullptr;
  return &e;
}

// Marks out the readings of e that cannot be the reception sent: a word of it other than the one
// this reception brought whole or the one the set holds under iod, or (iod 0-255) an IOD byte other
// than iod. Returns how many are left.
int Readings_Left(const DspNavDoubtEntry& e, const NavMsgState* st, int32_t i, int32_t iod, uint16_t mask,
                  const SubframeWords* sf, bool out[kDspNavDoubtReadings]) {
  const int32_t s = Nav_Get_Subframe_ID(sf) - 1;
  int left = 0;
  for (uint32_t r = 0; r < e.doubt.reading_count; ++r) {
    const uint32_t* words = e.doubt.readings[r];
    out[r] = iod >= 0 && static_cast<int32_t>((words[kIodWord[s] - 3] >> kIodShift) & kIodBits) != iod;
    for (int32_t n = 3; n <= 10 && !out[r]; ++n) {
      const uint32_t value = words[n - 3] & 0xFFFFFFu;
      uint32_t held = 0;
      if (!Word_Failed(mask, n)) {
        out[r] = value != (sf->words[n - 1] & 0xFFFFFFu);
      } else if (iod >= 0 && Held_Word(st, i, s, n, iod, &held)) {
        out[r] = value != held;
      }
    }
    left += out[r] ? 0 : 1;
  }
  return left;
}

// The IOD of a subframe of SV index i whose IOD word came in doubt, when every reading of the
// reception that can be the one sent gives its IOD byte alike: the sent one is among them. -1
// otherwise.
int32_t Readings_Iod(const NavMsgState* st, const NavStageEnv* env, int32_t i, uint16_t mask, const SubframeWords* sf) {
  const DspNavDoubtEntry* e = Reception_Readings(env, i, mask, sf);
  if (e == nullptr) return -1;
  const int32_t s = Nav_Get_Subframe_ID(sf) - 1;
  bool out[kDspNavDoubtReadings] = {};
  if (Readings_Left(*e, st, i, -1, mask, sf, out) == 0) return -1;
  int32_t iod = -1;
  for (uint32_t r = 0; r < e->doubt.reading_count; ++r) {
    if (out[r]) continue;
    const int32_t v = static_cast<int32_t>((e->doubt.readings[r][kIodWord[s] - 3] >> kIodShift) & kIodBits);
    if (iod >= 0 && v != iod) return -1;
    iod = v;
  }
  return iod;
}

// The flagged words of a subframe of SV index i received under iod (its own IOD word, or the issue
// that brackets it) that the link's readings of that very reception settle. The reception was sent
// as one of its readings; a reading is out when its IOD byte is not iod, or when a word of it is not
// the one this reception brought whole or the one the set holds under iod. A flagged word that
// every reading left gives alike is that word.
void Settle_From_Readings(const NavMsgState* st, const NavStageEnv* env, int32_t i, int32_t iod, uint16_t* mask,
                          SubframeWords* sf) {
  const DspNavDoubtEntry* e = Reception_Readings(env, i, *mask, sf);
  if (e == nullptr) return;
  if (e->iod_in_doubt == 0 && static_cast<int32_t>((e->iod_word >> kIodShift) & kIodBits) != iod) return;
  bool out[kDspNavDoubtReadings] = {};
  if (Readings_Left(*e, st, i, iod, *mask, sf, out) == 0) return;
  for (int32_t n = 3; n <= 10; ++n) {
    if (!Word_Failed(*mask, n)) continue;
    bool alike = true, first = true;
    uint32_t value = 0;
    for (uint32_t r = 0; r < e->doubt.reading_count && alike; ++r) {
      if (out[r]) continue;
      const uint32_t v = e->doubt.readings[r][n - 3] & 0xFFFFFFu;
      alike = first || v == value;
      value = v;
      first = false;
    }
    if (!alike) continue;
    sf->words[n - 1] = (sf->words[n - 1] & ~0xFFFFFFu) | value;
    *mask = static_cast<uint16_t>(*mask & ~(1u << (n - 1)));
  }
}

// Files a subframe's words under the IOD given; an unchanged complete set refreshes its time.
void File_Eph_Subframe(NavMsgState* st, const NavStageEnv* env, RxTime* rx, NavDataStore* nav, int32_t sv,
                       uint16_t mask, const SubframeWords* sf, int32_t iod, int64_t* now) {
  if (Nav_Assemble_Eph_Under(st, env, rx, nav, sv, mask, sf, iod, now) != 1) return;
  RawEphRecord* rec = &nav->eph[sv - 1];
  const int32_t before = rec->gps_seconds;
  rec->gps_seconds = static_cast<int32_t>(*now);
  if (before == 0 && *now > 0) Write_Eph(env, nav, sv, *now);
}

// A subframe 1-3 of issue iod (its IOD word came whole, or every reading of it gives that IOD). The
// subframes kept since the SV's last such one are filed first (this one may complete the set) when
// both bracket them with one IOD; the others are dropped.
void Take_Eph_Subframe(NavMsgState* st, const NavStageEnv* env, RxTime* rx, NavDataStore* nav, int32_t sv,
                       uint16_t mask, const SubframeWords* sf, int32_t iod, int64_t* now) {
  const int32_t i = sv - 1;
  const uint32_t count = How_Count(sf);
  for (NavIodlessSubframe& w : st->iodless[i]) {
    if (w.held == 0) continue;
    const NavIodlessSubframe kept = w;
    w = NavIodlessSubframe{};
    const uint32_t after = Counts_After(kept.count, count);
    const bool bracketed =
        kept.iod_before == iod && after >= 1 && after <= kIodBracketCounts && Ticks_Near(kept.tick, env->dsp_tick);
    if (!bracketed) continue;
    uint16_t kept_mask = kept.error_mask;
    SubframeWords kept_sf = kept.sf;
    Settle_From_Readings(st, env, i, iod, &kept_mask, &kept_sf);
    File_Eph_Subframe(st, env, rx, nav, sv, kept_mask, &kept_sf, iod, now);
  }
  uint16_t own_mask = mask;
  SubframeWords own = *sf;
  Settle_From_Readings(st, env, i, iod, &own_mask, &own);
  File_Eph_Subframe(st, env, rx, nav, sv, own_mask, &own, iod, now);
  st->iod_seen[i] = 1;
  st->iod_last[i] = static_cast<uint16_t>(iod);
  st->iod_count[i] = count;
  st->iod_tick[i] = env->dsp_tick;
}

// A subframe 1-3 that came without its IOD word: kept for the SV's next subframe with one when
// the last came at most a frame before it.
void Keep_Iodless_Subframe(NavMsgState* st, const NavStageEnv* env, int32_t sv, uint16_t mask, const SubframeWords* sf,
                           int32_t id) {
  const int32_t i = sv - 1;
  const uint32_t count = How_Count(sf);
  NavIodlessSubframe& w = st->iodless[i][id - 1];
  w = NavIodlessSubframe{};
  const uint32_t since = Counts_After(st->iod_count[i], count);
  if (st->iod_seen[i] == 0 || since < 1 || since > kIodBracketCounts || !Ticks_Near(st->iod_tick[i], env->dsp_tick))
    return;
  w.held = 1;
  w.iod_before = st->iod_last[i];
  w.count = count;
  w.tick = env->dsp_tick;
  w.error_mask = mask;
  w.sf = *sf;
}

// Receiver week from a healthy ephemeris of a usable SV. The week word is the week its subframe 1
// was sent in; turned is 1 when the week turned between that subframe and the one that completed
// the set (its words gathered over several frames), so the week now is one more.
void Take_Week_From_Eph(const NavStageEnv* env, RxTime* rx, const uint32_t* words, int32_t turned, int64_t* now) {
  const int32_t w10 = static_cast<int32_t>((words[0] >> 14) & 0x3FFu);
  const bool known = rx->valid && rx->week > 0;
  int32_t full = 0;
  if (env->week_track != nullptr) {
    full = Time_Track_Week_Rollover(env->week_track, words[0]);
  } else {
    if (!known && env->reference_week <= 0) return;
    full = Time_Resolve_Week(w10, env->reference_week);
  }
  full += turned;
  if (known) {
    // A running receiver week is the nearest reference of all.
    full = Time_Resolve_Week(w10, rx->week) + turned;
    const int32_t sow = static_cast<int32_t>(rx->tow);
    if (full == rx->week || rx->time_class <= 2 || sow < 32 || sow > 604768) return;
  }
  if (full > INT16_MAX) return;
  rx->valid = 1;
  rx->week = static_cast<int16_t>(full);
  *now = Nav_Get_Now(rx);
}

// Almanac page words 3-10 into a record.
void Alm_From_Page(const SubframeWords* sf, int32_t week, int64_t now, RawAlmRecord* rec) {
  *rec = RawAlmRecord{};
  rec->gps_seconds = static_cast<int32_t>(now);
  rec->week = static_cast<int16_t>(week);
  for (int i = 0; i < 8; ++i) rec->words[i] = sf->words[2 + i] & 0xFFFFFFu;
}

// Health page over SVs first..first+n-1.
void Apply_Health(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, const uint8_t* page_usable, int32_t first,
                  int32_t n, int64_t now) {
  for (int32_t k = 0; k < n; ++k) {
    const int32_t sv = first + k;
    const int32_t i = sv - 1;
    uint8_t flag = page_usable[k] ? 1 : 0;
    if (nav->usable[i] == 0 && flag) {
      const bool eph_bad_recent = nav->eph_state[i] == kEphStateBroadcast &&
                                  !Nav_Is_Health_OK(Nav_Eph_Health5(&nav->eph[i])) &&
                                  now - nav->eph[i].gps_seconds < 3600;
      const bool alm_bad_recent =
          nav->alm_state[i] == 1 && !Nav_Is_Alm_Health_OK(&nav->alm[i]) && now - nav->alm[i].gps_seconds < 3600;
      if (eph_bad_recent || alm_bad_recent) {
        flag = 0;
      } else {
        if (nav->alm_state[i] == 1 && now - nav->alm[i].gps_seconds > 100) Nav_Drop_Alm(st, nav, sv);
        if (nav->eph_state[i] == kEphStateBroadcast && now - nav->eph[i].gps_seconds > 100) Nav_Drop_Eph(st, nav, sv);
      }
    }
    nav->usable[i] = flag;
  }
  Nav_Write_Usable(env, nav, now);
}

}  // namespace

uint32_t Nav_Eph_Health5(const RawEphRecord* rec) { return (rec->eph.words[0] >> 2) & 0x1Fu; }

void Nav_Write_Usable(const NavStageEnv* env, const NavDataStore* nav, int64_t now) {
  if (now > 0 && env->nv) Nv_Set_SV_Usable(env->nv, nav->usable);
}

void Nav_Save_SV_Masks(const NavStageEnv* env, const NavDataStore* nav) {
  if (!env->nv) return;
  const uint32_t masks[3] = {nav->fresh_eph_mask, nav->aid_exclude_mask, nav->commit_exclude_mask};
  Nv_Set_SV_Masks(env->nv, masks);
}

void Nav_Reset_IOD(NavMsgState* st, int32_t sv) {
  const int32_t i = sv - 1;
  for (int k = 0; k < 3; ++k) st->completed_iod[i][k] = kIodNone;
  st->current_iod[i] = kIodNone;
}

void Nav_Drop_Eph(NavMsgState* st, NavDataStore* nav, int32_t sv) {
  nav->eph_valid[sv - 1] = 0;
  nav->eph_state[sv - 1] = kEphStateNone;
  Nav_Reset_IOD(st, sv);
}

void Nav_Drop_Alm(NavMsgState* st, NavDataStore* nav, int32_t sv) {
  nav->alm_valid[sv - 1] = 0;
  nav->alm_state[sv - 1] = 0;
  st->last_toa[sv - 1] = kToaNone;
}

int32_t Nav_Rule_A(NavMsgState* st, NavDataStore* nav, int32_t sv, int64_t now) {
  const int32_t i = sv - 1;
  if (nav->alm_state[i] != 1) return 1;
  const int64_t age = now - nav->alm[i].gps_seconds;
  if (!Nav_Is_Alm_Health_OK(&nav->alm[i]) && age < 3600) return 0;
  if (age > 100) Nav_Drop_Alm(st, nav, sv);
  return 1;
}

int32_t Nav_Rule_B(NavMsgState* st, NavDataStore* nav, int32_t sv, int64_t now) {
  const int32_t i = sv - 1;
  if (nav->eph_state[i] != kEphStateBroadcast) return 1;
  const int64_t age = now - nav->eph[i].gps_seconds;
  if (!Nav_Is_Health_OK(Nav_Eph_Health5(&nav->eph[i])) && age < 3600) return 0;
  if (age > 100) Nav_Drop_Eph(st, nav, sv);
  return 1;
}

void Nav_Msg_Init_State(NavMsgState* st) {
  std::memset(st, 0, sizeof *st);
  for (int32_t i = 0; i < kNumSv; ++i) {
    for (int k = 0; k < 3; ++k) st->completed_iod[i][k] = kIodNone;
    st->last_toa[i] = kToaNone;
    st->current_iod[i] = kIodNone;
    st->sf1_tow[i] = kSf1TowNone;
  }
}

void Nav_Msg_Keep_Words(NavMsgState* st) {
  // A subframe not held whole now completes as a new reception.
  for (int32_t i = 0; i < kNumSv; ++i)
    for (int k = 0; k < 3; ++k)
      if (st->complete[i][k] == 0) st->completed_iod[i][k] = kIodNone;
}

void Nav_Run_Msg_Stage(NavMsgState* st, NavMsgWork* work, NavSubframeEntry entries[kNavSubframeEntries],
                       const NavStageEnv* env, RxTime* rx, NavDataStore* nav) {
  int64_t now = Nav_Get_Now(rx);
  Nav_Drop_Requested(st, env, nav);
  if (env->pages) Nav_Collect_Pages(env->pages, env->nv, rx, now, env->dsp_tick, entries);
  for (int32_t c = 0; c < kNavSubframeEntries; ++c) {
    NavSubframeEntry* e = &entries[c];
    if (!e->new_flag) continue;
    e->new_flag = 0;
    const uint16_t mask = e->error_mask;
    // A subframe with flagged words is taken word by word when its telemetry word and HOW came
    // whole and a data word did (a word's place in the ephemeris is held until it comes).
    bool take = (mask & kTelemetryAndHow) == 0 && (mask & kWords3To10) != kWords3To10;
    if (Cautious(env)) {
      const int32_t elev = Elevation(env, e->sv);
      take = take && (elev > 15 || elev == -99 || mask == 0);
    }
    if (!take) continue;
    work->sf = e->sf;
    work->sv = e->sv;
    work->error_mask = mask;
    if (e->sv >= 1 && e->sv <= kNumSv) Nav_Take_Subframe(st, work, env, rx, nav, &now);
  }
  Nav_Commit_Eph(st, env, nav, now);
  // A set past its fit is dropped only on a time good to seconds: a time hours off would drop
  // the sets being sent.
  if (rx->valid && rx->time_class >= kTimeClassPastFit) Nav_Drop_Past_Fit(st, env, nav, now);
  Nav_Age_Data(st, env, nav, now, rx->tick);
  if (env->aid) Nav_Take_Aiding(st, env, nav, now);
  if (env->slots) Nav_Take_Ext_Eph(st, env, nav, now);
  if ((env->engine_flags && (*env->engine_flags & kEngineFlagPageCycle)) || (env->test_byte & 1u))
    Nav_Track_Page_Cycle(work, env, nav);
}

void Nav_Take_Subframe(NavMsgState* st, NavMsgWork* work, const NavStageEnv* env, RxTime* rx, NavDataStore* nav,
                       int64_t* now) {
  const SubframeWords* sf = &work->sf;
  if (!Nav_Has_Preamble(sf)) return;
  const int32_t id = Nav_Get_Subframe_ID(sf);
  const uint16_t mask = work->error_mask;
  // A subframe's words are filed under its IOD: one without its IOD word waits for the SV's next
  // subframe with one (under loss a third of the subframes lose a byte, and the IOD word of one
  // subframe in eight with it). Almanac and health pages are taken whole only.
  if (id < 1 || id > 5 || ((id == 4 || id == 5) && mask != 0)) return;
  work->last_subframe_id = static_cast<uint8_t>(id);
  const int32_t sv = work->sv;
  if (id <= 3) {
    // An IOD word in doubt whose readings all give one IOD byte still names the issue.
    const int32_t iod = Word_Failed(mask, kIodWord[id - 1]) ? Readings_Iod(st, env, sv - 1, mask, sf) : Nav_Get_IOD(sf);
    if (iod < 0) {
      Keep_Iodless_Subframe(st, env, sv, mask, sf, id);
    } else {
      Take_Eph_Subframe(st, env, rx, nav, sv, mask, sf, iod, now);
    }
    return;
  }
  if (!rx->valid || rx->week <= 1024) return;
  const int32_t page_sv = Nav_Get_Page_SV_ID(sf);
  work->last_page_sv_id = static_cast<uint8_t>(page_sv);
  if (page_sv >= 1 && page_sv <= kNumSv) {
    if (Nav_Get_Data_ID(sf) != 1) return;
    const int32_t i = page_sv - 1;
    int32_t alm_week = rx->week;
    const uint8_t known_toa = st->last_toa[i];
    if (Nav_Check_Alm_Page(st, page_sv, sf, nav->usable[i], rx->week, &alm_week) == 1) {
      Nav_Store_Alm(st, env, nav, page_sv, alm_week, sf, *now);
    } else if (Nav_Get_Page_Byte14(sf) == known_toa && nav->alm_state[i] == 1) {
      const bool first_time = nav->alm[i].gps_seconds == 0;
      nav->alm[i].gps_seconds = static_cast<int32_t>(*now);
      if (first_time) {
        nav->alm_check_mask &= ~Bit(page_sv);
        Write_Alm(env, nav, page_sv, *now);
      }
    }
  } else if (page_sv == 51) {
    Nav_Apply_Health_1_24(st, env, nav, sf, *now);
  } else if (page_sv == 56) {
    Nav_Decode_Iono_UTC(sf, &nav->iono, &nav->utc);
    nav->iono.gps_seconds = static_cast<int32_t>(*now);
    nav->utc.gps_seconds = static_cast<int32_t>(*now);
    nav->iono_valid = 1;
    nav->utc_valid = 1;
    if (*now > 0 && env->nv) {
      Nv_Set_Iono(env->nv, &nav->iono);
      Nv_Set_UTC_Param(env->nv, &nav->utc);
    }
  } else if (page_sv == 63) {
    Nav_Apply_Health_25_32(st, env, nav, sf, *now);
  }
}

int32_t Nav_Assemble_Eph(NavMsgState* st, const NavStageEnv* env, RxTime* rx, NavDataStore* nav, int32_t sv,
                         uint16_t error_mask, const SubframeWords* sf, int64_t* now) {
  return Nav_Assemble_Eph_Under(st, env, rx, nav, sv, error_mask, sf, Nav_Get_IOD(sf), now);
}

int32_t Nav_Assemble_Eph_Under(NavMsgState* st, const NavStageEnv* env, RxTime* rx, NavDataStore* nav, int32_t sv,
                               uint16_t error_mask, const SubframeWords* sf, int32_t iod, int64_t* now) {
  if (sv < 1 || sv > kNumSv) return 0;
  const int32_t i = sv - 1;
  const int32_t k = Nav_Get_Subframe_ID(sf);
  if (k < 1 || k > 3) return 0;
  if (iod < 0 || iod > 255) return 0;
  if (iod != st->current_iod[i]) {
    Clear_Assembly(st, i);
    st->current_iod[i] = static_cast<uint16_t>(iod);
  }
  const int32_t s = k - 1;
  for (int32_t n = 3; n <= 10; ++n) {
    if (Word_Failed(error_mask, n)) continue;
    uint32_t* held = &st->words[i][s * 8 + (n - 3)];
    const uint32_t word = sf->words[n - 1] & 0xFFFFFFu;
    const uint16_t bit = static_cast<uint16_t>(1u << (n - 1));
    if (st->completed_iod[i][s] != kIodNone && word != (*held & 0xFFFFFFu)) {
      st->received_mask[i][s] &= static_cast<uint16_t>(~bit);
      st->complete[i][s] = 0;
    } else {
      st->received_mask[i][s] |= bit;
    }
    *held = word;
    if (k == 1 && n == 3) st->sf1_tow[i] = Nav_Get_HOW_TOW(sf);
  }
  Mark_Complete(st, i, s, iod);
  Settle_Doubt_Words(st, env, rx, i, iod, How_Count(sf));
  if (!st->complete[i][0] || !st->complete[i][1] || !st->complete[i][2]) return 0;
  // The receiver's time of week is not known yet: the first epoch after a restart takes its
  // subframes before its time, and a set completed there by words kept across the restart would
  // give the week at a time of week of nought (the time then found half a week or more into it
  // goes to the week before). The set completes with the SV's next subframe, after the time.
  if (rx->valid == 0 && rx->time_class == 0) return 0;

  RawEphWords set;
  std::memcpy(set.words, st->words[i], sizeof set.words);
  const NavRxTime nrx{rx->week, rx->valid, rx->tow, rx->time_class};
  const RawAlmRecord* alm = nav->alm_state[i] == 1 ? &nav->alm[i] : nullptr;
  if (!Nav_Check_Eph_Plausible(i, &set, &nrx, alm)) {
    Clear_Assembly(st, i);
    Nav_Reset_IOD(st, sv);
    return 0;
  }
  if (st->completed_iod[i][0] != st->completed_iod[i][1] || st->completed_iod[i][1] != st->completed_iod[i][2])
    return 0;
  const bool healthy = Nav_Is_Health_OK((set.words[0] >> 2) & 0x1Fu);
  // A set that comes again under the same IOD but with other words replaces the one held: the
  // one held was taken from a single reception, which a damaged report can have spoilt.
  const bool stored = nav->eph_state[i] == kEphStateBroadcast;
  const bool differs = stored && std::memcmp(set.words, nav->eph[i].eph.words, sizeof set.words) != 0;
  // A set whose last subframe completed a second time under its IOD (a word of it changed before
  // the set was whole: the week at a week's turn, or a damaged word) is new while no broadcast set
  // of the SV is stored: taken as unchanged, it would never be stored until the next IOD.
  const bool fresh = !st->last_same[i] || differs || !stored || (nav->usable[i] == 0 && healthy);
  Clear_Assembly(st, i);
  int32_t result = 0;
  if (fresh) {
    st->fresh[i] = 1;
  } else {
    nav->unchanged_eph_mask |= Bit(sv);
    result = 1;
  }
  const int32_t turned = Nav_Week_Turned(st->sf1_tow[i], Nav_Get_HOW_TOW(sf));
  if (healthy && nav->usable[i]) Take_Week_From_Eph(env, rx, set.words, turned, now);
  return result;
}

void Nav_Commit_Eph(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int64_t now) {
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    if (!st->fresh[i] || (nav->commit_exclude_mask & Bit(sv))) continue;
    const bool healthy = Nav_Is_Health_OK((st->words[i][0] >> 2) & 0x1Fu);
    int32_t usable = healthy ? 1 : 0;
    if (healthy && nav->usable[i] == 0) usable = Nav_Rule_A(st, nav, sv, now);
    if (nav->eph_state[i] == kEphStateExtended && env->slots) Nav_Set_SV_Mark(env->slots, sv);
    nav->usable[i] = static_cast<uint8_t>(usable);
    nav->eph[i].gps_seconds = static_cast<int32_t>(now);
    std::memcpy(nav->eph[i].eph.words, st->words[i], sizeof nav->eph[i].eph.words);
    nav->eph_valid[i] = 1;
    nav->eph_state[i] = kEphStateBroadcast;
    nav->eph_origin[i] = kEphOriginSky;
    st->fresh[i] = 0;
    if (now >= 1) {
      Write_Eph(env, nav, sv, now);
      Nav_Write_Usable(env, nav, now);
      nav->fresh_eph_mask |= Bit(sv);
      Nav_Save_SV_Masks(env, nav);
    }
  }
}

int32_t Nav_Check_Alm_Page(NavMsgState* st, int32_t sv, const SubframeWords* sf, uint8_t usable, int32_t week,
                           int32_t* alm_week) {
  if (sv < 1 || sv > kNumSv) return 0;
  const int32_t b = Nav_Get_Page_Byte14(sf);
  const int32_t diff = b * 4096 - Nav_Get_HOW_TOW(sf);
  *alm_week = week;
  if (diff > 302400)
    *alm_week = week - 1;
  else if (diff < -302400)
    *alm_week = week + 1;
  const int32_t d = st->last_toa[sv - 1];
  if (d < b || d - b > 73) {
    st->last_toa[sv - 1] = static_cast<uint8_t>(b);
    return 1;
  }
  if (b != d) return 0;
  RawAlmRecord rec;
  Alm_From_Page(sf, *alm_week, 0, &rec);
  return (usable == 0 && Nav_Is_Alm_Health_OK(&rec)) ? 1 : 0;
}

void Nav_Store_Alm(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, int32_t sv, int32_t week,
                   const SubframeWords* sf, int64_t now) {
  if (sv < 1 || sv > kNumSv) return;
  const int32_t i = sv - 1;
  RawAlmRecord rec;
  Alm_From_Page(sf, week, now, &rec);
  const bool healthy = Nav_Is_Alm_Health_OK(&rec);
  if (nav->usable[i] == 1 && !healthy) {
    // Bad-prediction time: when the almanac called the SV unhealthy.
    if (now > kGpsSecondsNoTime && now < kGpsSecondsMaxValid && env->nv)
      Nv_Set_Long_Eph_Time(env->nv, sv, static_cast<uint32_t>(now));
    nav->usable[i] = 0;
  } else if (nav->usable[i] == 0 && healthy) {
    nav->usable[i] = static_cast<uint8_t>(Nav_Rule_B(st, nav, sv, now));
  } else {
    nav->usable[i] = healthy ? 1 : 0;
  }
  nav->alm[i] = rec;
  nav->alm_valid[i] = 1;
  nav->alm_state[i] = 1;
  nav->alm_check_mask &= ~Bit(sv);
  Write_Alm(env, nav, sv, now);
  Nav_Write_Usable(env, nav, now);
}

void Nav_Apply_Health_1_24(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, const SubframeWords* sf,
                           int64_t now) {
  uint8_t page[24];
  Nav_Decode_Health_1_24(sf, page);
  Apply_Health(st, env, nav, page, 1, 24, now);
}

void Nav_Apply_Health_25_32(NavMsgState* st, const NavStageEnv* env, NavDataStore* nav, const SubframeWords* sf,
                            int64_t now) {
  uint8_t page[8];
  Nav_Decode_Health_25_32(sf, page);
  Apply_Health(st, env, nav, page, 25, 8, now);
}

int32_t Nav_Week_Turned(int32_t sf1_tow, int32_t how_tow) {
  if (sf1_tow == kSf1TowNone) return 0;
  // HOW times run up through the week and wrap at its end. A set's subframes are filed in any
  // order (one kept without its IOD word is filed after the subframe that brackets it), so a
  // time below subframe 1's is in the next week only when it is more than half a week below;
  // a few seconds below, that subframe was sent before subframe 1, in the same week.
  return sf1_tow - how_tow > kHalfWeek ? 1 : 0;
}

int32_t Nav_Judge_Doubt_Word(const RxTime* rx, int32_t subframe, int32_t word, uint32_t value, uint32_t count) {
  if (subframe != 1 || word != 3) return -1;
  if (rx == nullptr || rx->valid == 0 || rx->week <= 0 || count >= kCountsPerWeek) return -1;
  // The count is the next subframe's start; this one started a subframe before (the week before
  // when the count is nought).
  const double sent = (count == 0 ? kCountsPerWeek : count) * 6.0 - 6.0;
  int32_t week = rx->week;
  const double apart = sent - rx->tow;
  if (apart > kHalfWeek) --week;
  if (apart < -kHalfWeek) ++week;
  const uint32_t said = (value >> 14) & 0x3FFu;
  return said == static_cast<uint32_t>(week) % 1024u ? 1 : 0;
}
