// Channel exclusions and the reset counter after a sanity reset request.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// C/N0 threshold (dB-Hz) below which range channels are excluded after a reset, for the
// reset counter f and the position correction; 100 when none applies. *weak_check is set
// when the weakest channel is to be excluded too.
int Pos_Get_Reset_Level_Threshold(int f, bool sol_valid, float pos_corr, bool* weak_check);

// Called once after a reset request filed by the sanity step. only_soft_causes is true when
// the request came only from reasons 71, 75, 81 or 84; far_height the stored-position
// condition of the height check.
void Pos_Handle_Sanity_Reset(PosState* st, PosEpochWork* w, SvFlagRec* flags, const uint8_t* eph_states,
                             bool only_soft_causes, bool far_height, PosEngineEnv* env);
