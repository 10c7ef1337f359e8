// Broadcast ephemeris decoding and plausibility of a newly received ephemeris.
#pragma once
#include <cstdint>
#include "engine/base/nav_records.h"

// Fills eph from the record's words; 1 when usable at the given full week and
// seconds of week, else 0. The SV number field is left as it was.
int32_t Nav_Decode_Eph_Words(int32_t week, int32_t sow, const RawEphRecord* rec, SvEphemeris* eph);

// Receiver time as the plausibility check reads it.
struct NavRxTime {
  int32_t week;  // full GPS week
  uint8_t time_known;
  double tow;  // s
  int32_t uncertainty_class;
};

// sv_index 0-31; words: subframes 1-3 words 3-10; alm: the SV's stored almanac
// or null. 1 when plausible.
int32_t Nav_Check_Eph_Plausible(int32_t sv_index, const RawEphWords* words, const NavRxTime* rx,
                                const RawAlmRecord* alm);
