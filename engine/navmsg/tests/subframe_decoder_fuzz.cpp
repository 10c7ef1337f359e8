// Fuzz target: subframes 1-5 sent as 30-bit words with valid parity (or one flipped bit), checked
// word by word as received, then decoded: ephemeris from subframes 1-3, almanac and health pages,
// ionosphere and UTC. Layout of the input:
//   byte 0  mode: bit 0 flips one bit (at the place byte 1 gives), bit 1 starts with D30* = 1
//   byte 1  flip position; byte 2  reference week offset
//   then subframes of 25 bytes: a head byte (subframe ID = 1 + head % 5; for subframes 4 and 5,
//   (head >> 3) & 3 picks the page: as given, 18 (ionosphere/UTC) or 25 (health)), then words 3-10.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/nav_iono_utc.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/navmsg/sv_state.h"
#include "engine/navmsg/word_parity.h"

namespace {

constexpr size_t kSubframeBytes = 25;

// Source words (24 data bits each) of one subframe from the input.
void SourceWords(const uint8_t* p, uint32_t tow_count, SubframeWords* sf) {
  const uint32_t id = 1u + p[0] % 5u;
  sf->words[0] = 0x8Bu << 16;
  sf->words[1] = ((tow_count & 0x1FFFFu) << 7) | (id << 2);
  for (int w = 0; w < 8; ++w) {
    sf->words[2 + w] =
        (static_cast<uint32_t>(p[1 + 3 * w]) << 16) | (static_cast<uint32_t>(p[2 + 3 * w]) << 8) | p[3 + 3 * w];
  }
  if (id >= 4) {
    // Data ID 1 and the page's SV ID: 56 = page 18 of subframe 4, 63 / 51 = page 25 of subframe 4 / 5.
    static constexpr uint32_t kPageIds[2][4] = {{0, 56, 63, 56}, {0, 51, 51, 51}};
    const uint32_t page = kPageIds[id - 4][(p[0] >> 3) & 3u];
    if (page != 0) sf->words[2] = (sf->words[2] & 0x00FFFFu) | (1u << 22) | (page << 16);
  }
}

// Sends the words with parity, flips a bit of the line when asked, and checks the received words.
uint16_t SendAndReceive(SubframeWords* sf, uint32_t* d29, uint32_t* d30, int flip_bit) {
  uint32_t line[10];
  for (int w = 0; w < 10; ++w) {
    line[w] = Nav_Encode_Word(*d29, *d30, sf->words[w]);
    *d29 = (line[w] >> 1) & 1u;
    *d30 = line[w] & 1u;
  }
  if (flip_bit >= 0) line[flip_bit / 30] ^= 1u << (flip_bit % 30);
  uint16_t errors = 0;
  uint32_t r29 = 0, r30 = 0;
  for (int w = 0; w < 10; ++w) {
    if (w > 0) {
      r29 = (line[w - 1] >> 1) & 1u;
      r30 = line[w - 1] & 1u;
    }
    if (!Nav_Check_Word(r29, r30, line[w], &sf->words[w])) errors = static_cast<uint16_t>(errors | (1u << w));
  }
  return errors;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const int flip_bit = (mode & 1u) ? data[1] % 300 : -1;
  const int32_t ref_week = 1600 + data[2] * 4;
  data += 3;
  size -= 3;
  uint32_t d29 = 0, d30 = (mode & 2u) ? 1u : 0u;
  SubframeWords eph_sf[3] = {};
  bool have[3] = {false, false, false};
  uint32_t tow_count = 1000;
  int32_t week = ref_week;
  for (size_t off = 0; off + kSubframeBytes <= size; off += kSubframeBytes, ++tow_count) {
    SubframeWords sf;
    SourceWords(data + off, tow_count, &sf);
    const uint16_t errors = SendAndReceive(&sf, &d29, &d30, off == 0 ? flip_bit : -1);
    if (errors != 0 || !Nav_Has_Preamble(&sf)) continue;
    const int32_t id = Nav_Get_Subframe_ID(&sf);
    // A word that passed parity reads back as it was sent.
    if (Nav_Get_HOW_TOW(&sf) != static_cast<int32_t>(tow_count & 0x1FFFFu) * 6) __builtin_trap();
    Nav_Get_IOD(&sf);
    if (id >= 1 && id <= 3) {
      if (id == 1) week = Nav_Get_Full_Week(&sf, ref_week);
      eph_sf[id - 1] = sf;
      have[id - 1] = true;
      continue;
    }
    const int32_t page = Nav_Get_Page_SV_ID(&sf);
    if (id == 4 && page == 56) {
      IonoParams iono;
      UtcParams utc;
      Nav_Decode_Iono_UTC(&sf, &iono, &utc);
    } else if (id == 4 && page == 63) {
      uint8_t h8[8];
      Nav_Decode_Health_25_32(&sf, h8);
    } else if (id == 5 && page == 51) {
      uint8_t h24[24];
      Nav_Decode_Health_1_24(&sf, h24);
    } else if (page >= 1 && page <= 32) {
      RawAlmRecord alm{};
      alm.week = static_cast<int16_t>(week);
      alm.gps_seconds = week * 604800 + static_cast<int32_t>(tow_count) * 6;
      std::memcpy(alm.words, &sf.words[2], sizeof alm.words);
      Nav_Is_Alm_Health_OK(&alm);
      Nav_Get_Alm_Byte14(&alm);
      SvAlmanac a{};
      Nav_Decode_Alm_Words(&alm, &a);
      SvEphemeris ae{};
      Sv_Alm_To_Eph(&a, &ae);
      SvState st{};
      Sv_Calc_State(kSvSourceAlmanac, 0, week, static_cast<int32_t>(tow_count) * 6, &ae, &st);
    }
  }
  if (!(have[0] && have[1] && have[2])) return 0;
  RawEphRecord eph{};
  for (int s = 0; s < 3; ++s) std::memcpy(&eph.eph.words[8 * s], &eph_sf[s].words[2], 8 * sizeof(uint32_t));
  const int32_t sow = static_cast<int32_t>(tow_count % 100800) * 6;
  const NavRxTime rx{week, 1, static_cast<double>(sow), 5};
  Nav_Check_Eph_Plausible(static_cast<int32_t>(mode >> 3), &eph.eph, &rx, nullptr);
  SvEphemeris e{};
  Nav_Decode_Eph_Words(week, sow, &eph, &e);
  SvState st{};
  Sv_Calc_State(kSvSourceEphemeris, 0, week, sow, &e, &st);
  SvStateAtTime at{};
  Sv_Propagate_State(600, week, sow, 2e7, &st, &at);
  return 0;
}
