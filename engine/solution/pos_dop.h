// Dilution of precision and the a-priori terms of the aids.
#pragma once

#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Fills w->dop (two horizontal components, HDOP, VDOP, PDOP, TDOP, GDOP, each within
// [0, 99.99]) and the a-priori terms and mean channel variance of st->aid.
void Pos_Calc_Dop(PosState* st, PosEpochWork* w);
