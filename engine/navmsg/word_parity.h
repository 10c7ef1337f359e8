// IS-GPS-200 data-word parity, shared by the navigation message and the RTCM stream.
//
// Word form: bits 29-6 hold d1-d24 (d1 in bit 29), bits 5-0 hold D25-D30
// (D30 in bit 0), bit 31 holds D29* and bit 30 holds D30* of the previous word.
#pragma once
#include <cstdint>
#include "engine/base/nav_records.h"

constexpr uint32_t kWordDataMask = 0x3FFFFFC0u;

// Parity masks over bits 29-6 for D25..D30.
extern const uint32_t kParityMasks[6];

// (number of 1 bits among bits 6-29 of masked_word + carry) mod 2.
uint32_t Nav_Parity_Bit(uint32_t carry, uint32_t masked_word);
// 1 when bits 23-16 of the TLM word are 0x8B.
int32_t Nav_Has_Preamble(const SubframeWords* sf);

// Six parity bits of 24 source data bits (bits 23-0) given the previous word's D29*, D30*.
uint32_t Nav_Calc_Parity(uint32_t d29s, uint32_t d30s, uint32_t data24);
// A 30-bit word as transmitted: data inverted when D30* is 1, then parity.
uint32_t Nav_Encode_Word(uint32_t d29s, uint32_t d30s, uint32_t data24);
// Checks a received 30-bit word (bits 29-0) against the previous word's D29*, D30*;
// writes its source data bits (polarity undone) to data24. 1 when parity holds.
int32_t Nav_Check_Word(uint32_t d29s, uint32_t d30s, uint32_t word30, uint32_t* data24);

// Polarity-corrected word with D29*, D30* in bits 31-30: 1 when its parity holds.
int32_t Rtcm_Check_Header_Parity(uint32_t word);
// Checks the first min(n, 31) words as received, re-inverts their data bits,
// and reports one bit per word (first word most significant) of parity failure
// and of D30*.
void Rtcm_Check_Word_Parity(uint32_t* words, int32_t n, uint32_t* fail_mask, uint32_t* inversion_mask);
