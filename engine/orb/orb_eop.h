// Earth-orientation parameters at an epoch: the model file's table, its prediction
// formula beyond the table, and the zonal and ocean tides.
#pragma once

#include "engine/orb/orb_model_blocks.h"

struct OrbContext;

struct OrbEopValues {
  double xp = 0.0;       // radians
  double yp = 0.0;       // radians
  double ut1_utc = 0.0;  // days
  double gps_utc = 0.0;  // days
};

// Two table rows around an epoch: epochs and the six value columns of each.
struct OrbEopBracket {
  double t0 = 200000.0;
  double t1 = 0.0;
  double v0[6] = {};
  double v1[6] = {};
};

// xp, yp, UT1-UTC and GPS-UTC at a GPS MJD (lock 4).
OrbEopValues EopCorrections(OrbContext& ctx, double mjd);
// 1 with the bracket filled when two rows enclose the epoch; status 39 before the first
// row, 40 after the last. A one-second GPS-UTC step inside the bracket is taken out of
// the later row's GPS-UTC and UT1-UTC copies.
int EopTableBracket(OrbContext& ctx, double mjd, const OrbEopTable& table, OrbEopBracket* bracket);
// The prediction formula, tides included.
OrbEopValues EopPredict(OrbContext& ctx, double mjd, const OrbEopPrediction& prediction);
// y0 + (t - t0)/(t1 - t0) (y1 - y0) when t lies between the nodes; otherwise *out is kept.
void InterpolateLinear(double t0, double t1, double y0, double y1, double t, double* out);
void InterpolateLinearMatrix(double t0, double t1, const double* m0, const double* m1, double t, double* out);
