// Local north-east-down frame, satellite range and line of sight, elevation
// and azimuth, speeds and heading.
#pragma once
#include <cstdint>
#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"

constexpr double kEarthRotationRate = 7.2921151467e-5;       // rad/s
constexpr double kInvSpeedOfLight = 3.3356409519815204e-09;  // s/m

struct ElAzAngle {
  int32_t degrees_rounded;
  float sine;
  float cosine;
  float radians;
  float degrees;
};

// Rows north, east, down.
void Geo_Calc_NED_Matrix(const GeoLLH* llh, float m[3][3]);
void Geo_Rot_Vec_To_NED(const float m[3][3], const double v[3], double out[3]);
// Range from rx to the satellite position sv_pos[0..2], corrected for Earth rotation.
double Geo_Calc_Range_LOS(double los[3], const double rx[3], const double* sv_pos);
void Geo_Calc_El_Az_Trig(const double los_ned[3], ElAzAngle* az, ElAzAngle* el);
void Geo_Calc_El_Az_Deg(ElAzAngle* az, ElAzAngle* el);
void Geo_Calc_Speeds(const double v_ned[3], float* horizontal, float* speed3d);
float Geo_Calc_Heading(const double v_ned[3]);
