// Satellite states from ephemeris and almanac, and their propagation in time.
#pragma once
#include <cstdint>
#include "engine/base/nav_records.h"

constexpr int32_t kSvSourceNone = 0;
constexpr int32_t kSvSourceEphemeris = 1;
constexpr int32_t kSvSourceAlmanac = 2;
constexpr float kSvContinuityUnconfirmed = 1e12f;

struct SvState {
  double pos[3];         // ECEF m at the reference time
  double vel[3];         // m/s
  float acc[3];          // m/s^2
  float jerk[3];         // m/s^3
  double clock_bias;     // s, relativity and L1 C/A group delay included
  double clock_drift;    // s/s
  float range_var;       // m^2
  float continuity_var;  // m^2
  int32_t ref_tow;       // s
  int16_t ref_week;
  int32_t source_kind;
  int32_t reserved;
  uint8_t iod;
  uint8_t sv;
  uint8_t update_seq;
  uint8_t health;
};

struct SvStateTable {
  uint32_t header;
  SvState sv[kNumSv];  // record n for SV n+1
};

struct SvStateAtTime {
  double dt;  // s from the reference time to the transmit time
  double pos[3];
  double vel[3];
  double clock_bias;
  double clock_drift;
  float range_var;
  float continuity_var;
  int32_t source_kind;
  int32_t reserved;
  uint8_t iod;
  uint8_t sv;
  uint8_t update_seq;
};

// State of the satellite at (week, tow) from eph (kind 1) or an almanac turned
// into an ephemeris (kind 2). ext: the ephemeris came from the extension. Returns 0.
int32_t Sv_Calc_State(int32_t kind, int32_t ext, int32_t week, int32_t tow, const SvEphemeris* eph, SvState* out);
void Sv_Alm_To_Eph(const SvAlmanac* alm, SvEphemeris* eph);
// 1 when out was filled; 0 when the state is empty or |dt| >= span.
int32_t Sv_Propagate_State(int32_t span, int32_t week, double tow, double range, const SvState* sv, SvStateAtTime* out);
// True anomaly by the series used in Sv_Calc_State (exposed for checks).
void Sv_True_Anomaly(double m, double e, double* sin_nu, double* cos_nu);
