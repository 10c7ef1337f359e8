// The engine's published navigation fix.
#pragma once
#include <cstdint>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_solution.h"

// Residual summary of one measurement kind.
struct NavFixKindStats {
  float resid_scale;
  float resid_rms;
  int16_t dropped;
};

enum : int {
  NAV_ACC_NORTH = 0,
  NAV_ACC_EAST,
  NAV_ACC_HORIZ,
  NAV_ACC_VERT,
  NAV_ACC_3D,
  NAV_ACC_CLK,
  NAV_ACC_TIME,
  NAV_ACC_SPEED,
  NAV_ACC_HEADING,
  NAV_ACC_DRIFT,
  NAV_ACC_ELL_MAJOR,
  NAV_ACC_ELL_MINOR,
  NAV_ACC_ELL_ORIENT,
  NAV_ACC_COUNT
};

enum : int { NAV_DOP_N = 0, NAV_DOP_E, NAV_DOP_H, NAV_DOP_V, NAV_DOP_P, NAV_DOP_T, NAV_DOP_G, NAV_DOP_COUNT };

constexpr float NAV_ACC_MAX = 9999000.0f;

struct NavFix {
  uint8_t new_fix;
  int32_t pos_grade;  // 0-5; 5 three-dimensional, 4 two-dimensional
  int32_t vel_grade;  // 0-5
  int32_t fix_mode;   // 3 = 3-D
  PosSolution sol;
  float dop[NAV_DOP_COUNT];
  float acc[NAV_ACC_COUNT];  // m, m/s; each at most 9999000
  uint8_t filled;
  uint8_t differential;
  uint8_t valid;
  uint8_t source_byte;
  float corr_age;  // s
  uint8_t driver_flag;
  PosStatusBlock status;
  uint8_t chan_sv[kNumChannels];
  int32_t chan_state[kNumChannels];
  uint8_t chan_cn0[kNumChannels];
  uint8_t chan_level2[kNumChannels];
  int16_t chan_lock[kNumChannels];
  uint8_t chan_used[kNumChannels];
  uint8_t chan_corrected[kNumChannels];
  float range_resid[kNumChannels];
  NavFixKindStats kind[3];
  uint8_t smooth_level[kNumChannels];  // dB-Hz
  int16_t station;
  uint16_t three_sv_count;
  uint8_t start_check_state;
  uint8_t start_check_result;
  uint8_t geometry_byte;
  uint8_t fix_interval;  // s, at least 1
  uint8_t kinds_used;    // 0-4
  uint8_t is_static;
  float out_speed;     // m/s, smoothed horizontal speed
  float pos_sigma[3];  // m, north, east, down
  float vel_sigma[3];  // m/s
  uint8_t restored;    // position came from the store (cleared on a stored fix)
  // 1: the epoch's rates contradict the filter's velocity and give none of their own: the fix's
  // course and speed are not known (out_speed and the heading are the filter's, not published).
  uint8_t motion_unknown;
  // 1: a solution before the first fix that the start has not confirmed (Pos_Update_Fix_Flags): no
  // fix is published from it.
  uint8_t start_unconfirmed;
};
