/*
 * Predicts the next navigation subframe of up to eleven SVs and packs it for the baseband.
 * Nav_Send_Subframe_Prediction does this at most once per six-second subframe, in a window near
 * its middle: it picks the SVs, flags those that Nav_Collect_Pages is to skip, reads words 3-10
 * from the page store, puts new TLM and HOW words in front and encodes the parity. The armed flag
 * in the store links successive calls: a sending pass clears it, and a later call near a subframe
 * edge sets it again.
 */
#include "engine/navdata/nav_page_predict.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/base/engine_constants.h"
#include "engine/navmsg/word_parity.h"

namespace {

bool Sv_On_Channel(const NavPredChan chans[16], int32_t sv, uint8_t* chan) {
  for (int32_t c = 0; c < 16; ++c)
    if (chans[c].sv == sv) {
      *chan = static_cast<uint8_t>(c);
      return true;
    }
  return false;
}

// Words 3-10 of the given subframe and page for an SV; false when missing.
bool Page_Data(const NavPageStore* ps, int32_t sv, int32_t subframe, int32_t page, uint32_t words[8]) {
  const int32_t i = sv - 1;
  if (subframe <= 3) {
    if (!ps->eph_present[i][subframe - 1]) return false;
    Nav_Get_Page_Words(&ps->eph[i].sf[subframe - 1], words);
    return true;
  }
  int32_t alm_sv = 0;
  if (subframe == 5 && page <= 24) alm_sv = page;
  // Pages 2-5 carry SVs 25-28 and pages 7-10 carry SVs 29-32, so page 7 gives 7 + 22 = 29.
  if (subframe == 4 && page >= 2 && page <= 5) alm_sv = page + 23;
  if (subframe == 4 && page >= 7 && page <= 10) alm_sv = page + 22;
  if (alm_sv) {
    // The set is the one this SV itself was last heard sending; kPageNone (255) fails the test
    // below, and time 0 marks an empty record.
    const uint8_t s = ps->alm_set_index[i];
    if (s > 1 || ps->alm[s][alm_sv - 1].time == 0) return false;
    Nav_Get_Page_Words(&ps->alm[s][alm_sv - 1].words, words);
    return true;
  }
  if (subframe == 5) {  // page 25
    if (!ps->health_1_24_present) return false;
    Nav_Get_Page_Words(&ps->health_1_24, words);
    return true;
  }
  int32_t id = 0;
  switch (page) {
    case 1:
    case 6:
    case 11:
    case 16:
    case 21:
      id = 57;
      break;
    case 12:
    case 24:
      id = 62;
      break;
    case 14:
      id = 53;
      break;
    case 15:
      id = 54;
      break;
    case 17:
      id = 55;
      break;
    case 19:
      id = 58;
      break;
    case 20:
      id = 59;
      break;
    case 22:
      id = 60;
      break;
    case 23:
      id = 61;
      break;
    case 13:
      if (!ps->nmct_present[i]) return false;
      Nav_Get_Page_Words(&ps->nmct[i], words);
      return true;
    case 18: {
      const uint8_t s = ps->utc_set_index[i];
      if (s > 1) return false;
      Nav_Get_Page_Words(&ps->utc[s], words);
      return true;
    }
    case 25:
      if (!ps->health_25_32_present) return false;
      Nav_Get_Page_Words(&ps->health_25_32, words);
      return true;
    default:
      return false;
  }
  const int32_t k = Nav_Special_Page_Index(id);
  if (k < 0 || !ps->special_present[k]) return false;
  Nav_Get_Page_Words(&ps->special[k], words);
  return true;
}

}  // namespace

void Nav_Encode_Subframe(const uint32_t data24[10], uint32_t out30[10]) {
  uint32_t d29 = 0, d30 = 0;
  for (int32_t n = 0; n < 10; ++n) {
    // The parity of words 1 and 3 starts from zero bits, because the word before each ends in D29
    // = D30 = 0.
    if (n == 0 || n == 2) d29 = d30 = 0;
    uint32_t word = data24[n] & 0xFFFFFFu;
    uint32_t tx = Nav_Encode_Word(d29, d30, word);
    if (n == 1) {
      // Tries the four values of the two low data bits until both final parity bits are zero,
      // which word 3 relies on.
      for (uint32_t t = 0; t < 4; ++t) {
        word = (data24[n] & 0xFFFFFCu) | t;
        tx = Nav_Encode_Word(d29, d30, word);
        if ((tx & 0x3u) == 0) break;
      }
    }
    out30[n] = tx;
    d29 = (tx >> 1) & 1u;
    d30 = tx & 1u;
  }
}

// Well-tracked channels come first, in channel order, and the remaining places go by elevation, so
// a low SV with a strong channel is preferred to a high one without. The taken flags keep an SV on
// two channels from being picked twice.
int32_t Nav_Pick_Pred_SVs(const NavPredChan chans[16], const int8_t elevation[32], uint8_t picked[kPredMaxSvs],
                          uint8_t sv_chan[kPredMaxSvs]) {
  int32_t n = 0;
  bool taken[33] = {};
  for (int32_t c = 0; c < 16 && n < kPredMaxSvs; ++c) {
    const NavPredChan& ch = chans[c];
    if (ch.sv < 1 || ch.sv > 32 || taken[ch.sv]) continue;
    if (ch.status > 48 && ch.track_count > 3 && ch.count16 > 99) {
      taken[ch.sv] = true;
      picked[n] = ch.sv;
      sv_chan[n++] = static_cast<uint8_t>(c);
    }
  }
  // Then by elevation, highest first, equal elevations in SV order.
  uint8_t order[32];
  for (int32_t i = 0; i < 32; ++i) order[i] = static_cast<uint8_t>(i + 1);
  for (int32_t i = 1; i < 32; ++i)
    for (int32_t j = i; j > 0 && elevation[order[j] - 1] > elevation[order[j - 1] - 1]; --j) {
      const uint8_t t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
    }
  for (int32_t i = 0; i < 32 && n < kPredMaxSvs; ++i) {
    const uint8_t sv = order[i];
    uint8_t chan = 0;
    if (elevation[sv - 1] < 0 || taken[sv] || !Sv_On_Channel(chans, sv, &chan)) continue;
    taken[sv] = true;
    picked[n] = sv;
    sv_chan[n++] = chan;
  }
  return n;
}

void Nav_Select_Pred_SVs(NavPageStore* ps, const NavPredChan chans[16], const uint8_t* picked, int32_t n,
                         uint8_t mode_on) {
  // Clearing comes before the mode test, so switching the mode off returns the SVs to normal
  // collection.
  std::memset(ps->pred_selected, 0, sizeof ps->pred_selected);
  if (!mode_on) return;
  for (int32_t k = 0; k < n; ++k) {
    const uint8_t sv = picked[k];
    uint8_t chan = 0;
    if (sv < 1 || sv > 32 || !ps->pred_complete[sv - 1] || !Sv_On_Channel(chans, sv, &chan)) continue;
    if (chans[chan].grade <= 18) ps->pred_selected[sv - 1] = 1;
  }
}

int32_t Nav_Send_Subframe_Prediction(NavPageStore* ps, const RxTime* rx, uint32_t tick, const NavPredChan chans[16],
                                     const int8_t elevation[32], uint8_t mode_on, NavPredPacket out[kPredMaxSvs]) {
  if (rx->time_class <= 10 || !std::isfinite(rx->tow) || !std::isfinite(rx->clock_bias)) return 0;
  double t;
  int16_t week;
  Nav_Rx_Time_At_Tick(rx, tick, &t, &week);
  // The 25 pages repeat every 750 s, with five 6 s subframes to a page: t = 100 gives page 4,
  // subframe 2 and s = 4.0, the last moment of the window.
  int32_t page = 1 + static_cast<int32_t>(std::floor(std::fmod(t, 750.0) / 30.0));
  int32_t subframe = 1 + static_cast<int32_t>(std::floor(std::fmod(t, 30.0) / 6.0));
  const float s = static_cast<float>(std::fmod(t, 6.0));
  if (page < 1 || page > 25 || subframe < 1 || subframe > 5) return 0;
  if (!(s >= 2.5f && s <= 4.0f && ps->armed)) {
    // Re-arming waits for the edge of a subframe, so further calls in the same window send nothing
    // more.
    if (!ps->armed && (s < 1.0f || s > 5.0f)) ps->armed = 1;
    return 0;
  }
  int32_t next_sf = subframe + 1;
  int32_t next_page = page;
  if (next_sf > 5) {
    next_sf = 1;
    next_page = page == 25 ? 1 : page + 1;
  }
  int64_t next_start = (static_cast<int64_t>(std::floor(t / 6.0)) + 1) * 6;
  // 604800 is not a multiple of 750, so the week end cuts the page cycle short: at t = 604796, in
  // page 10 subframe 5, the next is page 1 subframe 1 and not page 11.
  if (next_start >= kSecondsPerWeek) {
    next_start -= kSecondsPerWeek;
    next_sf = 1;
    next_page = 1;
  }
  uint8_t picked[kPredMaxSvs], sv_chan[kPredMaxSvs];
  const int32_t n = Nav_Pick_Pred_SVs(chans, elevation, picked, sv_chan);
  Nav_Select_Pred_SVs(ps, chans, picked, n, mode_on);

  uint32_t data[10];
  data[0] = 0x8B0000u | ps->tlm_message;
  // The HOW counts to the start of the subframe after the one being built: next_start 102 gives 17
  // + 1 = 18.
  uint32_t how_count = static_cast<uint32_t>(next_start / 6 + 1);
  if (how_count >= 100800) how_count = 0;  // the week ends: the count starts again
  data[1] =
      (how_count << 7) | (static_cast<uint32_t>(ps->alert_as_flags & 3u) << 5) | (static_cast<uint32_t>(next_sf) << 2);
  int32_t sent = 0;
  for (int32_t k = 0; k < n; ++k) {
    const NavPredChan& ch = chans[sv_chan[k]];
    double t_ch = std::fmod(ch.period_count * 1.5 + ch.chip_count / 1023000.0, kWeekSeconds);
    if (t_ch < 0) t_ch += kWeekSeconds;
    // Seconds from the channel's own time to the subframe start; the week is added when the start
    // lies past the week end, as in 0 - 604797 + 604800 = 3.
    double d = static_cast<double>(next_start) - t_ch;
    if (d < 0) d += kWeekSeconds;
    const uint32_t start_tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(d)) * 1000) + ch.ms_tick;
    // A missing page skips just this SV, so fewer packets than picks may result.
    if (!Page_Data(ps, picked[k], next_sf, next_page, data + 2)) continue;
    uint32_t tx[10];
    Nav_Encode_Subframe(data, tx);
    NavPredPacket& p = out[sent++];
    p.words[0] = picked[k];
    p.words[1] = static_cast<uint16_t>(start_tick >> 16);
    p.words[2] = static_cast<uint16_t>(start_tick);
    for (int w = 0; w < 10; ++w) {
      p.words[3 + 2 * w] = static_cast<uint16_t>(tx[w] >> 16);
      p.words[4 + 2 * w] = static_cast<uint16_t>(tx[w]);
    }
  }
  ps->armed = 0;
  return sent;
}
