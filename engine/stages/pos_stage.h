// The position solution as a stage of the engine: its engine-wide record and the entries
// the run states call (Pos_Init_Stage, Pos_Run_Stage in epoch_stage_entries.h).
#pragma once

#include "engine/base/engine_context.h"
#include "engine/solution/pos_env.h"

// One static instance (engine_records.cpp), reached through the context.
struct PosStage {
  PosEngineEnv env;  // env.ctx is the engine once the stage is bound
  PosNavData nav;    // rebuilt each epoch; static count and reference time carry over
};

// The hooks-table entries of the solution's services, on the Core accessors and the stores.
void Pos_Fill_Host_Links(CoreLinks* links);

// The navigation-data view through the context's link table (missing entries read as no data).
// ext_eph_flag: 1 when a channel used by the last fix tracks an SV on an extended ephemeris.
void Pos_Fill_Nav_Data(const EngineContext* ctx, PosNavData* nav);

// Engine-wide bytes in and out of the solution's environment (mode flags, configuration
// word, oscillator range) around one epoch.
void Pos_Load_Env(const EngineContext* ctx, PosEngineEnv* env);
void Pos_Store_Env(const PosEngineEnv* env);

// The diagnostic slots the solution writes, from and back to the diagnostic registers.
void Pos_Load_Diag(PosDiag* diag);
void Pos_Store_Diag(const PosDiag* diag);
