/*
 * Takes one SV's aided ephemeris from the assistance store, rebuilds its full clock time and
 * returns it if it is fresh and consistent. The state byte drives this: zero means empty, the two
 * low bits tell the kind, and the top bit marks an entry already examined. Extended entries also
 * get a clock adjustment and a check against recorded orbit disagreements.
 */
#include "engine/navdata/eph_aid.h"
#include "engine/timegeo/gps_time.h"

#include <cmath>

#include "engine/store/aid_store.h"
#include "engine/navmsg/eph_words.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/navmsg/nav_subframe.h"

namespace {
constexpr int64_t kAidSpan = 266400;
}  // namespace

int32_t Core_Get_Eph_Aid(AidStore* aid, const NvImage* nv, const NavDataStore* nav, int32_t sv, int64_t t,
                         RawEphRecord* out) {
  if (sv < 1 || sv > 32) return 0;
  uint8_t& state = aid->eph_state[sv - 1];
  RawEphRecord rec{};
  Nav_Unpack_Eph_Short(&aid->eph[sv - 1], &rec);
  // This word is kept apart from the short record, so it has to be put in after the unpacking.
  rec.eph.words[Eph_Word_Index(1, 7)] = aid->eph_tgd_word[sv - 1];
  const int64_t rec_time = rec.gps_seconds;
  if (state && t > kGpsSecondsNoTime && t - rec_time > kAidSpan) state = 0;
  if (state == 0 || (state & 0x80u)) return 0;
  // Set before the tests below, so an entry that fails them is not examined again.
  state = static_cast<uint8_t>(state | 0x80u);

  const int64_t week10 = (rec.eph.words[0] >> 14) & 0x3FFu;
  const int64_t toc = static_cast<int64_t>(rec.eph.words[5] & 0xFFFFu) * 16;
  int64_t dt = (week10 + 1024) * kSecondsPerWeek + toc - rec_time;
  if (rec_time > kGpsSecondsNoTime && dt > 618105600)
    dt -= kGpsRolloverSeconds * (1 + (dt - 618105601) / kGpsRolloverSeconds);
  // Repairs a week number that is one off near the week boundary. With toc 0 and a record time of
  // 597600 s into the same numbered week, dt is -597600 and becomes 7200.
  if (dt < -kAidSpan && toc < 266400)
    dt += kSecondsPerWeek;
  else if (dt > kAidSpan && toc > 338400)
    dt -= kSecondsPerWeek;
  // A time of 0 skips the freshness test, but the clock time must still lie within 266399 s of the
  // record time.
  const bool usable = rec_time > kGpsSecondsNoTime && (t == 0 || (rec_time > t - kAidSpan && rec_time < t + 21600)) &&
                      dt >= -266399 && dt <= 266399;
  if (!usable) return 0;
  int32_t result = ((state & 0x2u) && !(state & 0x1u)) ? 2 : 1;
  if (result == 2) {
    Nav_Adjust_Eph_Clock(nv, sv, &rec);
    // The sum is the clock reference time in full GPS seconds; a recorded disagreement close
    // enough to it withdraws the entry.
    if (Nav_Check_Eph_Age(nv, nav, sv, rec_time + dt)) result = 0;
  }
  if (result) *out = rec;
  return result;
}
