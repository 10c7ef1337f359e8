// Epoch propagation of the full state and the process noise of the filter.
#pragma once
#include <cstdint>

#include "engine/solution/kf_state.h"
#include "engine/solution/pos_solution.h"
#include "engine/solution/pos_state.h"

// Advances the full state to the epoch tick; clock_step is the receiver clock step in ms.
// follow_turn carries a turning vehicle round its turn (Kf_Predict_Motion).
void Kf_Propagate_State(uint32_t tick, int16_t week, double tow, int32_t time_class, int32_t clock_step,
                        bool follow_turn, PosSolution* sol);

// Adds the process noise over the solution's step to the carried factors and fills the
// variances (position and velocity in north, east, down). Requests reset reason 21 when a
// rank-one step fails.
void Kf_Add_Process_Noise(const PosSolution* sol, PosDynModel* q, KfPackedUD* ud, PosResetReq* req, KfVariances* var);
