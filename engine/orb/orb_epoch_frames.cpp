/*
 * Tabulates precession, nutation, Sun, Moon and Earth orientation at evenly spaced nodes in
 * ctx.frames, then answers single epochs with a quadratic through three neighbouring nodes. One
 * entry point does both jobs: epoch 0.0 builds the table, another epoch reads it, so a build has
 * to come first. Node times are GPS MJDs and are shifted to TT for the models and bodies. Trouble
 * is reported only through ctx.status, and an interpolation that cannot be done leaves the output
 * as it was.
 */
#include "engine/orb/orb_epoch_frames.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_ephemeris.h"
#include "engine/orb/orb_nutation.h"

namespace {

constexpr int kStatusTooManyNodes = 25;
constexpr int kStatusNotBuilt = 26;
constexpr int kStatusOutside = 27;
constexpr double kTolerance = 0.000694444444444444;  // one minute, days
// Node steps of the cached precession and nutation and of the Sun and Moon, hours.
constexpr double kPrecessionStepHours = 0.5;
constexpr double kNutationStepHours = 1.0;
constexpr double kBodyStepHours = 0.5;

// First column of each quantity in the node table. A matrix takes nine columns and a body four, so
// the Moon fills 22 to 25 and a new quantity must not cut into such a run.
enum Column : int {
  kColPrecession = 0,
  kColNutation = 9,
  kColSun = 18,
  kColMoon = 22,
  kColUt1Utc = 26,
  kColGpsUtc = 27,
  kColXp = 28,
  kColYp = 29,
  kColEpoch = 30,
  kColEe = 31,
};

void BuildNodes(OrbContext& ctx, double start, double end, double step_hours, const OrbNutationTable& table) {
  OrbFrameNodes& f = ctx.frames;
  const double step = step_hours / 24.0;
  // Counted in doubles first, so that no span converts out of range.
  double nodes = std::trunc((end - start) / step) + 1.0;
  // A zero step gives an infinite or NaN count and a negative step is caught by the second test.
  // Both end as an empty table, which later reads as not built.
  if (!std::isfinite(nodes) || !(step > 0.0)) {
    nodes = 0.0;
  } else if ((end - start) - (nodes - 1.0) * step > kTolerance) {
    // A span of 0.1 day with hourly steps truncates to 3 nodes reaching 2 h. The 24 minutes left
    // over exceed the tolerance, so a fourth node is added.
    nodes += 1.0;
  }
  if (nodes > orb::kFrameMaxNodes) {
    // The build still goes on with the nodes that fit, so the table then stops short of the end.
    ctx.status = kStatusTooManyNodes;
    nodes = orb::kFrameMaxNodes;
  }
  const int count = nodes < 0.0 ? 0 : static_cast<int>(nodes);
  for (int i = 0; i < count; ++i) {
    const double t = start + i * step;
    const double tt = t + orb::kTtMinusGpsDays;
    double m[9];
    PrecessionAt(ctx, 2, kPrecessionStepHours, tt, m);
    for (int k = 0; k < 9; ++k) {
      f.column[kColPrecession + k][i] = m[k];
    }
    double ee = 0.0;
    NutationAt(ctx, 2, kNutationStepHours, tt, table, m, &ee);
    for (int k = 0; k < 9; ++k) {
      f.column[kColNutation + k][i] = m[k];
    }
    f.column[kColEe][i] = ee;
    double sun[4] = {0.0, 0.0, 0.0, 0.0};
    double moon[4] = {0.0, 0.0, 0.0, 0.0};
    // A hook set in the context takes the place of the built-in ephemeris and is given the same TT
    // epoch.
    if (ctx.bodies.sun != nullptr) {
      ctx.bodies.sun(ctx, ctx.bodies.user, tt, sun);
    } else {
      SunPosition(ctx, 2, kBodyStepHours, tt, sun);
    }
    if (ctx.bodies.moon != nullptr) {
      ctx.bodies.moon(ctx, ctx.bodies.user, tt, moon);
    } else {
      MoonPosition(ctx, 2, kBodyStepHours, tt, moon);
    }
    for (int k = 0; k < 4; ++k) {
      f.column[kColSun + k][i] = sun[k];
      f.column[kColMoon + k][i] = moon[k];
    }
    // Looked up at the GPS epoch t, not at tt.
    const OrbEopValues eop = EopCorrections(ctx, t);
    f.column[kColUt1Utc][i] = eop.ut1_utc;
    f.column[kColGpsUtc][i] = eop.gps_utc;
    f.column[kColXp][i] = eop.xp;
    f.column[kColYp][i] = eop.yp;
    f.column[kColEpoch][i] = t;
  }
  f.start = start;
  f.end = end;
  f.step = step;
  f.count = count;
}

// Parabola through v at x = -1, 0 and 1. With v = 1, 4, 9 and x = 0.5 it gives 4 + 2 + 0.25 =
// 6.25.
double Quadratic(const double v[3], double x) {
  return v[1] + x * (v[2] - v[0]) / 2.0 + x * x * (v[2] - 2.0 * v[1] + v[0]) / 2.0;
}

double Column3(const OrbFrameNodes& f, int col, int c, double x) {
  const double v[3] = {f.column[col][c - 1], f.column[col][c], f.column[col][c + 1]};
  return Quadratic(v, x);
}

void Interpolate(OrbContext& ctx, double t, int mode, OrbFrameValues* out) {
  const OrbFrameNodes& f = ctx.frames;
  if (f.count == 0) {
    ctx.status = kStatusNotBuilt;
    return;
  }
  const double last = f.start + (f.count - 1) * f.step;
  // Counted from 1: an epoch 2.3 steps after the start gives node 3, hence centre c = 2 and x =
  // 0.3.
  const double node = std::trunc((t - f.start) / f.step + 1.0);
  int h = (node >= 1.0 && node <= f.count) ? static_cast<int>(node) : 0;
  if (t < f.start && f.start - t <= kTolerance) {
    h = 1;
  } else if (t > last && t - last <= kTolerance) {
    h = f.count;
  }
  // Three nodes are needed for the stencil.
  if (h < 1 || h > f.count || f.count < 3) {
    ctx.status = kStatusOutside;
    return;
  }
  // The centre needs a neighbour on both sides, so at either end it moves one node inward and x
  // becomes negative or reaches 1.
  int c = h - 1;
  if (h == 1) {
    c = 1;
  } else if (h == f.count) {
    c = f.count - 2;
  }
  const double x = (t - f.column[kColEpoch][c]) / f.step;
  if (mode == kFramesAll || mode == kFramesOrientation) {
    // Leap seconds between the nodes are taken out of local copies.
    double g[3] = {f.column[kColGpsUtc][c - 1], f.column[kColGpsUtc][c], f.column[kColGpsUtc][c + 1]};
    double u[3] = {f.column[kColUt1Utc][c - 1], f.column[kColUt1Utc][c], f.column[kColUt1Utc][c + 1]};
    for (int k = 1; k <= 2; ++k) {
      // Offsets of 17, 18, 18 s become 17, 17, 17: the second pass compares with the value already
      // corrected. Taking the same jump from both columns leaves UT1 minus GPS time unchanged.
      const double jump = std::round((g[k] - g[k - 1]) * orb::kSecondsPerDay);
      if (jump != 0.0) {
        g[k] -= jump / orb::kSecondsPerDay;
        u[k] -= jump / orb::kSecondsPerDay;
      }
    }
    out->ut1_utc = Quadratic(u, x);
    out->gps_utc = Quadratic(g, x);
    out->xp = Column3(f, kColXp, c, x);
    out->yp = Column3(f, kColYp, c, x);
    for (int k = 0; k < 9; ++k) {
      // Elements are interpolated one by one, so the matrices are orthogonal only as closely as
      // the quadratic fits.
      out->precession[k] = Column3(f, kColPrecession + k, c, x);
      out->nutation[k] = Column3(f, kColNutation + k, c, x);
    }
    out->ee = Column3(f, kColEe, c, x);
  }
  if (mode == kFramesAll || mode == kFramesSun) {
    for (int k = 0; k < 4; ++k) {
      out->sun[k] = Column3(f, kColSun + k, c, x);
    }
  }
  if (mode == kFramesAll || mode == kFramesMoon) {
    for (int k = 0; k < 4; ++k) {
      out->moon[k] = Column3(f, kColMoon + k, c, x);
    }
  }
}

}  // namespace

void Orb_Setup_Epoch_Frames(OrbContext& ctx, double epoch, int mode, double start, double end, double step_hours,
                            OrbFrameValues* out, const OrbNutationTable& table) {
  // The output is cleared once per context. Later calls overwrite just the fields their mode
  // selects, and the rest keep earlier values.
  if (ctx.frames.first_call) {
    ctx.frames.first_call = false;
    *out = OrbFrameValues{};
  }
  if (epoch == 0.0) {
    BuildNodes(ctx, start, end, step_hours, table);
    return;
  }
  Interpolate(ctx, epoch, mode, out);
}
