// What the assistance input delivered, until the engine's stages take it.
#pragma once

#include <cstdint>

#include "engine/base/acq_plan.h"
#include "engine/base/nav_records.h"

struct AcqAssistSet {
  uint8_t status;  // 1 = not to be used
  uint8_t count;
  uint8_t angles;
  uint32_t rx_time;  // GPS seconds, 0 until set
  double tow;
  uint8_t sv[11];
  int16_t dopp0[11];             // Hz
  uint8_t dopp1[11];             // 1/64 Hz/s
  uint16_t dopp_half_width[11];  // Hz
  uint16_t code_phase[11];       // chips
  uint8_t int_code_phase[11];    // ms
  uint8_t bit_number[11];
  uint16_t code_window[11];  // chips
  uint8_t azimuth[11];       // 11.25 deg units
  uint8_t elevation[11];
};

struct AidStore {
  uint8_t time_input;
  uint8_t time_valid;
  uint8_t time_companion;
  uint8_t drift_valid;
  uint8_t pos_valid;
  uint8_t pos_alternate;
  uint8_t pos_input;
  uint8_t iono_input;
  uint8_t utc_input;
  uint8_t bad_sv;
  uint8_t eph_state[32];  // 0 none, 1 broadcast, 2 extended; bit 7 examined
  uint8_t alm_state[32];
  uint8_t stored_clock;
  // Time input (kind 712).
  int32_t in_gps_seconds;
  uint32_t in_tick;
  int16_t in_week;
  double in_tow;
  // Aided time.
  uint32_t time_tick;
  double time_tow;
  int16_t time_week;
  float time_variance;
  uint8_t time_source;
  // Aided drift.
  uint32_t drift_tick;
  double drift;
  float drift_variance;
  uint8_t drift_source;
  // Stored clock.
  double stored_drift;
  float stored_deviation;
  // Aided position.
  uint32_t pos_tick;
  double lat, lon, height;
  float pos_variance[3];
  float vert_variance;
  uint8_t pos_source;
  IonoParams iono;
  UtcParams utc;
  PackedEphShort eph[32];
  uint8_t alm[32][32];  // PackedAlm in 32-byte slots
  AcqAssistSet acq;
  // Subframe 1 word 7 (TGD) of each aided broadcast ephemeris: the short form leaves it out,
  // and without it every range of the SV would carry its group delay.
  uint32_t eph_tgd_word[32];
};

// Result of Core_Get_GPS_AcqAss: GpsAcqAssist (acq_plan.h).

struct EngineContext;

void Core_Clear_Aid_Store(AidStore* aid);
// First epoch of a run: a held time aid is stamped with the timing tick.
void Core_Stamp_Time_Aid(AidStore* aid, uint32_t timing_tick);
// First epoch of a run: the engine's stored oscillator drift (s/s) and its sigma become the
// store's stored clock, which then bounds the growth of an aided time's variance.
void Core_Keep_Stored_Clock(AidStore* aid, double drift, float sigma);

// Aided time moved to tick (variance s^2): 1, or 0 when none or older than 3500 ms.
int Core_Propagate_Time_Aid(EngineContext* ctx, uint32_t tick, int16_t* week, double* tow, float* variance,
                            uint8_t* source);
// The same with the variance scaled by 1.44.
int Core_Get_Time_Aid(EngineContext* ctx, uint32_t tick, int16_t* week, double* tow, float* variance, uint8_t* source);
// Aided clock drift younger than 60000 ms at tick.
int Core_Get_Clk_Drift(EngineContext* ctx, uint32_t tick, uint32_t* drift_tick, double* drift, float* variance,
                       uint8_t* source);
// Aided position (radians, metres) with its variances (m^2).
struct AidPosOut {
  uint32_t tick;
  double lat, lon, height;
  float variance[3];
  float vert_variance;
  uint8_t alternate;
  uint8_t source;
};
int Core_Get_Pos_LLH(EngineContext* ctx, uint32_t tick, AidPosOut* out);
// 0 none, 1 aided broadcast, 2 aided extended; each aided ephemeris is handed out once.
int Core_Get_Eph_Aid(EngineContext* ctx, int sv, int64_t t, RawEphRecord* out);
int Core_Get_GPS_AcqAss(EngineContext* ctx, GpsAcqAssist* out);
int Core_Get_Iono_Aid(AidStore* aid, int64_t t, IonoParams* out);
int Core_Get_UTC_Aid(AidStore* aid, int64_t t, UtcParams* out);
int Core_Get_Alm_Aid(AidStore* aid, int sv, int64_t t, RawAlmRecord* out);
