// Choice of the channels that enter the pseudorange, range-rate and delta-range sets.
#pragma once
#include <cstdint>

#include "engine/base/engine_context.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Returns 1 when at least one selected pseudorange channel is differentially corrected.
int Pos_Select_Chans(uint8_t dyn_mode, const PosNavData* nav, uint8_t time_valid, const SvStateTable* svs,
                     const EngineSettings* settings, SvAzElTable* azel, SvFlagRec* flags, const ChanMeasSet* cms,
                     PosState* st, PosEpochWork* w, PosEngineEnv* env);

// Level threshold of a channel from the level reference and the elevation (degrees).
int Pos_Calc_Level_Threshold(int reference, int elevation);
