// Channel measurements of one epoch, published by the measurement stage and loaded by
// the position solution.
#pragma once
#include <cstdint>

#include "engine/base/engine_constants.h"

struct ChanMeasSet {
  uint8_t valid;                       // 1 after the stage ran
  uint8_t time_source;                 // 1 = time from a frame-timed channel or from outside
  uint8_t sync[kNumChannels];          // prediction valid and synchronised
  uint8_t weak[kNumChannels];          // weak for its elevation class
  uint8_t weak_penalty[kNumChannels];  // 0, 2, 10, 50, 100 or 150
  uint8_t sv[kNumChannels];
  uint8_t lock_byte[kNumChannels];
  uint8_t level[kNumChannels];  // C/N0, dB-Hz
  uint8_t level2[kNumChannels];
  uint8_t ref_level[kNumChannels];
  uint8_t level_offset[kNumChannels];
  uint8_t time_set_state;  // 0, 1 or 2
  uint8_t report_byte;
  uint8_t level_threshold;
  uint8_t status_byte5[kNumChannels];
  int16_t week;
  int16_t meas_word[kNumChannels];
  uint16_t status_bits[kNumChannels];
  int16_t status_word[kNumChannels];
  uint8_t status_byte10[kNumChannels];
  uint16_t lock_count[3][kNumChannels];  // A, B, C
  int16_t lock_count_d[kNumChannels];
  uint16_t window_mask;  // bit n: channel n outside its predicted window
  uint32_t time_class;
  int32_t grade[kNumChannels];  // 0-17
  int32_t time_step;            // ms, sum of the time steps from channels
  uint32_t clock_jump;          // ms of the last clock jump
  uint32_t tick;                // ms
  int32_t stored_fix_age;       // s
  uint32_t sv_level_tick[32];   // per SV 1-32
  float sv_level[32];           // dB-Hz, smoothed
  float doppler[kNumChannels];  // Hz
  float freq2[kNumChannels];
  double tow;                          // s
  double clock_bias;                   // s
  double pseudorange[kNumChannels];    // m, 0 when not available
  double carrier_phase[kNumChannels];  // cycles
};
