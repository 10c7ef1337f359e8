// Outlier search among the channels on extended ephemerides, run by the consistency passes.
#pragma once
#include <cstdint>

#include "engine/solution/pos_env.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_state.h"

// Marks outliers among the n usable residuals v (absolute, sorted in descending order);
// ext[p]: the SV at sorted position p has an extended ephemeris. epochs: the extended-
// ephemeris epoch counter (below 5: early phase). mark[16] receives 1 per marked position.
void Pos_Mark_Ext_Eph_Outliers(const double* v, const uint8_t* ext, int n, uint32_t epochs, double mean, uint8_t* mark);

// The whole search: mean absolute residual, marking, drop or raise of the extended-ephemeris
// channels, and the inflation of all ranges before the first fix when the navigation data are
// old (time_diff: seconds since the navigation data's reference time).
void Pos_Screen_Ext_Eph(const PosNavData* nav, int64_t time_diff, PosState* st, PosEpochWork* w);
