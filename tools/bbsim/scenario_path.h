// The simulated receiver's path: a straight line in ECEF from the start position, or, with turns,
// a drive in the start's horizontal plane that repeats a straight stretch and a turn at a steady
// rate (a city block: short stretches, sharp turns; a motorway bend: long ones, a slow turn).
// A speed profile makes the drive stop and go: the receiver keeps to the same path and its speed
// along it follows the profile, so a stop holds it in place and a turn is taken at the rate the
// speed gives (the same bend, a different time).
#pragma once

#include <vector>

namespace bbsim {

// The speed along the path (m/s) at a time after the start; between two points it changes
// linearly, before the first and after the last it holds.
struct SpeedPoint {
  double t_s = 0;
  double speed_m_s = 0;
};

struct ScenarioPath {
  double start[3] = {0, 0, 0};     // ECEF m
  double velocity[3] = {0, 0, 0};  // ECEF m/s at the start
  double turn_rate_deg_s = 0;      // positive: to the right (clockwise seen from above); 0: no turns
  double straight_s = 0;           // each stretch before a turn
  double turn_s = 0;               // each turn
  // Empty: the start velocity's speed throughout. Otherwise its times ascend and the start
  // velocity gives the direction alone (it must not be zero).
  std::vector<SpeedPoint> speed_profile;
};

// The position (ECEF m) `dt` seconds after the start; dt < 0 lies on the start's straight line.
// With turns the horizontal part of the velocity turns and the rest (climb, and anything across
// the local vertical) stays a straight line.
void ScenarioPath_At(const ScenarioPath& path, double dt, double out[3]);

// The distance along a speed profile from the start to `dt` seconds after it (negative for
// dt < 0, at the first point's speed).
double ScenarioPath_Profile_Distance(const std::vector<SpeedPoint>& profile, double dt);

}  // namespace bbsim
