// Millisecond bookkeeping of the run-state machine (periodic mode).
#pragma once
#include <cstdint>

struct RunTiming {
  uint32_t current_tick;  // ms
  uint32_t last_tick;     // ms, current tick at the previous step
  uint32_t elapsed_ms;    // since the previous step
  uint32_t on_time_ms;    // baseband on in this cycle
  uint32_t off_time_ms;   // baseband asleep in this cycle
};
