// Measurement variance models: pseudorange, range rate and delta range.
#pragma once
#include <cstdint>

#include "engine/solution/pos_epoch_work.h"

// Pseudorange variance (m^2). selector is the settings' measurement table selector (0-4);
// c1-c4 are the tracking counters, t the tracking level. The base part goes to *base.
uint32_t Pos_Calc_PR_Var(uint8_t selector, uint8_t level, uint8_t ref_level, uint8_t offset, uint16_t c1, uint16_t c2,
                         uint16_t c3, uint16_t c4, uint8_t track_level, uint32_t* base);

// Range-rate variance pair ((m/s)^2); nothing happens when avail is 0.
void Pos_Calc_Dopp_Var(uint8_t avail, uint8_t level, uint8_t ref_level, uint8_t offset, uint16_t c2, uint16_t c3,
                       int32_t chan_state, uint8_t track_level, KfVarPair* pair);

// Fill the variance pairs of the channels available in each set (nchan at most 16).
void Pos_Calc_PR_Var_Set(const PosEpochWork* w, uint8_t selector, int nchan, KfMeasSet* set);
void Pos_Calc_Dopp_Var_Set(const PosEpochWork* w, int nchan, KfMeasSet* set);
void Pos_Calc_DRange_Var_Set(const PosEpochWork* w, int nchan, KfMeasSet* set);

// Level classes: pseudorange and range rate 0-15, delta range 0-7.
int Pos_Calc_Level_Class(uint8_t level, uint8_t offset);
int Pos_Calc_DRange_Class(uint8_t level2, uint8_t offset);
