// Divergence check of the filter before the epoch's channel updates: inflates the
// covariance where the innovations are inconsistent with it.
#pragma once
#include <cstdint>

#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Outlier gate of the check: 0 (every inconsistency counts) or 16.
float Kf_Get_Divergence_Gate(uint8_t prev_differential, uint8_t prev_grade, uint8_t dyn_mode, const KfMeasSet& pr,
                             const DiffCorrSet& diff);

// prev_grade and prev_differential are the position grade and differential byte of the
// previous epoch's fix. Works on the carried factors st->kf.ud; files reason 22 when an
// inflation failed. Call only when no reset is pending.
void Kf_Check_Divergence(uint8_t prev_grade, uint8_t prev_differential, PosState* st, PosEpochWork* w);
