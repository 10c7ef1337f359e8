// What the SBAS stage and GEO selection read from other engine records, in
// their narrowest form. The epoch driver fills these views from the fix record,
// the measurement set, the satellite-state and az/el tables, the search plan and
// the settings; nothing here is kept between epochs.
#pragma once
#include <cstdint>

constexpr int kSbasNumSv = 32;

// The current fix (valid byte, position, velocity, clock, grades, accuracies, channels).
struct SbasFixView {
  uint8_t valid;
  uint8_t fix_mode;
  uint8_t pos_grade;
  uint8_t vel_grade;
  double ecef[3];           // m
  double lat, lon, height;  // rad, rad, m
  double vel[3];            // m/s ECEF
  double clock_bias;        // s
  double clock_drift;       // s/s
  double tow;               // fix time of week with the clock bias removed (s)
  double rx_tow;            // fix time of week on the receiver clock (s)
  uint32_t tick;            // ms tick of the fix
  float h_acc;              // horizontal accuracy (m)
  float v_sd;               // vertical standard deviation (m)
  float cb_acc;             // clock-bias accuracy (m)
  float speed_acc;          // m/s
  float drift_acc;          // m/s
  uint8_t chan_sv[16];
  uint8_t chan_state[16];
  float cn0[16];  // dB-Hz
};

// Per-SV values, indexed by SV - 1.
struct SbasSvView {
  uint8_t iode[kSbasNumSv];
  uint8_t source[kSbasNumSv];     // 1 = state from the broadcast ephemeris
  double pos[kSbasNumSv][3];      // ECEF m
  uint8_t eph_state[kSbasNumSv];  // 1 = broadcast ephemeris held
  int8_t el_deg[kSbasNumSv];      // whole degrees, -99 = none
  int16_t az_deg[kSbasNumSv];     // whole degrees
};
