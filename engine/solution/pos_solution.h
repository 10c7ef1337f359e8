// The solution block carried in the fix record and the hold values of the last good fix.
#pragma once
#include <cstdint>

struct PosSolution {
  double tow;            // s, GPS time of week of the epoch
  uint32_t tick;         // ms
  float dt;              // s, time since the previous propagation (>= 0.001)
  double pos[3];         // ECEF, m
  double vel[3];         // ECEF, m/s
  float acc[3];          // ECEF, m/s^2: the velocity's change per second over the last step
  float turn_acc[3];     // ECEF, m/s^2: the part of that change the turn's prediction made
  float step_miss[3];    // ECEF, m: the displacement the last step's prediction missed
  float time_tag;        // ms (filter state 2)
  double clk_bias;       // s; GPS time = tow - clk_bias
  double clk_drift;      // s/s
  double lat, lon, hgt;  // rad, rad, m above the ellipsoid
  double geoid_sep;      // m
  double vel_ned[3];     // m/s north, east, down
  float rot[3][3];       // ECEF-to-local rows: north, east, down
  float cos_lat;
  float speed_3d;      // m/s
  float speed;         // m/s horizontal
  float heading;       // deg 0-360
  uint32_t prev_tick;  // ms
  int16_t week;
  int32_t time_class;  // 0-11
};

struct PosHoldValues {
  double height;         // m
  float height_acc;      // m, accuracy limit
  uint32_t height_tick;  // ms
  float speed;           // m/s 3-D
  float speed_acc;
  uint32_t speed_tick;
  float heading;  // deg
  float heading_acc;
  uint32_t heading_tick;
};
