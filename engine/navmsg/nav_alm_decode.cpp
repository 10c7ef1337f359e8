/*
 * Turns GPS almanac pages into orbit and clock values in physical units, and health pages into
 * usable flags. Each field is cut from a 24-bit data word, sign-extended where it is signed and
 * scaled by a power of two; angles sent in semicircles are multiplied by pi. The flags for single
 * almanacs and for whole health pages go through one shared mask of bad codes, and no state is
 * kept between calls.
 */
#include "engine/navmsg/nav_alm_decode.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/base/nav_bits.h"

namespace {

// Unusable 5-bit signal-health codes.
constexpr uint32_t kBadHealthMask = (1u << 2) | (1u << 3) | (1u << 11) | (1u << 12) | (1u << 20) | (1u << 21) |
                                    (1u << 23) | (1u << 24) | (1u << 28) | (1u << 29) | (1u << 30) | (1u << 31);

double Scale(double count, int32_t pow2) { return std::ldexp(count, pow2); }

}  // namespace

// Code 28 hits a set bit and gives 0, code 0 gives 1. Masking to five bits keeps the shift below
// 32, where it would be undefined.
int32_t Nav_Is_Health_OK(uint32_t code5) { return (kBadHealthMask >> (code5 & 0x1Fu)) & 1u ? 0 : 1; }

int32_t Nav_Decode_Alm_Words(const RawAlmRecord* rec, SvAlmanac* alm) {
  const uint32_t* w = rec->words;  // w[0] is page word 3
  alm->e = static_cast<float>(Scale(Nav_Bits_U(w[0], 0, 16), -21));
  alm->toa = static_cast<int32_t>(Nav_Bits_U(w[1], 16, 8)) * 4096;
  // The page carries the inclination as an offset from 0.3 semicircles, so a count of 0 means 54
  // degrees.
  alm->i = static_cast<float>(0.3 * kGpsPi + Scale(Nav_Bits_S(Nav_Bits_U(w[1], 0, 16), 16), -19) * kGpsPi);
  alm->omega_dot = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(w[2], 8, 16), 16), -38) * kGpsPi);
  alm->health = static_cast<uint8_t>(Nav_Bits_U(w[2], 0, 5));
  alm->sqrt_a = Scale(Nav_Bits_U(w[3], 0, 24), -11);
  alm->omega0 = Scale(Nav_Bits_S(w[4], 24), -23) * kGpsPi;
  alm->omega = Scale(Nav_Bits_S(w[5], 24), -23) * kGpsPi;
  alm->m0 = Scale(Nav_Bits_S(w[6], 24), -23) * kGpsPi;
  // af0 is split around af1: its upper 8 bits are bits 23-16 and its lower 3 are bits 4-2. They
  // must be joined before the sign is extended from bit 10.
  const uint32_t af0 = (Nav_Bits_U(w[7], 16, 8) << 3) | Nav_Bits_U(w[7], 2, 3);
  alm->af0 = static_cast<float>(Scale(Nav_Bits_S(af0, 11), -20));
  alm->af1 = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(w[7], 5, 11), 11), -38));
  alm->week = rec->week;
  return (alm->sqrt_a >= 4000.0 && alm->sqrt_a <= 7000.0) ? 1 : 0;
}

int32_t Nav_Is_Alm_Health_OK(const RawAlmRecord* rec) { return Nav_Is_Health_OK(Nav_Bits_U(rec->words[2], 0, 5)); }

int32_t Nav_Get_Alm_Byte14(const RawAlmRecord* rec) { return static_cast<int32_t>(Nav_Bits_U(rec->words[1], 16, 8)); }

int32_t Nav_Get_Page_Byte14(const SubframeWords* sf) { return static_cast<int32_t>(Nav_Bits_U(sf->words[3], 16, 8)); }

void Nav_Decode_Health_1_24(const SubframeWords* sf, uint8_t usable[24]) {
  for (int32_t sv = 0; sv < 24; ++sv) {
    const uint32_t word = sf->words[3 + sv / 4];  // words 4-9
    // Four 6-bit fields per word, highest first: index 5 (SV 6) is in words[4] at shift 12. The
    // top bit of the six is then dropped, so only the signal code decides.
    const uint32_t h6 = Nav_Bits_U(word, 18 - 6 * (sv % 4), 6);
    usable[sv] = static_cast<uint8_t>(Nav_Is_Health_OK(h6 & 0x1Fu));
  }
}

void Nav_Decode_Health_25_32(const SubframeWords* sf, uint8_t usable[8]) {
  uint32_t h6[8];
  h6[0] = Nav_Bits_U(sf->words[7], 0, 6);                                               // SV 25: word 8
  for (int32_t k = 0; k < 4; ++k) h6[1 + k] = Nav_Bits_U(sf->words[8], 18 - 6 * k, 6);  // SVs 26-29: word 9
  for (int32_t k = 0; k < 3; ++k) h6[5 + k] = Nav_Bits_U(sf->words[9], 18 - 6 * k, 6);  // SVs 30-32: word 10
  for (int32_t k = 0; k < 8; ++k) usable[k] = static_cast<uint8_t>(Nav_Is_Health_OK(h6[k] & 0x1Fu));
}
