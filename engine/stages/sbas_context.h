// The SBAS and DGPS stage entries on the engine context, and the engine's one
// instance of each SBAS and DGPS record.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_stage.h"

struct EngineContext;

// Points the context's SBAS store, DGPS store, ionospheric work and GEO
// selection at the engine's records and initialises them.
void Sbas_Bind_Records(EngineContext* ctx);

// The SBAS stage of one epoch (the pipeline runs it with DGPS mode 2 and the
// mode flags 0x01 and 0x02 clear). Does nothing while a record it needs is missing.
void Sbas_Run_Epoch(EngineContext* ctx);
// What the stage reads this epoch, from the context's records.
void Sbas_Fill_Epoch_Input(EngineContext* ctx, SbasEpochInput* in);

// The GEO selection step of the epoch: nothing while a restart is requested or while mode
// flag 0x01 or 0x02 is set.
void Sbas_Run_Geo_Sel(EngineContext* ctx);
// Clears the selection record and its state word.
void Sbas_Clear_Ctx_Geo_Sel(EngineContext* ctx);

// RTCM intake of the DGPS store (engine message 302).
void Dgps_Take_Rtcm(EngineContext* ctx);
// The differential store of the dgps mode, set up at the start of a run.
void Diff_Init_Context_Store(EngineContext* ctx);
