// Correction of the solution by the filter, low dynamic modes and heading steps.
#pragma once
#include <cstdint>

#include "engine/host/engine_context.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

void Pos_Apply_Corrections(const float* corr, const uint8_t* validity, float hacc, uint8_t iono_valid,
                           uint8_t differential, uint8_t prev_differential, uint32_t n, PosState* st,
                           uint16_t* three_sv_count, PosEpochWork* w, PosEngineEnv* env);
void Pos_Update_Dyn_Mode(uint8_t iono_valid, uint8_t differential, EngineSettings* settings, NavFix* fix,
                         PosState* st, PosEpochWork* w, PosEngineEnv* env);
void Pos_Calc_Track_Frame(PosEpochWork* w, const PosState* st);
void Pos_Check_Heading_Jump(float hacc, PosState* st, PosEpochWork* w);
