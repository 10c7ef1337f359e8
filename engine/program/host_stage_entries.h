// Entry points of engine stages that the host drives and that other modules provide.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct EngineContext;

// Run states, epoch steps, control decisions and the trace.
#include "engine/trace/dbg_epoch_trace.h"
#include "engine/base/dbg_registers.h"
#include "engine/epoch/ctl_decisions.h"
#include "engine/epoch/epoch_context.h"
#include "engine/epoch/epoch_steps.h"
#include "engine/epoch/run_states.h"
#include "engine/store/week_rollover.h"

#include "engine/stages/sbas_context.h"

// Navigation data.
#include "engine/stages/nav_stage.h"

// Channel programme of the next epoch.
#include "engine/program/dsp_chan_prog.h"

// Status values of the trace; the single-SV test step.
void Dbg_Fill_Status(EngineContext* ctx);
#include "engine/program/tst_single_sv.h"
