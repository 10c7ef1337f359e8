// Channel consistency screening before the updates and exclusion of the worst channel after.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

void Pos_Screen_Innovations(PosState* st, PosEpochWork* w, const uint8_t* eph_states, const ChanMeasSet* cms,
                            const SvStateTable* svs, SvFlagRec* flags, PosEngineEnv* env);
void Pos_Screen_Chan_Meas(uint8_t ext_eph, const uint8_t* eph_states, PosState* st, PosEpochWork* w, SvFlagRec* flags,
                          PosEngineEnv* env);
// Post-update residual and its variance of every channel in the three sets.
void Pos_Calc_Postfit(PosEpochWork* w, const KfState* kf);
