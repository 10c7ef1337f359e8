// Filter sanity checks after the updates and the reset reasons they file.
#pragma once
#include <cstdint>

#include "engine/base/engine_context.h"
#include "engine/base/acq_records.h"
#include "engine/base/pos_reset_reason.h"
#include "engine/base/chan_meas_set.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Drift limit (s/s) from the frequency search half-width (Hz).
double Kf_Get_Drift_Limit(uint16_t half_width);
// Reset reasons the driver serves without a full reset.
bool Kf_Is_Soft_Reason(PosResetReason reason);

// Whether a weakly determined solution's covariance is to grow (by 1.15); drift_sigma_m is the
// oscillator accuracy in m/s.
bool Kf_Needs_Weak_Inflation(const PosEpochWork* w, double drift_sigma_m);

void Pos_Check_Chan_Conflict(PosState* st, PosEpochWork* w);
void Kf_Reinit_States(PosState* st, PosEpochWork* w, float drift_scale, uint8_t hold_mode);
void Kf_Check_Sanity(PosState* st, PosEpochWork* w, SvFlagRec* flags, EngineSettings* settings,
                     const uint8_t* eph_states, const ChanMeasSet* cms, PosEngineEnv* env);
