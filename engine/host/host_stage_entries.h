// Entry points of engine stages that the host drives and that other modules provide.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct EngineContext;

// Run states, epoch steps, control decisions and the trace.
#include "engine/host/dbg_epoch_trace.h"
#include "engine/host/dbg_registers.h"
#include "engine/measure/ctl_decisions.h"
#include "engine/measure/epoch_context.h"
#include "engine/measure/epoch_steps.h"
#include "engine/measure/run_states.h"
#include "engine/measure/week_rollover.h"

#include "engine/solution/sbas_context.h"

// Navigation data.
void Nav_Sync_Page_Time(EngineContext* ctx);
void Nav_Clear_Store();
void Nav_Reset_Masks(EngineContext* ctx);
void Nav_Clear_Change_Word(EngineContext* ctx);

// Channel programme of the next epoch.
#include "engine/host/dsp_chan_prog.h"

// Status values of the trace; the single-SV test step.
void Dbg_Fill_Status(EngineContext* ctx);
#include "engine/host/tst_single_sv.h"
