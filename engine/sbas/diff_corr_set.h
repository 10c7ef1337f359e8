// Per-channel differential corrections of one epoch.
#pragma once
#include <cstdint>

#include "engine/base/engine_constants.h"

struct DiffCorrSet {
  int16_t station;                // reference station id (0 with SBAS)
  uint16_t age[kNumChannels];     // 0.1 s
  uint8_t pr_flag[kNumChannels];  // 1 correction present, 2 SBAS without its ionospheric term
  uint8_t rr_flag[kNumChannels];
  float pr_corr[kNumChannels];  // m
  float pr_var[kNumChannels];   // m^2
  float rr_corr[kNumChannels];  // m/s
  float rr_var[kNumChannels];   // m^2/s^2
};
