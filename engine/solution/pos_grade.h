// Variance terms, state validity, fix grades, first fix, accuracy values and time class.
#pragma once
#include <cstdint>

#include "engine/measure/acq_records.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

constexpr float POS_VAR_UNKNOWN = 1.0199e14f;

void Kf_Calc_Var_Terms(PosState* st, PosEpochWork* w);
void Pos_Grade_Fix(PosState* st, PosEpochWork* w, uint8_t ext_eph, uint8_t doppler_mismatch, NavFix* fix,
                   SvFlagRec* flags, PosEngineEnv* env);
void Pos_Update_Fix_Status(PosState* st, PosEpochWork* w, uint8_t ext_eph, NavFix* fix, PosEngineEnv* env);
void Pos_Update_Fix_Flags(PosState* st, PosEpochWork* w, uint8_t ext_eph, uint8_t vehicle_timer, NavFix* fix,
                          PosEngineEnv* env);
void Pos_Calc_Acc_Est(PosState* st, PosEpochWork* w);
// Candidate time class of a time uncertainty in seconds.
int32_t Pos_Time_Class_Of(double sigma_s);
void Pos_Calc_Acc_Class(PosState* st, PosEpochWork* w);
