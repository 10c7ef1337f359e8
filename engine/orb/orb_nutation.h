// Nutation (fixed-point series on the model file's table), IAU 1976 precession and their
// cached, interpolated forms. Matrices are nine doubles stored column by column
// (element (i, j) at 3j + i) and applied with MatTransVec3.
#pragma once

#include "engine/orb/orb_model_blocks.h"

struct OrbContext;

struct OrbNutation {
  double t = 0.0;              // Julian centuries of TT since J2000
  double dpsi = 0.0;           // radians
  double deps = 0.0;           // radians
  double complementary = 0.0;  // equinox complementary terms, radians
};

// The series at a TT MJD; a repeated MJD returns the cached results.
OrbNutation NutationSeries(OrbContext& ctx, double tt_mjd, const OrbNutationTable& table);
// Nutation matrix (mean of date to true of date) and the equation of the equinoxes.
void NutationMatrix(OrbContext& ctx, double tt_mjd, const OrbNutationTable& table, double matrix[9], double* ee);
// IAU 1976 precession matrix (mean J2000 to mean of date).
void PrecessionMatrix(double tt_mjd, double matrix[9]);
// Precession interpolated between nodes step_hours apart (lock 5).
void PrecessionAt(OrbContext& ctx, int mode, double step_hours, double tt_mjd, double matrix[9]);
// Nutation and the equation of the equinoxes interpolated between nodes (lock 6); a mode
// other than 2 sets status 24.
void NutationAt(OrbContext& ctx, int mode, double step_hours, double tt_mjd, const OrbNutationTable& table,
                double matrix[9], double* ee);
