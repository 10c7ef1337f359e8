// Bench test commands: single-SV tracking, second single-SV test, Doppler test.
#pragma once
#include <cstdint>

#include "engine/navmsg/nav_alm_decode.h"  // Nav_Is_Health_OK

struct DspLink;
struct DspChanRaw;

struct TstState {
  uint8_t active = 0;
  uint8_t sv = 0;
  uint8_t stage = 1;  // 1 wide search, 0 narrow tracking
  uint8_t restart = 0;
  int32_t result_window = 0;
  int32_t result_doppler = 0;
};

// Stops an active single-SV test and asks for a cold re-initialisation (1), else 0.
int Tst_Stop(DspLink* link, TstState* test);
int Tst_Start_SV2(DspLink* link, int sv);
int Tst_Start_Doppler(DspLink* link, const DspChanRaw* raw, int sv, int doppler);
int Tst_Check_Tracking(const DspChanRaw* raw);
int Core_Find_Chan_By_SV(const DspChanRaw* raw, int sv);
