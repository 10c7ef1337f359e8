/*
 * Copies the Klobuchar and UTC fields out of the subframe's data words as raw integers. No scale
 * factor is applied and no value is checked here, so the result is 1 whatever the content.
 */
#include "engine/navmsg/nav_iono_utc.h"

#include "engine/base/nav_bits.h"

namespace {
int8_t S8(uint32_t word, int32_t low) { return static_cast<int8_t>(Nav_Bits_S(Nav_Bits_U(word, low, 8), 8)); }
}  // namespace

int32_t Nav_Decode_Iono_UTC(const SubframeWords* sf, IonoParams* iono, UtcParams* utc) {
  const uint32_t* w = sf->words;  // w[2] is word 3
  iono->alpha[0] = S8(w[2], 8);
  iono->alpha[1] = S8(w[2], 0);
  iono->alpha[2] = S8(w[3], 16);
  iono->alpha[3] = S8(w[3], 8);
  iono->beta[0] = S8(w[3], 0);
  iono->beta[1] = S8(w[4], 16);
  iono->beta[2] = S8(w[4], 8);
  iono->beta[3] = S8(w[4], 0);

  utc->a1 = Nav_Bits_S(w[5], 24);
  // The 24 high bits fill one word and the 8 low bits lead the next, so the sign bit already lands
  // in bit 31 and needs no extension.
  utc->a0 = static_cast<int32_t>(((w[6] & 0xFFFFFFu) << 8) | Nav_Bits_U(w[7], 16, 8));
  utc->tot = static_cast<uint8_t>(Nav_Bits_U(w[7], 8, 8));
  utc->wnt = static_cast<uint8_t>(Nav_Bits_U(w[7], 0, 8));
  utc->dt_ls = S8(w[8], 16);
  utc->wn_lsf = static_cast<uint8_t>(Nav_Bits_U(w[8], 8, 8));
  utc->dn = static_cast<uint8_t>(Nav_Bits_U(w[8], 0, 8));
  utc->dt_lsf = S8(w[9], 16);
  return 1;
}
