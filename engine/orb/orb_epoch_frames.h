// Epoch frames of one prediction: precession, nutation, Sun, Moon and Earth orientation
// evaluated at fixed nodes over the span, then interpolated quadratically at any epoch.
#pragma once

#include "engine/orb/orb_model_blocks.h"

struct OrbContext;

// The eleven output places of the set-up. Matrices are stored column by column.
struct OrbFrameValues {
  double xp = 0.0;  // radians
  double yp = 0.0;
  double ut1_utc = 0.0;  // days
  double gps_utc = 0.0;  // days
  double precession[9] = {};
  double nutation[9] = {};
  double sun[4] = {};  // x, y, z, distance, metres
  double moon[4] = {};
  double ee = 0.0;  // equation of the equinoxes, radians
};

enum OrbFrameMode : int { kFramesAll = -1, kFramesOrientation = 1, kFramesSun = 2, kFramesMoon = 3 };

// Epoch 0.0 builds the node table from start to end (GPS MJDs) with nodes step_hours
// apart (status 25 beyond 36 nodes); any other epoch interpolates the values the mode
// asks for (status 26 before any build, 27 outside the nodes by more than a minute).
void Orb_Setup_Epoch_Frames(OrbContext& ctx, double epoch, int mode, double start, double end, double step_hours,
                            OrbFrameValues* out, const OrbNutationTable& table);
