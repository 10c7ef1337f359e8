/*
 * Checks the parity code against a slow reference that follows the equations bit by bit. Random
 * words are encoded, checked, damaged and checked again, and the same words go through the RTCM
 * form, so the two interfaces are held to one result. Fixed cases cover the mask limits, the
 * preamble and an empty word list.
 */
#include "engine/navmsg/word_parity.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// IS-GPS-200 parity equations as lists of source data bits (d1..d24).
const std::vector<int> kEq[6] = {
    {1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23},    {2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24},
    {1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22},     {2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23},
    {1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24}, {3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24},
};

uint32_t ReferenceParity(uint32_t d29s, uint32_t d30s, uint32_t data24) {
  uint32_t p = 0;
  for (int k = 0; k < 6; ++k) {
    uint32_t b = (k == 0 || k == 2 || k == 5) ? d29s : d30s;
    // d1 is the top bit of the 24, so source bit i is found at shift 24 - i: d1 at bit 23, d24 at
    // bit 0.
    for (int i : kEq[k]) b ^= (data24 >> (24 - i)) & 1u;
    p = (p << 1) | b;
  }
  return p;
}

}  // namespace

TEST(WordParity, MasksMatchTheEquations) {
  for (int k = 0; k < 6; ++k) {
    uint32_t m = 0;
    // The word form holds the data six bits higher, above the parity, which turns 24 - i into 30 -
    // i.
    for (int i : kEq[k]) m |= 1u << (30 - i);
    EXPECT_EQ(kParityMasks[k], m) << "D" << 25 + k;
  }
}

TEST(WordParity, KnownTlmWord) {
  // TLM with preamble 0x8B and zero message after a word ending D29 = D30 = 0.
  EXPECT_EQ(Nav_Calc_Parity(0, 0, 0x8B0000), ReferenceParity(0, 0, 0x8B0000));
  EXPECT_EQ(Nav_Encode_Word(0, 0, 0x8B0000) >> 6, 0x8B0000u);
  // After D30* = 1 the data go out inverted.
  EXPECT_EQ(Nav_Encode_Word(0, 1, 0x8B0000) >> 6, 0x74FFFFu);
}

TEST(WordParity, EncodeCheckAndEverySingleBitError) {
  // The fixed seed gives the same words on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int n = 0; n < 400; ++n) {
    const uint32_t data = rng() & 0xFFFFFFu;
    const uint32_t d29s = rng() & 1u, d30s = rng() & 1u;
    ASSERT_EQ(Nav_Calc_Parity(d29s, d30s, data), ReferenceParity(d29s, d30s, data));
    const uint32_t w = Nav_Encode_Word(d29s, d30s, data);
    uint32_t out = 0;
    ASSERT_EQ(Nav_Check_Word(d29s, d30s, w, &out), 1);
    EXPECT_EQ(out, data);
    for (int bit = 0; bit < 30; ++bit) {
      // A flipped parity bit differs directly; a flipped data bit is caught because each of d1 to
      // d24 appears in at least one equation.
      EXPECT_EQ(Nav_Check_Word(d29s, d30s, w ^ (1u << bit), &out), 0) << "bit " << bit;
    }
    // The RTCM form (as received, D29*/D30* in bits 31-30) agrees.
    uint32_t words[1] = {(d29s << 31) | (d30s << 30) | w};
    uint32_t fail = 9, inv = 9;
    Rtcm_Check_Word_Parity(words, 1, &fail, &inv);
    EXPECT_EQ(fail, 0u);
    EXPECT_EQ(inv, d30s);
    EXPECT_EQ((words[0] >> 6) & 0xFFFFFFu, data);
    uint32_t bad[1] = {(d29s << 31) | (d30s << 30) | (w ^ (1u << (rng() % 30)))};
    Rtcm_Check_Word_Parity(bad, 1, &fail, &inv);
    EXPECT_EQ(fail, 1u);
    // Header form: polarity-corrected word.
    const uint32_t corrected = (d29s << 31) | (d30s << 30) | (data << 6) | (w & 0x3Fu);
    EXPECT_EQ(Rtcm_Check_Header_Parity(corrected), 1);
    // 0x40 is d24, which enters D26, D29 and D30, so the stored parity no longer fits.
    EXPECT_EQ(Rtcm_Check_Header_Parity(corrected ^ 0x40u), 0);
  }
}

TEST(WordParity, ParityBitAndPreamble) {
  EXPECT_EQ(Nav_Parity_Bit(0, 0xC000003Fu), 0u);  // bits outside 6-29 never count
  EXPECT_EQ(Nav_Parity_Bit(1, 0xC000003Fu), 1u);
  EXPECT_EQ(Nav_Parity_Bit(0, 0x000000C0u), 0u);
  EXPECT_EQ(Nav_Parity_Bit(0, 0x00000040u), 1u);
  SubframeWords sf{};
  sf.words[0] = 0x8B1234;
  EXPECT_EQ(Nav_Has_Preamble(&sf), 1);
  // 0x74 is 0x8B inverted: the preamble test does not undo polarity, so the word must already be
  // corrected.
  sf.words[0] = 0x741234;
  EXPECT_EQ(Nav_Has_Preamble(&sf), 0);
  uint32_t fail = 1, inv = 1;
  // With a count of zero the null pointer must not be read, and both masks, preset to 1, must come
  // back cleared.
  Rtcm_Check_Word_Parity(nullptr, 0, &fail, &inv);
  EXPECT_EQ(fail, 0u);
  EXPECT_EQ(inv, 0u);
}
