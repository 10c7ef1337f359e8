// The force model of the orbit integration: acceleration of a GPS satellite in the
// inertial J2000 frame, its gradient with respect to position and its partials with
// respect to the empirical force parameters.
#pragma once

#include <cstdint>

#include "engine/orb/orb_force_state.h"

struct OrbContext;

namespace orb::force {
inline constexpr double kGmSun = 1.327125e20;
inline constexpr double kGmMoon = 4902789000000.0;
inline constexpr int kParamKindForce = 3;
// Option words (0-based) that switch terms.
inline constexpr int kWordTides = 3;       // 2: solid Earth tides
inline constexpr int kWordRelativity = 4;  // 1: relativistic correction
inline constexpr int kWordEmpirical = 5;   // 0 Sun-oriented frame, 1 orbital frame
inline constexpr int kWordPlanets = 6;     // 1: Jupiter, Venus and Mars
}  // namespace orb::force

// t: days from the context's base epoch; state: x, y, z, vx, vy, vz (m, m/s).
// acc: total acceleration less grad * r; grad: d(acc)/d(r), 3x3 row-major; partials:
// nparam columns of three doubles for the parameters of the list (kind 3, index 1-15).
void Orb_Force_Model(OrbContext& ctx, double t, const double state[6], int32_t nparam, const OrbParamList& params,
                     const OrbForceOptions& options, double acc[3], double grad[9], double* partials);

// Subtracts GM [(r - s)/|r - s|^3 + s/|s|^3] from acc (body: x, y, z, distance).
void ThirdBodyAcceleration(double gm, const double state[6], const double body[4], double acc[3]);
// grad = d/dr of the body's attraction: 3 GM d d^T / |d|^5 - GM / |d|^3 I, d = r - s.
void ThirdBodyGradient(double gm, const double state[6], const double body[4], double grad[9]);
// Writes the relativistic correction of the Earth's field (Schwarzschild term).
void RelativityAcceleration(const double state[6], double acc[3]);
