// Comparison of the filter's repaired states with the epoch's aids in the sanity step.
#pragma once
#include <cstdint>

#include "engine/solution/pos_epoch_work.h"

enum : int { POS_AID_KEPT = 0, POS_AID_LOWERED = 1, POS_AID_REPLACED = 2 };

// One state against its aid: a value inconsistent with the aid (d^2 / aid variance above 16,
// 11 while a reset is pending) takes the aided value and variance; otherwise a variance above
// 0.1 d^2 + aid variance (always while a reset is pending) is lowered to that value.
int Pos_Compare_With_Aid(double* value, float* var, double aided, float aid_var, bool pending);

// What the comparisons changed.
struct PosAidRepair {
  uint8_t rebuild;   // covariance to be rebuilt as a diagonal
  uint8_t position;  // latitude, longitude or height replaced
  uint8_t lowered;   // a variance was lowered in place
};

// Clock drift (var[1], sol.clk_drift), height and horizontal position against the active aids
// of validity 1. var holds the nine state variances (north-east-down for position and
// velocity) and is updated. osc_var is (oscillator accuracy x 99930816)^2.
PosAidRepair Pos_Compare_Aids(PosEpochWork* w, bool pending, double osc_var, float* var);
