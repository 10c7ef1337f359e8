// One SV's broadcast ephemeris as raw data words: words 3-10 of subframes 1, 2
// and 3 in that order, 24 data bits each in bits 23-0.
#pragma once

#include <cstdint>

struct RawEphWords {
    uint32_t w[24];
};
static_assert(sizeof(RawEphWords) == 96);

// Indexes into RawEphWords: subframe s (1-3), word n (3-10).
constexpr int Eph_Word_Index(int subframe, int word) { return (subframe - 1) * 8 + (word - 3); }
