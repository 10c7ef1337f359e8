// Greenwich apparent sidereal time and the Earth-rotation matrix with polar motion.
// Matrices here are row-major: they take a true-of-date vector to Earth-fixed with MatVec3.
#pragma once

struct OrbContext;

// Flag 1: IAU 1982 GMST + ee_1982; any other flag: IAU 2000 GMST + ee_2000 (lock 7).
double SiderealTime(OrbContext& ctx, int flag, double ut1_mjd, double tt_mjd, double ee_1982, double ee_2000);
// Polar motion (small angles) times the rotation about z by theta (lock 8).
void RotationFromAngles(OrbContext& ctx, double theta, double xp, double yp, double out[9]);
// Its derivative with respect to theta.
void RotationFromAnglesRate(double theta, double xp, double yp, double out[9]);
