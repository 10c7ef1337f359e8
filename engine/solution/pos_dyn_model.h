// Dynamic model of the filter and the setup of the solution state.
#pragma once
#include <cstdint>

#include "engine/solution/pos_state.h"

// Fills the dynamic-model parameters for a dynamic mode (0-12; above 12 gives the loose
// model) and updates the height-mode byte.
void Pos_Set_Dyn_Model(uint8_t mode, uint8_t high_noise, PosDynModel* dyn, uint8_t* height_mode);

// The slowest dynamic modes (0 up to this) are a still or walking receiver's: their velocity noise
// (at most 0.36 m/s a second) follows no car pulling away.
constexpr uint8_t POS_DYN_MODE_SLOW_MAX = 2;

// First epoch of a run: zeroes the state and sets its initial values. fix_height and
// fix_valid are the fix record's height and valid byte; elev_mask comes from the
// configuration, dyn_mode from the settings.
void Pos_Init_State(PosState* st, double fix_height, uint8_t fix_valid, uint8_t elev_mask, uint8_t dyn_mode);
