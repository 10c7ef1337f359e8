// Scenarios set by hand rather than drawn: a site under the built-in sky, its power-on, how the
// receiver moves, the line speed, one run or a chain of them on one root, and the link's faults.
// What a hand-made world needs is named once here, so that a table of worlds reads as its values:
//
//   const GpsScenario s = GpsWorld(31.5, 35.5, -450, GpsScenario_Gps_Seconds(2019, 4, 7))
//                             .Velocity(9.9, -13.2, 0)
//                             .Run(300, {GpsFault_Lose(true, true, 0, 20)})
//                             .Restart(3600, 120)
//                             .Scenario();
#pragma once

#include <cstdint>
#include <vector>

#include "tools/devsim/gps_scenario.h"

namespace devsim {

// Faults of the baseband link from start_s device seconds after power-on (a start before it is
// taken as power-on); tx: from the baseband, rx: towards it.
// Byte loss per mille, for length_s (0: to the run's end).
GpsSearchFault GpsFault_Lose(bool tx, bool rx, double start_s, int per_mille, double length_s = 0);
// A silence.
GpsSearchFault GpsFault_Mute(bool tx, bool rx, double start_s, double length_s);
// The baseband's reports held up.
GpsSearchFault GpsFault_Delay(double start_s, double length_s);
// The baseband's processor reset.
GpsSearchFault GpsFault_Reset(double start_s);

// A site under the built-in sky and its power-on (GPS seconds since 1980-01-06).
struct GpsSite {
  const char* name;
  double lat_deg, lon_deg, height_m;
  int64_t start_gps_s;
};

// Sites at the heights a road reaches, each at its own time so that each meets another part of
// the built-in sky: high up near the equator, below sea level (two points of the same shore) and
// far north.
inline constexpr GpsSite kGpsSite6000M = {"6000 m at 6 N", 6.13968, 50.02519, 6000, 1665700000};
inline constexpr GpsSite kGpsSiteMinus450M = {"450 m below sea level at 31 N", 31.5, 35.5, -450, 1499568000};
inline constexpr GpsSite kGpsSiteMinus420M = {"420 m below sea level at 31 N", 31.52, 35.48, -420, 1499568000};
inline constexpr GpsSite kGpsSite63N = {"300 m at 63 N", 62.72535, 0, 300, 1210000000};

class GpsWorld {
 public:
  GpsWorld(double lat_deg, double lon_deg, double height_m, int64_t start_gps_s);
  explicit GpsWorld(const GpsSite& site);
  // Straight on at this velocity (m/s east, north, up); none is still.
  GpsWorld& Velocity(double east, double north, double up);
  // Bends on the way: rate_deg_s (+ to the right) for turn_s after each straight_s.
  GpsWorld& Turns(double rate_deg_s, double straight_s, double turn_s);
  // Stop and go along the velocity's direction: the speed at each point, linear between them.
  GpsWorld& SpeedProfile(std::vector<bbsim::SpeedPoint> points);
  // The device's own line speed instead of the default.
  GpsWorld& DeviceLine();
  // The first run, from power-on.
  GpsWorld& Run(double seconds, std::vector<GpsSearchFault> faults = {});
  // A later run on the same root, after gap_s with the device off.
  GpsWorld& Restart(double gap_s, double seconds, std::vector<GpsSearchFault> faults = {});
  const GpsScenario& Scenario() const { return s_; }

 private:
  GpsScenario s_;
};

}  // namespace devsim
