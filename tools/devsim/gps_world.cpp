/*
 * Builds a GpsScenario step by step: the constructors set the site and the start time, and each
 * chained call changes the one scenario s_ and returns the same object. Velocity, Turns and
 * SpeedProfile each work out the motion again from the whole scenario, so the last of them has
 * seen what the others set. Runs are appended in call order.
 */
#include "tools/devsim/gps_world.h"

#include <algorithm>
#include <utility>

namespace devsim {
namespace {

GpsSearchFault MakeFault(GpsSearchFault::Kind kind, bool tx, bool rx, double start_s, double length_s, int amount) {
  GpsSearchFault f;
  f.kind = kind;
  f.tx = tx;
  f.rx = rx;
  // Only the start is clamped: start -5 with length 10 is stored as start 0, length 10, not
  // shortened to 5.
  f.start_s = std::max(0.0, start_s);
  f.length_s = length_s;
  f.amount = amount;
  return f;
}

}  // namespace

GpsSearchFault GpsFault_Lose(bool tx, bool rx, double start_s, int per_mille, double length_s) {
  return MakeFault(GpsSearchFault::Kind::kLose, tx, rx, start_s, length_s, per_mille);
}

GpsSearchFault GpsFault_Mute(bool tx, bool rx, double start_s, double length_s) {
  return MakeFault(GpsSearchFault::Kind::kMute, tx, rx, start_s, length_s, 0);
}

GpsSearchFault GpsFault_Delay(double start_s, double length_s) {
  // Reports come from the baseband, so only tx is set.
  return MakeFault(GpsSearchFault::Kind::kDelay, true, false, start_s, length_s, 0);
}

GpsSearchFault GpsFault_Reset(double start_s) {
  return MakeFault(GpsSearchFault::Kind::kReset, false, false, start_s, 0, 0);
}

GpsWorld::GpsWorld(double lat_deg, double lon_deg, double height_m, int64_t start_gps_s) {
  s_.sky = GpsSky::kBuiltIn;
  s_.lat_deg = lat_deg;
  s_.lon_deg = lon_deg;
  s_.height_m = height_m;
  s_.start_gps_s = start_gps_s;
}

GpsWorld::GpsWorld(const GpsSite& site) : GpsWorld(site.lat_deg, site.lon_deg, site.height_m, site.start_gps_s) {}

GpsWorld& GpsWorld::Velocity(double east, double north, double up) {
  s_.velocity_enu[0] = east;
  s_.velocity_enu[1] = north;
  s_.velocity_enu[2] = up;
  s_.motion = GpsScenario_Motion(s_);
  return *this;
}

GpsWorld& GpsWorld::Turns(double rate_deg_s, double straight_s, double turn_s) {
  s_.turn_rate_deg_s = rate_deg_s;
  s_.turn_straight_s = straight_s;
  s_.turn_s = turn_s;
  s_.motion = GpsScenario_Motion(s_);
  return *this;
}

GpsWorld& GpsWorld::SpeedProfile(std::vector<bbsim::SpeedPoint> points) {
  s_.speed_profile = std::move(points);
  s_.motion = GpsScenario_Motion(s_);
  return *this;
}

GpsWorld& GpsWorld::DeviceLine() {
  s_.device_line = true;
  return *this;
}

GpsWorld& GpsWorld::Run(double seconds, std::vector<GpsSearchFault> faults) {
  // The first run is a restart with no gap. It appends, so call it before Restart; a second Run
  // adds another run rather than replacing the first.
  return Restart(0, seconds, std::move(faults));
}

GpsWorld& GpsWorld::Restart(double gap_s, double seconds, std::vector<GpsSearchFault> faults) {
  s_.runs.push_back({gap_s, seconds, std::move(faults)});
  return *this;
}

}  // namespace devsim
