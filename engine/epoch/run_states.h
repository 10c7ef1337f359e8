// The run-state machine of the engine context: start-up, sleep, wake-up and restarts.
#pragma once
#include <cstdint>

#include "engine/base/run_state.h"

struct EngineContext;

// Sleep cycles that leave at most this much of the cycle go to standby instead of off.
constexpr uint32_t kRunStandbyMaxMs = 60000;

// One step of the machine, run when the report intake asks for it.
void Epoch_Step_Run_State(EngineContext* ctx);
// The periodic-mode check of state 5.
void Epoch_Periodic_Step(EngineContext* ctx);
void Epoch_Request_Start(EngineContext* ctx);
void Epoch_Request_Restart(EngineContext* ctx);
