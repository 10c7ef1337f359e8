// The position solution of one epoch.
#pragma once

#include "engine/base/engine_context.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/sv_state.h"
#include "engine/sbas/dgps_store.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_state.h"

// diff may be null (no differential corrections); pages is not read by the solution.
void Pos_Run_Epoch(PosState* st, DiffCorrArea* diff, ChanMeasSet* cms, SvAzElTable* azel, SvStateTable* svs,
                   PosNavData* nav, const void* pages, NavFix* fix, EngineSettings* settings, SvFlagRec* flags,
                   RxTime* rx, PosEngineEnv* env);
