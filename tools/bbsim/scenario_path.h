// The simulated receiver's path: a straight line in ECEF from the start position, or, with turns,
// a drive in the start's horizontal plane that repeats a straight stretch and a turn at a steady
// rate (a city block: short stretches, sharp turns; a motorway bend: long ones, a slow turn).
#pragma once

namespace bbsim {

struct ScenarioPath {
  double start[3] = {0, 0, 0};     // ECEF m
  double velocity[3] = {0, 0, 0};  // ECEF m/s at the start
  double turn_rate_deg_s = 0;      // positive: to the right (clockwise seen from above); 0: no turns
  double straight_s = 0;           // each stretch before a turn
  double turn_s = 0;               // each turn
};

// The position (ECEF m) `dt` seconds after the start; dt < 0 lies on the start's straight line.
// With turns the horizontal part of the velocity turns and the rest (climb, and anything across
// the local vertical) stays a straight line.
void ScenarioPath_At(const ScenarioPath& path, double dt, double out[3]);

}  // namespace bbsim
