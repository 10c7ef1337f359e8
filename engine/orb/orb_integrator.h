// Collocation orbit integrator: one interval as a degree-N polynomial per axis whose
// second derivative meets the force model at N - 1 nodes, by fixed-point iteration on the
// force model's linearisation; optionally the variational equations of the parameters.
#pragma once

#include <array>
#include <cstdint>

#include "engine/orb/orb_force_state.h"

struct OrbContext;

namespace orb::integ {
inline constexpr int kMaxDegree = 11;
inline constexpr int kRow = 12;  // coefficients per axis
inline constexpr int kMaxNodes = 10;
inline constexpr int kMaxParams = 15;
inline constexpr int kVarBlock = 540;  // 12 rows of 3 x 15
inline constexpr int kGridSlots = 73;
inline constexpr int kMaxSteps = 72;
inline constexpr double kErrorFactor = 5.496925090909091e-4;  // 0.6^10 / 11
}  // namespace orb::integ

struct OrbIntegrationArc {
  double t_ref = 0.0;                               // days
  double dt = 0.0;                                  // seconds
  std::array<double, 3 * orb::integ::kRow> c{};     // c[axis * 12 + k]
  std::array<double, orb::integ::kVarBlock> var{};  // [k * 3 nparam + 3 p + axis]
  double error = 0.0;                               // metres
};

// Mode 0: state x, vx, y, vy, z, vz at t0; mode 1: positions x(t0), x(t1), y(t0), y(t1),
// z(t0), z(t1). Times in days from the base epoch. var_init: two rows of 3 x nparam
// (position and velocity partials), read in mode 0 with nparam > 0. Status 30 for a
// degree outside 3-11 or more than 15 parameters, 31 for another mode, 42 when the
// working storage cannot be had; the arc is then cleared.
void Orb_Integrate_Orbit(OrbContext& ctx, int mode, double t0, double t1, const double state[6], int degree, int nparam,
                         const OrbForceOptions& options, const double* var_init, const OrbParamList& params,
                         OrbIntegrationArc* arc);

// Interval ends from t_start to t_end, step_hours apart, each a whole number of quanta
// (days) from the start. Status 35 (and count 0) beyond 72 steps.
void StepGrid(OrbContext& ctx, double step_hours, double t_start, double t_end, double quantum, int* count,
              double grid[orb::integ::kGridSlots], double* first);

// Building blocks, exposed for tests.
void CollocationNodes(int count, double lo, double hi, double* width, double nodes[orb::integ::kMaxNodes]);
// inverse: (N + 1) x (N + 1) row-major; power rows: node j - 1 at [12 (j - 1)].
void CollocationMatrix(int mode, int degree, double tau_a, double tau_b, const double* nodes, double inverse[144],
                       double power[120]);
// Two-body state t seconds after perigee; call index 2 reuses the previous orientation.
void KeplerPropagate(OrbContext& ctx, int call_index, double gm, double a, double e, double i, double node,
                     double perigee, double t, double position[3], double velocity[3]);
