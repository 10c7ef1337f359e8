// Updates of the 9-state filter's working factors with the aiding pseudo-measurements.
#pragma once
#include <cstdint>

#include "engine/solution/kf_aid_meas.h"
#include "engine/solution/kf_state.h"

// H = 1 on state; innovation = filter_value - aid value; R and gate from the aid. Returns 1
// while the aid stays enabled; a rejection disables it and counts in *rejections.
int Kf_Update_State_Aid(int state, double filter_value, int n, KfAidMeas* aid, KfState* kf, int16_t* rejections);

// As above on states first_state .. first_state+2 with H = the up direction (minus the down
// row of the ECEF-to-local rotation): height aids on the position, vertical velocity on the
// velocity states.
int Kf_Update_Aid_Scaled(int first_state, double filter_value, const float rotation[3][3], int n, KfAidMeas* aid,
                         KfState* kf, int16_t* rejections);

// Horizontal-position aid: an along-track and a cross-track row at the aid's angle.
// llh: the solution's latitude, longitude (rad) and height. The north and east offsets of
// the solution from the aid are stored in the aid.
int Kf_Update_Angle_Aid(int first_state, const double llh[3], const float rotation[3][3], int n, KfHorizAid* aid,
                        KfState* kf, int16_t* rejections);

// Pins a state: H = 1 on state, innovation = value - target, variance r, no gate.
void Kf_Update_State_Fixed(int state, double value, int n, double target, float r, KfState* kf);
