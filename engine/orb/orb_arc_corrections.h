// Corrections of one integrated arc of a prediction: the Earth's shadow crossed inside the
// arc, the Moon's shadow, and breakpoints of the Sun-oriented axes. Each bends the arc's
// polynomials at its end so that the end point carries the effect.
#pragma once

#include <cstdint>

#include "engine/orb/orb_force_state.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_prediction_state.h"

struct OrbContext;

// Where the arc lies and what the driver runs with. The arc spans grid[step - 1] to
// grid[step] (days after base_epoch).
struct OrbArcStep {
  int pass = 0;
  int passes = 0;
  int mode_word = 2;
  double base_epoch = 0.0;
  const double* grid = nullptr;
  int step = 1;
  int degree = 10;
  int nparam = 15;
  int satellite = 0;
  const OrbParamList* params = nullptr;
  const OrbForceOptions* options = nullptr;
};

// Adds (3 dp - dq dt) s^2 + (dq dt - 2 dp) s^3 to each of count columns: coefficient k of
// column j at k * k_stride + j * column_stride. Value and slope at the arc start stay.
void ArcEndCorrection(double* coefficients, int k_stride, int column_stride, int count, const double* dp,
                      const double* dq, double dt);
// Both coefficient sets of an arc (3 axes; 3 x nparam variational columns).
void ArcEndCorrectionBoth(OrbIntegrationArc* arc, int nparam, const double dp[3], const double dq[3],
                          const double* dp_var, const double* dq_var);

// y(-1), y(0), y(+1): zero crossings (code -1 falling, +1 rising) and the vertex (-2 a
// minimum, +2 a maximum) in time order, times relative to the newest sample. The vertex
// counts when y(0) is the extreme of the three (selector 1 also: one before x = -0.5).
void ParabolaEvents(int selector, double y_prev, double y_mid, double y_next, int* count, int codes[3], double times[3],
                    double* extremum);
// Flag 1 inside the Earth's shadow cylinder; g3 the distance to its boundary.
void CylinderShadowDistance(const double position[3], const double sun[4], int* flag, double* g3);

void Orb_Correct_Moon_Shadow(OrbContext& ctx, const OrbArcStep& step, int samples, OrbIntegrationArc* arc,
                             OrbMoonShadowEvents* events);

// First change of the shadow state in [t0, t1] (MJD) of an arc; crossing 0.0 when none.
void Orb_Scan_Earth_Shadow(OrbContext& ctx, int mode_word, double t0, double t1, double base_epoch, int samples,
                           const OrbIntegrationArc& arc, int degree, int state, int* new_state, double* crossing);
void Orb_Correct_Earth_Shadow(OrbContext& ctx, const OrbArcStep& step, int shadow_state, OrbIntegrationArc* arc,
                              OrbEarthShadowEvents* events);

// Segments of [t_s, t_e] between jumps of the Sun-oriented axes (table in ctx).
void Orb_Find_Breakpoints(OrbContext& ctx, int mode_word, double t_s, double t_e, double base_epoch, int samples,
                          const OrbIntegrationArc& arc, int degree, double limit, double threshold);
// start_state: x, y, z, vx, vy, vz; start_partials: 45 position then 45 velocity partials.
void Orb_Correct_Breakpoints(OrbContext& ctx, const OrbArcStep& step, const double start_state[6],
                             const double start_partials[90], OrbIntegrationArc* arc);
