/*
 * Keeps the raw data words of received subframes, sorted by kind, and mirrors them in the
 * non-volatile image. Nav_Collect_Pages drives the normal path: it routes new error-free subframes
 * to the Nav_Store functions, then ages the store, marks the SVs whose data is complete and saves.
 * Almanac and UTC pages live in two sets told apart by reference time, and a per-SV index names
 * the set which that SV transmits. Presence flags, nonzero times and kPageNone decide what counts
 * as stored, so page bytes can be stale where these say empty. Nav_Restart_Page_Store has to run
 * before the rest.
 */
#include "engine/navdata/nav_page_store.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_image.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/navmsg/word_parity.h"

namespace {

// The order fixes both the index into special and the place in the image, where the first eight
// lie together and the ninth is kept apart; reordering would misread saved images.
constexpr int32_t kSpecialIds[kSpecialPages] = {57, 62, 53, 54, 58, 59, 60, 61, 55};
constexpr int64_t kSixDays = 518400;

// Offsets inside the page record of the image.
constexpr uint32_t kOffTime = 4, kOffTlm = 8, kOffFlags = 10, kOffBlock = 11, kOffAlm = 44, kOffToa = 2092,
                   kOffRef = 2096, kOffSetIdx = 2104, kOffSpecial = 2136, kOffNmct = 2336, kOffNmctFlag = 3104,
                   kOffP17 = 3136, kOffUtc = 3161, kOffUtcIdx = 3209, kOffUtcRef = 3244, kOffUtcRecv = 3252,
                   kOffH124 = 3260, kOffH124Flag = 3284, kOffH2532 = 3292, kOffH2532Flag = 3316, kOffH2532Time = 3320;
static_assert(kOffH2532Time + 4 == nvl::kNavPage.size);

bool Valid_SV(int32_t sv) { return sv >= 1 && sv <= kNumSv; }

uint32_t Page_Word(const NavPageWords* w, int32_t n) { return Le_Get_U24(w->b + 3 * (n - 3)); }  // n 3-10

// A week has 84 blocks of 7200 s. Values outside it fall to block 0, which suits a time just past
// the week end: 604803 / 7200 = 84 gives 0, the first block of the next week.
int32_t Block_Of(int64_t sow) {
  const int64_t b = sow / 7200;
  return (b >= 84 || b < 0) ? 0 : static_cast<int32_t>(b);
}

// Zeroing the time as well lets the next subframe pass the now >= time test; setting eph_block is
// left to the caller.
void Clear_Collection(NavPageStore* ps, int32_t i) {
  for (int k = 0; k < 3; ++k) ps->eph_present[i][k] = 0;
  std::memset(&ps->eph[i], 0, sizeof ps->eph[i]);
}

// IOD held in stored subframe k (1-3).
uint32_t Stored_IOD(const NavPageStore* ps, int32_t i, int32_t k) {
  const NavPageWords* w = &ps->eph[i].sf[k - 1];
  // The issue sits in the top eight of the 24 data bits of word 8, 3 or 10, for subframes 1, 2 and
  // 3 in turn.
  const uint32_t word = k == 1 ? Page_Word(w, 8) : k == 2 ? Page_Word(w, 3) : Page_Word(w, 10);
  return (word >> 16) & 0xFFu;
}

// Other SVs on the set lose their complete mark at the next Nav_Mark_Pred_Complete, since one of
// its records is now empty.
void Drop_Alm_Set_Record(NavPageStore* ps, int32_t set, int32_t i) {
  std::memset(&ps->alm[set][i], 0, sizeof ps->alm[set][i]);
  if (ps->alm_set_index[i] == set) ps->alm_set_index[i] = kPageNone;
}

// Set holding ref, or the older set cleared for it when ref is newer than either; -1 none.
int32_t Choose_Set(int32_t refs[2], int64_t ref, uint8_t* index, int32_t n_index, void (*clear)(NavPageStore*, int32_t),
                   NavPageStore* ps) {
  for (int s = 0; s < 2; ++s)
    if (refs[s] == ref) return s;
  // With references 100 and 200, a ref of 150 replaces set 0 while 90 is refused, so old data
  // cannot displace newer.
  if (ref <= refs[0] && ref <= refs[1]) return -1;
  const int32_t s = refs[0] <= refs[1] ? 0 : 1;
  clear(ps, s);
  // SVs still pointing at the cleared set would otherwise be taken to transmit the new one.
  for (int32_t i = 0; i < n_index; ++i)
    if (index[i] == s) index[i] = kPageNone;
  refs[s] = static_cast<int32_t>(ref);
  return s;
}

void Clear_Alm_Set(NavPageStore* ps, int32_t s) {
  std::memset(ps->alm[s], 0, sizeof ps->alm[s]);
  ps->set_toa[s] = 0;
}
void Clear_Utc_Set(NavPageStore* ps, int32_t s) {
  std::memset(&ps->utc[s], 0, sizeof ps->utc[s]);
  ps->utc_recv_time[s] = 0;
}

// Page (SV ID) of a subframe 4 or 5 identified by the time of its start.
int32_t Page_SV_By_Time(double t) {
  const double m750 = std::fmod(t, 750.0);
  const int32_t page = 1 + static_cast<int32_t>(std::floor(m750 / 30.0));
  // slot counts from zero, so 3 means subframe 4: t = 50 gives page 2, slot 3 and SV 25. Pages
  // without an almanac give 0, which ends in Nav_Store_Special_Page and is ignored there.
  const int32_t slot = static_cast<int32_t>(std::floor(std::fmod(t, 30.0) / 6.0));
  if (slot == 3 && page >= 2 && page <= 5) return page + 23;
  if (slot == 3 && page >= 7 && page <= 10) return page + 22;
  if (slot == 4 && page >= 1 && page <= 24) return page;
  return 0;
}

// Tells whether a page ID can occur in the subframe; a mismatch makes Nav_Collect_Pages work out
// the page from the time.
bool Carried_By(int32_t subframe, int32_t id) {
  if (subframe == 4) return (id >= 25 && id <= 32) || (id >= 52 && id <= 63);
  return (id >= 1 && id <= 24) || id == 51;
}

}  // namespace

int32_t Nav_Special_Page_Index(int32_t sv_id) {
  for (int32_t i = 0; i < kSpecialPages; ++i)
    if (kSpecialIds[i] == sv_id) return i;
  return -1;
}

void Nav_Put_Page_Words(const SubframeWords* sf, NavPageWords* out) {
  for (int n = 0; n < 8; ++n) Le_Put_U24(out->b + 3 * n, sf->words[2 + n] & 0xFFFFFFu);
}

void Nav_Get_Page_Words(const NavPageWords* in, uint32_t words[8]) {
  for (int n = 0; n < 8; ++n) words[n] = Le_Get_U24(in->b + 3 * n);
}

void Nav_Rx_Time_At_Tick(const RxTime* rx, uint32_t tick, double* tow, int16_t* week) {
  *week = rx->week;
  *tow = rx->tow;
  Time_Add_Sec_To_TOW(-rx->clock_bias, tow, week);
  // Reading the unsigned difference as signed survives a tick wrap and also allows a tick before
  // rx->tick: 5 - 0xFFFFFFFB gives 10 ms.
  Time_Add_Sec_To_TOW(static_cast<int32_t>(tick - rx->tick) * 0.001, tow, week);
}

// Resets the markers but not the page bytes or the ephemeris times. kPageNone in eph_block differs
// from every block number, so the next subframe 1-3 of an SV clears its collection first.
void Nav_Init_Page_Store(NavPageStore* ps) {
  ps->last_collect_time = 0;
  for (int32_t i = 0; i < kNumSv; ++i) {
    ps->alm_set_index[i] = kPageNone;
    ps->utc_set_index[i] = kPageNone;
    ps->nmct_present[i] = 0;
    for (int k = 0; k < 3; ++k) ps->eph_present[i][k] = 0;
    ps->eph_block[i] = kPageNone;
    ps->alm[0][i].time = ps->alm[1][i].time = 0;
  }
  for (int s = 0; s < 2; ++s) {
    ps->set_toa[s] = 0;
    ps->set_ref_time[s] = 0;
    ps->utc_ref_time[s] = 0;
    ps->utc_recv_time[s] = 0;
  }
  std::memset(ps->special_present, 0, sizeof ps->special_present);
  ps->health_1_24_present = 0;
  ps->health_25_32_present = 0;
}

// One message serves the predictions of all SVs, and the latest reception wins; without the
// preamble the old value stays.
void Nav_Take_TLM(NavPageStore* ps, const SubframeWords* sf) {
  if (Nav_Has_Preamble(sf)) ps->tlm_message = static_cast<uint16_t>(sf->words[0] & 0xFFFFu);
}

void Nav_Take_HOW_Flags(NavPageStore* ps, const SubframeWords* sf) {
  ps->alert_as_flags = static_cast<uint8_t>((sf->words[1] >> 5) & 0x3u);
}

void Nav_Store_Eph_Subframe(NavPageStore* ps, int64_t now, int32_t k, int32_t sv, const SubframeWords* sf) {
  if (!Valid_SV(sv) || k < 1 || k > 3) return;
  const int32_t i = sv - 1;
  // The HOW gives the start of the following subframe, so 6 s are taken off; a HOW time of 0
  // becomes 604794, in block 83.
  int64_t start = Nav_Get_HOW_TOW(sf) - 6;
  if (start < 0) start += kSecondsPerWeek;
  const int32_t block = Block_Of(start);
  const uint32_t iod = static_cast<uint32_t>(Nav_Get_IOD(sf)) & 0xFFu;
  // Keeps data sets from mixing: a new two-hour block, or another issue in a subframe already
  // held, discards all three before this one is stored.
  if (block != ps->eph_block[i] || (ps->eph_present[i][k - 1] && iod != Stored_IOD(ps, i, k))) Clear_Collection(ps, i);
  ps->eph_block[i] = static_cast<uint8_t>(block);
  if (now >= ps->eph[i].time) {
    ps->eph[i].time = static_cast<int32_t>(now);
    ps->eph_present[i][k - 1] = 1;
    Nav_Put_Page_Words(sf, &ps->eph[i].sf[k - 1]);
  }
}

void Nav_Store_Alm_Page(NavPageStore* ps, const RxTime* rx, int64_t now, int32_t alm_sv, int32_t tx_sv,
                        const SubframeWords* sf) {
  if (!rx->valid || rx->time_class <= 0 || !Valid_SV(alm_sv) || !Valid_SV(tx_sv)) return;
  int32_t set = -1;
  int64_t ref = 0;
  // SVs 1-25 take the reference time from their own page. Pages for SVs 26-32 go to the set the
  // transmitting SV is already on, and are dropped if it has none.
  const bool own_ref = alm_sv <= 25;
  const int32_t toa = Nav_Get_Page_Byte14(sf);
  if (own_ref) {
    ref = static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(toa) * 4096;
    // The page gives no week, so the reference is moved to within half a week of now: with now at
    // 600000 s of the week and toa 10 (40960 s), the gap of 559040 s puts it in the next week.
    if (now - ref >= 302400)
      ref += kSecondsPerWeek;
    else if (now - ref <= -302400)
      ref -= kSecondsPerWeek;
    set = Choose_Set(ps->set_ref_time, ref, ps->alm_set_index, kNumSv, Clear_Alm_Set, ps);
  } else if (ps->alm_set_index[tx_sv - 1] < 2) {
    set = ps->alm_set_index[tx_sv - 1];
  }
  if (set < 0) return;
  NavAlmPageRec* rec = &ps->alm[set][alm_sv - 1];
  if (rec->time > now) return;
  rec->time = static_cast<int32_t>(now);
  // The prediction reads almanac pages for tx_sv from this set, so the index follows what that SV
  // sent last.
  ps->alm_set_index[tx_sv - 1] = static_cast<uint8_t>(set);
  if (own_ref) {
    ps->set_toa[set] = static_cast<uint8_t>(toa);
    ps->set_ref_time[set] = static_cast<int32_t>(ref);
  }
  Nav_Put_Page_Words(sf, &rec->words);
}

void Nav_Store_Special_Page(NavPageStore* ps, int32_t sv_id, const SubframeWords* sf) {
  const int32_t i = Nav_Special_Page_Index(sv_id);
  if (i < 0) return;
  Nav_Put_Page_Words(sf, &ps->special[i]);
  ps->special_present[i] = 1;
}

// Kept per transmitting SV, unlike the special and health pages, which are shared.
void Nav_Store_NMCT_Page(NavPageStore* ps, int32_t tx_sv, const SubframeWords* sf) {
  if (!Valid_SV(tx_sv)) return;
  Nav_Put_Page_Words(sf, &ps->nmct[tx_sv - 1]);
  ps->nmct_present[tx_sv - 1] = 1;
}

void Nav_Store_UTC_Page(NavPageStore* ps, const RxTime* rx, int64_t now, int32_t tx_sv, const SubframeWords* sf) {
  if (!rx->valid || !Valid_SV(tx_sv)) return;
  // The page holds only the low eight bits of the week. Starting with 1024 set, 256 is added until
  // the result is at most 127 weeks behind the receiver: byte 252 at week 2300 starts as 1276 and
  // reaches 2300 in four steps.
  int64_t wnt = (static_cast<int64_t>(sf->words[7] & 0xFFu) | 1024);
  while (rx->week - wnt > 127) wnt += 256;
  const int64_t tot = (sf->words[7] >> 8) & 0xFFu;
  const int64_t ref = wnt * kSecondsPerWeek + tot * 4096;
  const int32_t set = Choose_Set(ps->utc_ref_time, ref, ps->utc_set_index, kNumSv, Clear_Utc_Set, ps);
  if (set < 0) return;
  ps->utc_set_index[tx_sv - 1] = static_cast<uint8_t>(set);
  ps->utc_ref_time[set] = static_cast<int32_t>(ref);
  ps->utc_recv_time[set] = static_cast<int32_t>(now);
  Nav_Put_Page_Words(sf, &ps->utc[set]);
}

void Nav_Store_Health_Page_1_24(NavPageStore* ps, const SubframeWords* sf) {
  Nav_Put_Page_Words(sf, &ps->health_1_24);
  ps->health_1_24_present = 1;
}

void Nav_Store_Health_Page_25_32(NavPageStore* ps, int64_t now, const SubframeWords* sf) {
  Nav_Put_Page_Words(sf, &ps->health_25_32);
  ps->health_25_32_present = 1;
  ps->health_25_32_time = static_cast<int32_t>(now);
}

void Nav_Collect_Pages(NavPageStore* ps, NvImage* nv, const RxTime* rx, int64_t now, uint32_t tick,
                       const NavSubframeEntry entries[kNavSubframeEntries]) {
  for (int32_t c = 0; c < kNavSubframeEntries; ++c) {
    const NavSubframeEntry* e = &entries[c];
    // Subframes of SVs flagged by Nav_Select_Pred_SVs are passed over while the flag stands.
    if (!e->new_flag || e->error_mask != 0 || !Valid_SV(e->sv) || ps->pred_selected[e->sv - 1]) continue;
    const SubframeWords* sf = &e->sf;
    ps->last_collect_time = static_cast<int32_t>(now);
    Nav_Take_TLM(ps, sf);
    Nav_Take_HOW_Flags(ps, sf);
    const int32_t id = Nav_Get_Subframe_ID(sf);
    if (id >= 1 && id <= 3) {
      Nav_Store_Eph_Subframe(ps, now, id, e->sv, sf);
      continue;
    }
    if (id != 4 && id != 5) continue;
    int32_t page_sv = Nav_Get_Page_SV_ID(sf);
    if (Nav_Get_Data_ID(sf) != 1 || !Carried_By(id, page_sv)) {
      if (!rx->valid) continue;
      double t;
      int16_t week;
      Nav_Rx_Time_At_Tick(rx, tick, &t, &week);
      // Stepping back 6 s lands in the subframe that was received and not in the one now arriving.
      t -= 6.0;
      if (t < 0) t += kWeekSeconds;
      page_sv = Page_SV_By_Time(t);
    }
    if (Valid_SV(page_sv))
      Nav_Store_Alm_Page(ps, rx, now, page_sv, e->sv, sf);
    else if (page_sv == 52)
      Nav_Store_NMCT_Page(ps, e->sv, sf);
    else if (page_sv == 56)
      Nav_Store_UTC_Page(ps, rx, now, e->sv, sf);
    else if (page_sv == 51)
      Nav_Store_Health_Page_1_24(ps, sf);
    else if (page_sv == 63)
      Nav_Store_Health_Page_25_32(ps, now, sf);
    else
      Nav_Store_Special_Page(ps, page_sv, sf);
  }
  // Aging comes before marking so that expired pages do not count, and saving comes last so that
  // the image holds the aged state. These steps run even when no entry was new.
  Nav_Age_Page_Store(ps, rx);
  Nav_Mark_Pred_Complete(ps);
  if (nv) Nav_Save_Page_Store(ps, nv);
}

void Nav_Age_Page_Store(NavPageStore* ps, const RxTime* rx) {
  if (!rx->valid || rx->time_class <= 3 || !std::isfinite(rx->tow)) return;
  const int64_t sow = static_cast<int64_t>(rx->tow);
  const int64_t now = static_cast<int64_t>(rx->week) * kSecondsPerWeek + sow;
  if (ps->last_collect_time > 0 && now - ps->last_collect_time > kSecondsPerWeek) Nav_Init_Page_Store(ps);
  // The added 6 s select the block of the next subframe, the one a prediction would need, so a
  // collection is dropped as its block runs out.
  const int32_t block = Block_Of(sow + 6);
  for (int32_t i = 0; i < kNumSv; ++i) {
    const bool any = ps->eph_present[i][0] || ps->eph_present[i][1] || ps->eph_present[i][2];
    if (any && ps->eph_block[i] != block) {
      Clear_Collection(ps, i);
      ps->eph_block[i] = kPageNone;
    }
    for (int s = 0; s < 2; ++s)
      if (ps->alm[s][i].time != 0 && now - ps->alm[s][i].time > kSixDays) Drop_Alm_Set_Record(ps, s, i);
  }
  for (int s = 0; s < 2; ++s) {
    if (ps->utc_recv_time[s] != 0 && now - ps->utc_recv_time[s] > kSixDays) {
      Clear_Utc_Set(ps, s);
      // With reference 0 the set ranks as the oldest in Choose_Set and is the next to be reused.
      ps->utc_ref_time[s] = 0;
      for (int32_t i = 0; i < kNumSv; ++i)
        if (ps->utc_set_index[i] == s) ps->utc_set_index[i] = kPageNone;
    }
  }
}

// An SV is complete only with the shared pages, its own three subframes and NMCT page, a UTC set
// and an almanac set in which no record is empty; a single gap there holds back every SV on that
// set.
void Nav_Mark_Pred_Complete(NavPageStore* ps) {
  bool common = ps->health_1_24_present && ps->health_25_32_present;
  for (int32_t i = 0; i < kSpecialPages; ++i) common = common && ps->special_present[i];
  for (int32_t i = 0; i < kNumSv; ++i) {
    bool ok = common && ps->eph_present[i][0] && ps->eph_present[i][1] && ps->eph_present[i][2] &&
              ps->nmct_present[i] && ps->utc_set_index[i] < 2 && ps->alm_set_index[i] < 2;
    if (ok) {
      const int32_t s = ps->alm_set_index[i];
      for (int32_t j = 0; j < kNumSv && ok; ++j) ok = ps->alm[s][j].time != 0;
    }
    ps->pred_complete[i] = ok ? 1 : 0;
  }
}

void Nav_Save_Page_Store(const NavPageStore* ps, NvImage* nv) {
  uint8_t* p = Nv_Record(nv, nvl::kNavPage);
  Le_Put_I32(p + kOffTime, ps->last_collect_time);
  Le_Put_U16(p + kOffTlm, ps->tlm_message);
  p[kOffFlags] = ps->alert_as_flags;
  std::memcpy(p + kOffBlock, ps->eph_block, kNumSv);
  for (int s = 0; s < 2; ++s) {
    for (int32_t i = 0; i < kNumSv; ++i) {
      // Two sets of 32 records, 32 bytes each: the record of SV 2 in set 1 lies at 44 + 1024 + 32
      // = 1100.
      uint8_t* r = p + kOffAlm + 1024 * s + 32 * i;
      const NavAlmPageRec& a = ps->alm[s][i];
      Le_Put_I32(r, a.time);
      r[4] = a.pad0[0];
      r[5] = a.pad0[1];
      std::memcpy(r + 6, a.words.b, kPageWordBytes);
      r[30] = a.pad1[0];
      r[31] = a.pad1[1];
    }
    p[kOffToa + s] = ps->set_toa[s];
    Le_Put_I32(p + kOffRef + 4 * s, ps->set_ref_time[s]);
    std::memcpy(p + kOffUtc + kPageWordBytes * s, ps->utc[s].b, kPageWordBytes);
    Le_Put_I32(p + kOffUtcRef + 4 * s, ps->utc_ref_time[s]);
    Le_Put_I32(p + kOffUtcRecv + 4 * s, ps->utc_recv_time[s]);
  }
  std::memcpy(p + kOffSetIdx, ps->alm_set_index, kNumSv);
  for (int32_t i = 0; i < 8; ++i) {
    std::memcpy(p + kOffSpecial + 25 * i, ps->special[i].b, kPageWordBytes);
    p[kOffSpecial + 25 * i + 24] = ps->special_present[i];
  }
  for (int32_t i = 0; i < kNumSv; ++i) std::memcpy(p + kOffNmct + kPageWordBytes * i, ps->nmct[i].b, kPageWordBytes);
  std::memcpy(p + kOffNmctFlag, ps->nmct_present, kNumSv);
  std::memcpy(p + kOffP17, ps->special[8].b, kPageWordBytes);
  p[kOffP17 + 24] = ps->special_present[8];
  std::memcpy(p + kOffUtcIdx, ps->utc_set_index, kNumSv);
  std::memcpy(p + kOffH124, ps->health_1_24.b, kPageWordBytes);
  p[kOffH124Flag] = ps->health_1_24_present;
  std::memcpy(p + kOffH2532, ps->health_25_32.b, kPageWordBytes);
  p[kOffH2532Flag] = ps->health_25_32_present;
  Le_Put_I32(p + kOffH2532Time, ps->health_25_32_time);
  // Sealed after the last write, since the restore takes the record only if Nv_Check accepts it.
  Nv_Seal(nv, nvl::kNavPage);
  // Complete collections into the ephemeris records (time, then the 72 bytes of words). One
  // collected before the receiver knew its time has no receive time: written, it would wipe the
  // time of the set the navigation message stored there, and the next start refuses a set
  // without one. It is written once a subframe of it comes again with the time known.
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    if (!ps->eph_present[i][0] || !ps->eph_present[i][1] || !ps->eph_present[i][2]) continue;
    if (ps->eph[i].time == 0) continue;
    uint8_t* r = Nv_Record(nv, nvl::Eph(sv));
    Le_Put_I32(r + 4, ps->eph[i].time);
    for (int k = 0; k < 3; ++k) std::memcpy(r + 8 + kPageWordBytes * k, ps->eph[i].sf[k].b, kPageWordBytes);
    Nv_Seal(nv, nvl::Eph(sv));
  }
}

void Nav_Restore_Page_Store(NavPageStore* ps, const NvImage* nv) {
  if (Nv_Check(nv, nvl::kNavPage)) {
    const uint8_t* p = Nv_Record(nv, nvl::kNavPage);
    ps->last_collect_time = Le_Get_I32(p + kOffTime);
    ps->tlm_message = Le_Get_U16(p + kOffTlm);
    ps->alert_as_flags = p[kOffFlags];
    std::memcpy(ps->eph_block, p + kOffBlock, kNumSv);
    for (int s = 0; s < 2; ++s) {
      for (int32_t i = 0; i < kNumSv; ++i) {
        const uint8_t* r = p + kOffAlm + 1024 * s + 32 * i;
        NavAlmPageRec& a = ps->alm[s][i];
        a.time = Le_Get_I32(r);
        a.pad0[0] = r[4];
        a.pad0[1] = r[5];
        std::memcpy(a.words.b, r + 6, kPageWordBytes);
        a.pad1[0] = r[30];
        a.pad1[1] = r[31];
      }
      ps->set_toa[s] = p[kOffToa + s];
      ps->set_ref_time[s] = Le_Get_I32(p + kOffRef + 4 * s);
      std::memcpy(ps->utc[s].b, p + kOffUtc + kPageWordBytes * s, kPageWordBytes);
      ps->utc_ref_time[s] = Le_Get_I32(p + kOffUtcRef + 4 * s);
      ps->utc_recv_time[s] = Le_Get_I32(p + kOffUtcRecv + 4 * s);
    }
    for (int32_t i = 0; i < kNumSv; ++i) {
      // Indexes from the image are held to 0, 1 or kPageNone, because they later select one of two
      // array elements.
      ps->alm_set_index[i] = p[kOffSetIdx + i] < 2 ? p[kOffSetIdx + i] : kPageNone;
      ps->utc_set_index[i] = p[kOffUtcIdx + i] < 2 ? p[kOffUtcIdx + i] : kPageNone;
      ps->eph_block[i] = ps->eph_block[i] < 84 ? ps->eph_block[i] : kPageNone;
      std::memcpy(ps->nmct[i].b, p + kOffNmct + kPageWordBytes * i, kPageWordBytes);
      ps->nmct_present[i] = p[kOffNmctFlag + i] ? 1 : 0;
    }
    for (int32_t i = 0; i < 8; ++i) {
      std::memcpy(ps->special[i].b, p + kOffSpecial + 25 * i, kPageWordBytes);
      ps->special_present[i] = p[kOffSpecial + 25 * i + 24] ? 1 : 0;
    }
    std::memcpy(ps->special[8].b, p + kOffP17, kPageWordBytes);
    ps->special_present[8] = p[kOffP17 + 24] ? 1 : 0;
    std::memcpy(ps->health_1_24.b, p + kOffH124, kPageWordBytes);
    ps->health_1_24_present = p[kOffH124Flag] ? 1 : 0;
    std::memcpy(ps->health_25_32.b, p + kOffH2532, kPageWordBytes);
    ps->health_25_32_present = p[kOffH2532Flag] ? 1 : 0;
    ps->health_25_32_time = Le_Get_I32(p + kOffH2532Time);
  }
  // Ephemerides come from their own records, even when the page record was rejected. In that case
  // eph_block is still kPageNone, and the first aging with a known time discards them.
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    if (!Nv_Check(nv, nvl::Eph(sv))) continue;
    const int32_t i = sv - 1;
    const uint8_t* r = Nv_Record(nv, nvl::Eph(sv));
    ps->eph[i].time = Le_Get_I32(r + 4);
    for (int k = 0; k < 3; ++k) {
      std::memcpy(ps->eph[i].sf[k].b, r + 8 + kPageWordBytes * k, kPageWordBytes);
      ps->eph_present[i][k] = 1;
    }
  }
}

void Nav_Restart_Page_Store(NavPageStore* ps, const NvImage* nv) {
  std::memset(ps, 0, sizeof *ps);
  Nav_Init_Page_Store(ps);
  Nav_Restore_Page_Store(ps, nv);
  // Lets the first window send. pred_complete is still 0 until Nav_Mark_Pred_Complete runs, so no
  // SV is withheld from collection at first.
  ps->armed = 1;
}
