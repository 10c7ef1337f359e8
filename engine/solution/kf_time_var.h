// Adaptation of the receiver time-tag variance while the time comes from coarse aiding.
#pragma once

#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Bounds of the adapted time-tag variance (ms^2).
constexpr float KF_TIME_VAR_MIN = 2.5e-9f;
constexpr float KF_TIME_VAR_MAX = 4.0f;

// Growth (ms^2, may be negative) of the time-tag variance p22 for the epoch's time rate
// (ms/s), the variance term and the stored aid variance (0 = none).
double Kf_Calc_Time_Var_Step(double p22, double rate, double term, double aid_var);

// Works on the working factors after the updates; refreshes the work area's time variance
// and standard deviation.
void Kf_Adapt_Time_Var(PosState* st, PosEpochWork* w);
