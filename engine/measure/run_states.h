// The run-state machine of the engine context: start-up, sleep, wake-up and restarts.
#pragma once
#include <cstdint>

struct EngineContext;

// States of the engine's run (the context's run_state); the numbers are those the trace prints.
enum class RunState : int32_t {
  kNone = 0,              // a context not yet set up
  kAsleep = 1,            // baseband off for a long sleep
  kWaitFirst = 2,         // waiting for the first reports (every context reset)
  kFirstEpoch = 3,        // first epoch of a run pending
  kWaitGap = 4,           // waiting for reports after a gap
  kNormal = 5,            // normal epochs
  kStandby = 6,           // baseband in standby for a short sleep
  kWaitWake = 7,          // waiting for reports after a short sleep
  kRestartEpoch = 8,      // restart epoch pending
  kRestartRequested = 9,  // restart requested
};

// Sleep cycles that leave at most this much of the cycle go to standby instead of off.
constexpr uint32_t kRunStandbyMaxMs = 60000;

// One step of the machine, run when the report intake asks for it.
void Epoch_Step_Run_State(EngineContext* ctx);
// The periodic-mode check of state 5.
void Epoch_Periodic_Step(EngineContext* ctx);
void Epoch_Request_Start(EngineContext* ctx);
void Epoch_Request_Restart(EngineContext* ctx);
