// Positions of the data words inside RawEphWords.
#pragma once

#include "engine/base/nav_records.h"

// Index into RawEphWords of subframe s (1-3), word n (3-10).
constexpr int Eph_Word_Index(int subframe, int word) { return (subframe - 1) * 8 + (word - 3); }
