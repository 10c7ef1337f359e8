// Fuzz target: arbitrary bytes as received subframe words, ephemeris and almanac records.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/measure/nav_alm_decode.h"
#include "engine/measure/nav_eph_decode.h"
#include "engine/measure/nav_iono_utc.h"
#include "engine/measure/nav_subframe.h"
#include "engine/measure/sv_state.h"
#include "engine/measure/word_parity.h"

namespace {
// Assembles a little-endian word, with bytes past the end of the input read as zero. Callers can
// therefore ask for any word index, whatever the input size.
uint32_t Word(const uint8_t* data, size_t size, size_t i) {
  uint32_t w = 0;
  for (size_t k = 0; k < 4; ++k) w |= static_cast<uint32_t>(4 * i + k < size ? data[4 * i + k] : 0) << (8 * k);
  return w;
}
}  // namespace

// Words are taken from fixed places in the input: 0-9 subframe, 10 reference week, 11-34
// ephemeris, 35-36 week and seconds, 37-46 almanac. An input of 188 bytes fills them all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SubframeWords sf;
  for (size_t i = 0; i < 10; ++i) sf.words[i] = Word(data, size, i);
  Nav_Has_Preamble(&sf);
  Nav_Get_Subframe_ID(&sf);
  Nav_Get_HOW_TOW(&sf);
  Nav_Get_IOD(&sf);
  Nav_Get_Page_SV_ID(&sf);
  // Gives a reference week from -1000 to 64535, so negative weeks are tried as well.
  const int32_t ref_week = static_cast<int32_t>(Word(data, size, 10) & 0xFFFF) - 1000;
  Nav_Get_Full_Week(&sf, ref_week);
  IonoParams iono;
  UtcParams utc;
  Nav_Decode_Iono_UTC(&sf, &iono, &utc);
  uint8_t h24[24], h8[8];
  Nav_Decode_Health_1_24(&sf, h24);
  Nav_Decode_Health_25_32(&sf, h8);

  RawEphRecord eph{};
  for (size_t i = 0; i < 24; ++i) eph.eph.words[i] = Word(data, size, 11 + i);
  // The mask and offset keep the week between -100 and 32667, while the seconds below take any
  // 32-bit value.
  const int32_t week = static_cast<int32_t>(Word(data, size, 35) & 0x7FFF) - 100;
  const int32_t sow = static_cast<int32_t>(Word(data, size, 36));
  SvEphemeris e{};
  Nav_Decode_Eph_Words(week, sow, &eph, &e);
  const NavRxTime rx{week, 1, static_cast<double>(sow), 5};
  RawAlmRecord alm{};
  alm.gps_seconds = static_cast<int32_t>(Word(data, size, 37));
  alm.week = static_cast<int16_t>(Word(data, size, 38));
  for (size_t i = 0; i < 8; ++i) alm.words[i] = Word(data, size, 39 + i);
  Nav_Check_Eph_Plausible(static_cast<int32_t>(data[size > 0 ? 0 : 0] % 40) - 4, &eph.eph, &rx, &alm);
  SvAlmanac a{};
  Nav_Decode_Alm_Words(&alm, &a);
  SvState st{};
  // Runs whatever the ephemeris decoder returned; e starts zeroed, so its fields are defined even
  // if nothing was decoded.
  Sv_Calc_State(kSvSourceEphemeris, 0, week, sow, &e, &st);
  SvStateAtTime at{};
  Sv_Propagate_State(600, week, sow, 2e7, &st, &at);
  SvEphemeris ae{};
  Sv_Alm_To_Eph(&a, &ae);
  // Reuses st, so this has to come after Sv_Propagate_State, which needs the ephemeris-based
  // state.
  Sv_Calc_State(kSvSourceAlmanac, 0, week, sow, &ae, &st);
  uint32_t d24;
  // The top two bits of the first word go in as separate arguments; 0xC0000000 would give 1 and 1.
  Nav_Check_Word(sf.words[0] >> 31, (sf.words[0] >> 30) & 1u, sf.words[1], &d24);
  return 0;
}
