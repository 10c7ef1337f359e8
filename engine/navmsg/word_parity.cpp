/*
 * Computes, adds and checks the six parity bits that close each 30-bit word, using one mask per
 * parity bit and the last two bits of the previous word. The encoder and the single-word check
 * work on source data and undo or apply the inversion themselves. The list check instead sums the
 * bits as received and corrects the data afterwards, so its carries differ for the last two parity
 * bits.
 */
#include "engine/navmsg/word_parity.h"

#include <bit>

const uint32_t kParityMasks[6] = {0x3B1F3480u, 0x1D8F9A40u, 0x2EC7CD00u, 0x1763E680u, 0x2BB1F340u, 0x0B7A89C0u};

namespace {
uint32_t Par(uint32_t x) { return static_cast<uint32_t>(std::popcount(x & kWordDataMask)) & 1u; }
}  // namespace

uint32_t Nav_Parity_Bit(uint32_t carry, uint32_t masked_word) {
  return (static_cast<uint32_t>(std::popcount(masked_word & kWordDataMask)) + carry) & 1u;
}

int32_t Nav_Has_Preamble(const SubframeWords* sf) { return ((sf->words[0] >> 16) & 0xFFu) == 0x8Bu ? 1 : 0; }

uint32_t Nav_Calc_Parity(uint32_t d29s, uint32_t d30s, uint32_t data24) {
  const uint32_t x = (data24 & 0xFFFFFFu) << 6;
  d29s &= 1u;
  d30s &= 1u;
  const uint32_t p25 = d29s ^ Par(x & kParityMasks[0]);
  const uint32_t p26 = d30s ^ Par(x & kParityMasks[1]);
  const uint32_t p27 = d29s ^ Par(x & kParityMasks[2]);
  const uint32_t p28 = d30s ^ Par(x & kParityMasks[3]);
  const uint32_t p29 = d30s ^ Par(x & kParityMasks[4]);
  const uint32_t p30 = d29s ^ Par(x & kParityMasks[5]);
  return (p25 << 5) | (p26 << 4) | (p27 << 3) | (p28 << 2) | (p29 << 1) | p30;
}

uint32_t Nav_Encode_Word(uint32_t d29s, uint32_t d30s, uint32_t data24) {
  const uint32_t sent = (data24 ^ ((d30s & 1u) ? 0xFFFFFFu : 0u)) & 0xFFFFFFu;
  // Parity is taken over the source data, not the inverted bits that are sent.
  return (sent << 6) | Nav_Calc_Parity(d29s, d30s, data24);
}

int32_t Nav_Check_Word(uint32_t d29s, uint32_t d30s, uint32_t word30, uint32_t* data24) {
  const uint32_t data = ((word30 >> 6) ^ ((d30s & 1u) ? 0xFFFFFFu : 0u)) & 0xFFFFFFu;
  *data24 = data;
  // The data have been stored by now even if parity fails, so callers must look at the result
  // before using them.
  return Nav_Calc_Parity(d29s, d30s, data) == (word30 & 0x3Fu) ? 1 : 0;
}

int32_t Rtcm_Check_Header_Parity(uint32_t word) {
  const uint32_t data = (word >> 6) & 0xFFFFFFu;
  return Nav_Calc_Parity((word >> 31) & 1u, (word >> 30) & 1u, data) == (word & 0x3Fu) ? 1 : 0;
}

void Rtcm_Check_Word_Parity(uint32_t* words, int32_t n, uint32_t* fail_mask, uint32_t* inversion_mask) {
  *fail_mask = 0;
  *inversion_mask = 0;
  if (n <= 0) return;
  // Words beyond the 31st are neither checked nor re-inverted. For n = 3, a failure in the second
  // word alone gives a fail mask of binary 010.
  if (n > 31) n = 31;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t w = words[i];
    const uint32_t d29s = (w >> 31) & 1u;
    const uint32_t d30s = (w >> 30) & 1u;
    // Parity from the bits as received: D25-D28 cover an even number of data
    // bits, D29 and D30 an odd number, which absorbs the inversion.
    const uint32_t p25 = Nav_Parity_Bit(d29s, w & kParityMasks[0]);
    const uint32_t p26 = Nav_Parity_Bit(d30s, w & kParityMasks[1]);
    const uint32_t p27 = Nav_Parity_Bit(d29s, w & kParityMasks[2]);
    const uint32_t p28 = Nav_Parity_Bit(d30s, w & kParityMasks[3]);
    // D29 starts from D30* and covers 15 data bits. When D30* is 1 the inverted bits flip that sum
    // once more, so the two cancel and the carry is 0. D30 covers 13 bits, and there the inversion
    // adds D30* to its own carry D29*.
    const uint32_t p29 = Nav_Parity_Bit(0, w & kParityMasks[4]);
    const uint32_t p30 = Nav_Parity_Bit(d29s ^ d30s, w & kParityMasks[5]);
    const uint32_t parity = (p25 << 5) | (p26 << 4) | (p27 << 3) | (p28 << 2) | (p29 << 1) | p30;
    *fail_mask = (*fail_mask << 1) | (parity != (w & 0x3Fu) ? 1u : 0u);
    // Inverted words lose their parity and bits 31-30 here, pass or fail, so they cannot be
    // checked a second time. Words with D30* = 0 stay as they were.
    if (d30s) words[i] = (~w) & kWordDataMask;
    *inversion_mask = (*inversion_mask << 1) | d30s;
  }
}
