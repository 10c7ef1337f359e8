// Records shared between the acquisition stage and the position solution.
#pragma once
#include <cstdint>

// Elevation and azimuth per SV 1-32 (index sv - 1).
struct SvAzElTable {
  uint32_t lead;
  int8_t elev[32];      // whole degrees, -99 unknown
  int16_t azim[32];     // whole degrees 0-359, -400 unknown
  uint8_t count;        // SVs with a known elevation above the horizon
  uint8_t refresh_req;  // 1: rebuild the lists (set when the solution contradicts them)
};

// Per-SV requests between the solution and the acquisition side.
struct SvFlagRec {
  uint32_t lead;
  uint8_t reset;        // 1: the acquisition side asks for a filter reset
  uint8_t hold;         // cleared by the run-state step
  int32_t request;      // 0 none, 1 SVs whose request byte is 1, 2 all SVs
  uint8_t req[32];      // per SV 1-32
  uint8_t suspect[32];  // per SV 1-32: 1 = measurement suspect, exclude
};
