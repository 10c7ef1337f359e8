// First state and osculating elements of a new orbit fit: the first two archived samples
// close enough together, and the boundary-value arc through them.
#pragma once

#include <cstdint>

#include "engine/orb/orb_force_state.h"

struct OrbContext;

namespace orb::start {
inline constexpr int kMaxSamples = 192;
inline constexpr int kMaxSatellites = 32;
}  // namespace orb::start

// Samples: satellite, time (days from the integration epoch) and x, y, z (each an array
// of up to 192). For each listed satellite the first sample and the next one close enough
// (see the source): out_epochs[2 s + k], out_positions[6 s + 2 axis + k] (x1, x2, y1, y2,
// z1, z2). Returns the number of satellites with two samples; 0 for counts beyond the
// arrays (32 satellites, 192 samples).
int Orb_Pick_Start_Positions(int sat_count, const int32_t* sat_list, int sample_count, double factor,
                             const int32_t* sample_sat, const double* sample_t, const double* sample_x,
                             const double* sample_y, const double* sample_z, int32_t* out_list, double* out_epochs,
                             double* out_positions);

struct OrbStartElements {
  double a = 0.0, e = 0.0, i = 0.0, node = 0.0, perigee = 0.0, tau = 0.0, mean_anomaly = 0.0;
};

// State (x, y, z, vx, vy, vz) and elements at the target time (days) from two positions
// (x1, x2, y1, y2, z1, z2) at two epochs; beyond the pair (by more than one quantum) the
// orbit is carried to the target in steps of step_hours. coefficients: the last arc's.
// Failures reach the status word through the routines called.
void Orb_Start_From_Two_Positions(OrbContext& ctx, const double epochs[2], const double positions[6], double target,
                                  double step_hours, double quantum, int degree, const OrbForceOptions& options,
                                  double coefficients[36], double state[6], OrbStartElements* elements);
