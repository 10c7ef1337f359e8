// Four-state (position, clock) least-squares solve on the U-D update, and its one-outlier
// screening, used by the aided first fix.
#pragma once
#include <cstdint>

#include "engine/solution/kf_state.h"

// Channels 0-15 and a slot of its own for the height pseudo-measurement, so that sixteen
// tracked channels never share a slot with it.
constexpr int KF_LSQ_HEIGHT_SLOT = 16;
constexpr int KF_LSQ_SLOTS = 17;

struct KfFilter4 {
  float ud[10];
  float x[4];
  float innov;
};

// Rows are (-u, 1) for the channels and (-u, 0) for the height slot, with u the slot's line
// of sight (3 floats per slot). Uses the first n used slots; fails (0) when the clock
// variance is still above 1000 m^2. nslots is at most KF_LSQ_SLOTS.
int Kf_Solve_4State(int nslots, int n, const uint8_t* use, const float* resid, const float* var, const float (*los)[3],
                    KfFilter4* filt, float sol[4]);

// One outlier removal after a solve; returns 0, 1 or 2 and the worst slot. With 1 or 2 the
// worst slot's measurement is taken out of filt and sol is the screened solution.
int Kf_Screen_4State(uint8_t accepted, const uint8_t* level, float corr_norm, int nslots, const uint8_t* use,
                     const float* resid, const float* var, const float (*los)[3], KfFilter4* filt, float sol[4],
                     int* worst);
