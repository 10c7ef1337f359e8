/*
 * Picks a receiver mode level, its period and a diagnostic flag from the current mode, the stored
 * navigation data and the channel measurements. Data still to be collected is tested first and
 * ends in Continuous; the channels are counted only when nothing is due at this point of the
 * frame. The frame clock and page counter read here are the ones Nav_Track_Page_Cycle advances.
 */
#include "engine/navdata/meas_power_mode.h"

#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/nav_data_store.h"

namespace {

constexpr int64_t kEphMaxAge = 10800;   // s
constexpr int64_t kAlmMaxAge = 345600;  // s
constexpr int kElevUnknown = -99;

// Subframe 4 pages 1-25: SV index (24-31 for SVs 25-32) or a data page (52 and up).
constexpr uint8_t kSf4PageSv[25] = {57, 24, 25, 26, 27, 57, 28, 29, 30, 31, 57, 62, 52,
                                    53, 54, 57, 55, 56, 58, 59, 57, 60, 61, 62, 63};

bool Old(int64_t now, int32_t stamp, int64_t limit) { return now - stamp > limit; }

bool Alm_Missing_Or_Old(const MeasPowerIn* in, int sv_index) {
  if (sv_index < 0 || sv_index >= kNumSv) return false;
  return in->nav->alm_state[sv_index] == 0 || Old(in->now, in->nav->alm[sv_index].gps_seconds, kAlmMaxAge);
}

// A strong channel whose SV still lacks a (fresh) ephemeris keeps the receiver continuous.
bool Ephemeris_Needed(const MeasPowerIn* in) {
  const ChanMeasSet* m = in->meas;
  for (int c = 0; c < kNumChannels; ++c) {
    const int sv = m->sv[c];
    if (sv < 1 || sv > kNumSv || m->grade[c] <= 9 || m->level[c] <= 30) continue;
    const int el = in->elev != nullptr ? in->elev[sv - 1] : kElevUnknown;
    const bool have_eph = in->nav->eph_state[sv - 1] != 0;
    // A missing ephemeris is also wanted from an SV of unknown elevation; a stale one, below, only
    // above 4 degrees.
    if (!have_eph && (el > 4 || el == kElevUnknown)) return true;
    if (have_eph && el > 4 && Old(in->now, in->nav->eph[sv - 1].gps_seconds, kEphMaxAge)) return true;
  }
  return false;
}

// Almanac, ionosphere or UTC pages due in this part of the frame cycle.
bool Pages_Needed(const MeasPowerIn* in, int k) {
  const NavDataStore* nav = in->nav;
  const int p = nav->page_counter;
  // Clock values 15 to 18 fall in both windows, so there either block can ask for a page.
  if (k <= 18) {
    if (p == 0 || p == 25) return true;
    if (p >= 1 && p <= 25) {
      // Page 2 gives index 24, which is SV 25; page 1 gives 57, no SV, and skips the almanac test.
      const int s = kSf4PageSv[p - 1];
      if (s < 32 && Alm_Missing_Or_Old(in, s)) return true;
    }
    if (p == 18 && (nav->iono_valid == 0 || nav->utc_valid == 0 || Old(in->now, nav->iono.gps_seconds, kAlmMaxAge) ||
                    Old(in->now, nav->utc.gps_seconds, kAlmMaxAge)))
      return true;
  }
  if (k > 14) {
    if (p == 25) return true;
    if (p >= 1 && p <= kNumSv && Alm_Missing_Or_Old(in, p - 1)) return true;
  }
  return false;
}

// With rx_mode already 0 no level is sent and set_level stays -1; the flag is cleared all the
// same.
void Continuous(const MeasPowerIn* in, MeasPowerOut* out) {
  if (in->rx_mode != 0) {
    out->set_level = 0;
    out->period = 200;
  }
  out->flag29 = 0;
}

void Set_Level(int32_t m, int level, uint32_t period, MeasPowerOut* out) {
  // Already at this level: set_level keeps its initial -1.
  if (m == level) return;
  out->set_level = static_cast<int8_t>(level);
  out->period = period;
}

}  // namespace

void Meas_Decide_Power_Mode(const MeasPowerIn* in, MeasPowerOut* out) {
  *out = MeasPowerOut{-1, 0, -1};
  if ((in->mode_flags & 0x81) == 0 || in->nav == nullptr || in->meas == nullptr) return;
  // The waiting states 254 and 255 become -2 and -1, which like 0 lie outside both windows below.
  const int k = static_cast<int8_t>(in->nav->frame_clock);
  if (((k >= 1 && k <= 12) || (k >= 21 && k <= 127)) && Ephemeris_Needed(in)) return Continuous(in, out);
  if (k > 8 && k <= 24 && Pages_Needed(in, k)) return Continuous(in, out);

  int32_t m = in->rx_mode;
  // 5 equals none of the levels chosen below, so a receiver at mode 0 passes the next return and
  // still gets a command.
  if (in->nav->page_counter != 0 && m == 0 && in->nav->meas_counter > 4) m = 5;
  if (m < 1) return;

  // Starting at 5 satisfies the later count without any channel, so bit 0x80 leads to level 2
  // unless op_flags_hi selects 4.
  int na = (in->mode_flags & 0x80) != 0 ? 5 : 0;
  int nb = 0;
  for (int c = 0; c < kNumChannels; ++c) {
    if (in->meas->grade[c] <= 9) continue;
    // Status 0x7000 and above adds to neither sum. Three channels up to 0x5FFF and two from 0x6000
    // to 0x6FFF give na 3 and nb 2: level 3, 400 ms.
    const uint16_t s = in->meas->status_bits[c];
    if (s <= 0x5FFF)
      ++na;
    else if (s >= 0x6000 && s <= 0x6FFF)
      ++nb;
  }
  if ((in->op_flags_hi & 0x01) != 0) {
    Set_Level(m, 4, 1000, out);
  } else if (na < 5) {
    if (na + nb < 5) {
      out->set_level = 0;
      out->period = 0;
      out->flag29 = 0;
      return;
    }
    Set_Level(m, 3, 400, out);
  } else {
    Set_Level(m, 2, 200, out);
  }
  out->flag29 = 1;
}
