// The measurement stage's own state for one run.
#pragma once
#include <cstdint>

#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"

struct MeasState {
  uint8_t carrier_set[kNumChannels];     // 1 when the channel's carrier offset is set
  int32_t carrier_offset[kNumChannels];  // whole cycles added to the carrier phase
  uint32_t last_tick;                    // ms tick of the previous epoch
  int32_t time_state;                    // 0 unset, 1 track, 2/4 downgraded, 3 bit, 5 frame, 6 outside
  uint8_t jump_request;
  uint8_t jump_done;
  int16_t jump;  // ms of the last jump
  int16_t jump_copy;
  uint8_t status_timer;  // 0 idle, else 1-4
};
