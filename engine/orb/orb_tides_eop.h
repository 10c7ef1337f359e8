// Tidal variations of Earth orientation: short-period zonal tides in UT1, the diurnal and
// semidiurnal ocean-tide series (fixed point), and the lunisolar and Doodson arguments.
#pragma once

#include <cstdint>

#include "engine/orb/orb_model_blocks.h"

struct OrbContext;

// Zonal-tide variation of UT1 at an MJD, milliseconds.
double ZonalTideUt1(double mjd);
// Ocean-tide dxp, dyp (arcseconds) and dUT1 (seconds) through the 300-second node pair
// of the context; an epoch of exactly 0.0 writes nothing.
void OceanTideEop(OrbContext& ctx, double mjd, const OrbOceanTideTable& table, double out[3]);
// The six fixed-point arguments (2^20 units per radian), kept in the context.
void OceanTideArguments(OrbContext& ctx, double mjd, const OrbOceanTideTable& table);
// The series on the kept arguments.
void OceanTideSeries(OrbContext& ctx, int terms, const OrbOceanTideTable& table, double out[3]);

struct OrbDelaunay {
  double l = 0.0;
  double lp = 0.0;
  double f = 0.0;
  double d = 0.0;
  double om = 0.0;
  // Doodson arguments.
  double tau = 0.0;
  double s = 0.0;
  double h = 0.0;
  double p = 0.0;
  double np = 0.0;
  double ps = 0.0;
};

// IAU 1980 lunisolar arguments at a TT MJD and the Doodson arguments with the sidereal
// time theta (radians, not reduced).
OrbDelaunay DelaunayArguments(double tt_mjd, double theta);
