// The run states of the engine context.
#pragma once
#include <cstdint>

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
