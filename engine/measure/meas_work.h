// Work area of the measurement stage and the narrow views it takes of the navigation store
// and the solution.
#pragma once
#include <cstdint>

#include "engine/link/dsp_reports.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/code_timing.h"
#include "engine/base/engine_constants.h"

// What the stage reads of the navigation-data store, the page store and the solution state.
struct MeasAux {
  uint8_t eph_state[32];    // per SV: 0 none, 1 broadcast, 2 extended
  uint8_t alm_state[32];    // per SV: non-zero with an almanac
  uint8_t page_flag[32];    // per SV: the page store's flag
  uint8_t high_noise;       // solution's high-noise flag
  uint8_t condition;        // solution's channel-condition flag
  uint32_t first_fix_tick;  // 0 before the first fix
};

// Diagnostic codes recorded by the stage (bit n = code n).
constexpr int kMeasDiagCrossCorr = 20;
constexpr int kMeasDiagRange = 21;
constexpr int kMeasDiagTiming = 22;
constexpr int kMeasDiagStrongMismatch = 23;

struct MeasWork {
  DspChanStatus status[kNumChannels];
  DspChanMeas meas[kNumChannels];
  uint8_t report_byte;
  // Receiver time, copied in and written back.
  uint8_t time_source;
  uint8_t rx_valid;
  uint32_t rx_tick;
  int16_t week;
  double tow;
  double clock_bias;
  double clock_drift;
  int32_t time_class;
  CodeTimingRec pred[kNumChannels];
  int32_t grade[kNumChannels];
  uint8_t full[kNumChannels];
  double pseudorange[kNumChannels];
  float doppler[kNumChannels];
  float freq2[kNumChannels];
  double carrier[kNumChannels];
  int32_t errors;
  int32_t checked;
  int32_t step;  // ms, time step of this epoch
  int32_t time_set_state;
  uint8_t level_threshold;
  uint8_t sv_dropped[32];  // SVs whose entry in the solution's channel table is to be cleared
  uint8_t time_changed;    // the receiver time was set or corrected this epoch
  uint32_t diag_codes;
  uint8_t diag_word2;   // low byte of the Doppler-mismatch mask
  uint32_t diag_word3;  // its bits 16 and up
};
