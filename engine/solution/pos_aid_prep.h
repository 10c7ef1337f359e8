// Preparation and re-weighting of the aiding pseudo-measurements of an epoch.
#pragma once
#include <cstdint>

#include "engine/solution/kf_aid_meas.h"
#include "engine/solution/kf_state.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Aided time as the assistance store gives it at the epoch tick (propagated, variance
// already scaled by the store).
struct PosTimeAid {
  int16_t week;
  double tow;      // s
  float variance;  // s^2
  uint8_t source;  // class of the source (1 or 2)
};

// Time-tag and clock-bias aids. aid: the store's answer for this tick, null when it gave none.
void Pos_Check_Clk_Aid(uint32_t tick, PosEpochWork* w, PosState* st, const PosTimeAid* aid);

// The filter's own variances the re-weighting compares with: the nine state variances
// (position and velocity in ECEF) and the 3x3 ECEF position covariance, row-major.
void Pos_Get_Aid_Covariance(const float* ud, float diag[KF_NUM_STATES], float cov[9]);

// Re-weights the enabled aids whose own variance is too small against the filter's.
// diag, cov: as Pos_Get_Aid_Covariance gives them; rotation: ECEF to north, east, down.
void Pos_Prep_Hold_Aids(const float* diag, const float* cov, const float rotation[3][3], KfAidMeas* clk_aid,
                        KfAidMeas* drift_aid, KfAidMeas* time_aid, KfHorizAid* horiz_aid, KfAidMeas* height_aid);

// Vertical-velocity aid (w->aids.vert_vel) from the working factors; 1 when it is to be applied.
int Kf_Prep_Aid_State6(PosState* st, PosEpochWork* w);

// What the hold-height aid needs from outside the solution records.
struct PosHoldHeightInputs {
  uint16_t three_sv_count;   // three-satellite-fix counter of the fix record
  uint8_t ext_eph_flag;      // 1 while a range channel uses an extended ephemeris
  uint8_t stored_pos_valid;  // the non-volatile store holds a position
  uint32_t stored_stamp;     // whole GPS seconds of that position
  double stored_height;      // m
  uint32_t now_gps_seconds;  // current whole GPS seconds
};

// Hold-height aid (w->aids.hold_height); 1 when it is to be applied.
int Kf_Prep_Aid_State3(PosState* st, PosEpochWork* w, const PosHoldHeightInputs* in);
