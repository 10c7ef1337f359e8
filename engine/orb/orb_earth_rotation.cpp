/*
 * Computes the sidereal angle with either of two models and builds from such an angle, with the
 * polar-motion angles, the Earth-rotation matrix and its derivative.
 */
#include "engine/orb/orb_earth_rotation.h"

#include <cmath>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_time.h"

double SiderealTime(OrbContext& ctx, int flag, double ut1_mjd, double tt_mjd, double ee_1982, double ee_2000) {
  OrbLockGuard lock(ctx.locks, kOrbLockSidereal);
  if (flag == 1) {
    return GmstIau1982(ut1_mjd) + ee_1982;
  }
  return GmstIau2000(ut1_mjd, tt_mjd) + ee_2000;
}

void RotationFromAngles(OrbContext& ctx, double theta, double xp, double yp, double out[9]) {
  OrbLockGuard lock(ctx.locks, kOrbLockRotation);
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  out[0] = c;
  out[1] = s;
  out[2] = xp;
  out[3] = -s;
  out[4] = c;
  out[5] = -yp;
  // Products of xp and yp are dropped, so the rows are orthonormal only to first order: angles of
  // 1e-6 rad leave errors near 1e-12.
  out[6] = -c * xp - s * yp;
  out[7] = c * yp - s * xp;
  out[8] = 1.0;
}

// Differentiates the matrix above entry by entry, per radian of theta; a time derivative needs the
// rotation rate as a further factor.
void RotationFromAnglesRate(double theta, double xp, double yp, double out[9]) {
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  out[0] = -s;
  out[1] = c;
  out[2] = 0.0;
  out[3] = -c;
  out[4] = -s;
  out[5] = 0.0;
  out[6] = s * xp - c * yp;
  out[7] = -c * xp - s * yp;
  out[8] = 0.0;
}
