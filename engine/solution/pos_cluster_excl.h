// Exclusion of all but one satellite of every tight cluster of directions.
#pragma once
#include <cstdint>

#include "engine/navmsg/sv_state.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Channels whose state comes from an ephemeris are grouped by azimuth and elevation; in each
// group of two or more the lowest-elevation members are marked in the exclusion list (16
// bytes) until one remains, and the fixed-geometry byte is set. Missing directions (stored
// azimuth 0) are computed from the solution into st->elev / st->azim.
void Pos_Exclude_Clustered_SVs(const SvStateTable* svs, PosState* st, PosEpochWork* w, uint8_t* exclusion);
