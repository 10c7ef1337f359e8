// Channel measurement updates of the filter: delta-range set, innovation variances, thin
// sets, sequential gated updates and the residual statistics of each kind.
#pragma once
#include <cstdint>

#include "engine/base/chan_meas_set.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// carrier_delta: per-channel carrier delta ranges of the epoch (m).
void Pos_Build_Delta_Range_Set(const ChanMeasSet* cms, const float* carrier_delta, PosState* st, PosEpochWork* w);
void Kf_Calc_Innov_Var(int kind, float extra, const float (*rows)[POS_GEOM_ROW], const KfState* kf, KfMeasSet* set);
// Returns the validity: 0 when all three sets were emptied, else `valid`.
uint8_t Kf_Drop_Thin_Sets(uint8_t valid, uint8_t dyn_mode, uint8_t min_count, uint8_t position_aid,
                          uint32_t first_fix_tick, KfMeasSet* set1, KfMeasSet* set3, KfMeasSet* set2);
void Kf_Update_Meas_Set(int kind, const float (*rows)[POS_GEOM_ROW], float extra, uint16_t mask, KfMeasSet* set,
                        KfState* kf);
int Kf_Screen_Meas_Set(uint32_t first_fix_tick, uint16_t mask, uint8_t stats_hold, uint8_t position_hold,
                       int32_t time_class, float* inflation, int32_t epochs_since_reset, KfMeasSet* set, float* q,
                       float* w, float* s, int16_t* dropped);
// Empties a set: in-set flags and count cleared.
void Kf_Empty_Set(KfMeasSet* set);
