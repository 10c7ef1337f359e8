// Acquisition records: the search plan handed to the baseband, the stage's state and its
// per-epoch work record.
#pragma once
#include <cstdint>

#include "engine/base/code_timing.h"

constexpr int kAcqSlots = 16;
constexpr int kAcqAidEntries = 11;
constexpr uint8_t kAcqListEnd = 0xFF;

// Acquisition assistance as handed out by the assistance store (Core_Get_GPS_AcqAss).
struct GpsAcqAssist {
  uint8_t status;
  uint8_t count;  // filled only when the set has angles
  uint8_t angles;
  double tow;  // quantised to 80 ms
  uint8_t sv[kAcqAidEntries];
  int16_t dopp0[kAcqAidEntries];  // Hz
  uint8_t dopp1[kAcqAidEntries];
  uint16_t dopp_half_width[kAcqAidEntries];  // Hz
  uint16_t code_phase[kAcqAidEntries];       // chips, 0-1022
  uint8_t ms_in_bit[kAcqAidEntries];         // 0-19, 255 when not given
  uint8_t bit_in_80ms[kAcqAidEntries];       // 0-3, 255 when not given
  uint16_t code_window[kAcqAidEntries];
  uint8_t azimuth[kAcqAidEntries];
  uint8_t elevation[kAcqAidEntries];
};

struct AcqAssState {
  uint8_t fix_usable;
  int8_t rr_index;  // -1: full refresh
  uint8_t spare;
  int16_t fix_week;
  double fix_time;    // s: time of week minus clock bias
  double fix_pos[3];  // ECEF m
  uint8_t sv_order[32];
  uint8_t ramp;      // 0-60
  double aided_tow;  // -99.9 none
  GpsAcqAssist aid;
  uint32_t first_conf_tick;
  uint8_t corr_sv;
  int16_t doppler_corr;      // Hz
  int16_t corr_ref_doppler;  // Hz
};

struct AcqSearchPlan {
  uint32_t lead;
  int16_t doppler_centre;  // Hz
  uint16_t doppler_half;   // Hz
  CodeTimingRec slots[kAcqSlots];
  int8_t slot_map[32];    // slot of SV n at n - 1, -1 none
  uint8_t direct[32];     // 0xFF after the last
  uint8_t candidate[32];  // 0xFF after the last
  uint8_t setting[32];    // 1 while the elevation falls
  int32_t assign[32];     // 0 candidate, 1 direct, 2 below horizon, 3 excluded
  uint8_t direct_count;
  uint8_t candidate_count;
  uint8_t below_count;
  uint8_t excluded_count;
  uint8_t used_slots;
  uint8_t aiding_result;
  uint8_t follow_flag;
  uint8_t follow_miss;
  uint8_t follow_chan;
  uint8_t last_idle_chan;
  uint8_t head_svs[4];
  uint8_t strong_svs[4];
  int16_t epoch_counter;
  int16_t search_start;
};

// Per-epoch work record of the acquisition stage.
struct AcqWork {
  double rx_vel[3];       // ECEF m/s
  double clock_bias;      // s
  double clock_drift;     // s/s
  double rx_time;         // s, the fix's time of week
  float local_rot[3][3];  // ECEF to local
  uint32_t tick;
  float bias_acc;          // m
  float time_acc;          // m
  float semi_major;        // m
  float vert_dev;          // m
  float doppler_unc;       // Hz
  float drift_unc;         // m/s
  float vel_unc;           // m/s
  double settings_drift;   // s/s
  uint8_t reason;          // 0, 4 when the fix position was found wrong
  int16_t doppler_centre;  // Hz
  uint16_t doppler_half;   // Hz
  int32_t time_class;
};

// Elevation and azimuth per SV, and per-SV suspect flags: acq_records.h.
