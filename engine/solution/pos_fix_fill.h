// Filling of the published fix, the hold values of the last good fix and the per-SV levels.
#pragma once
#include <cstdint>

#include "engine/base/chan_meas_set.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

void Pos_Fill_NavFix(PosEpochWork* w, PosState* st, NavFix* fix, PosEngineEnv* env);
void Pos_Save_Hold_Values(const PosState* st, const PosEpochWork* w, PosHoldValues* hold, uint8_t fix_counter_nonzero);
void Pos_Update_Sv_Level_Table(const PosEpochWork* w, ChanMeasSet* cms);
// Kinds-used byte from the rate and delta-range counts.
uint8_t Pos_Calc_Kinds_Used(int rate_count, int dr_count, uint8_t dr_replaced);
