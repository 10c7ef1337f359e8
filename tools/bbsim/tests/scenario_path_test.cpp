// The simulated receiver's path: a straight line without turns; with turns, a drive round a city
// block closes on itself after four right turns, each stretch and turn ends where plane geometry
// puts it, the speed holds through a turn and a climb stays a straight line. The local axes come
// from the engine's own geodesy. Stop and go: the speed along the path follows its profile (the
// distance its trapezoids give), a stop holds the receiver in place, and a bend taken slower is
// the same bend.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/bbsim/scenario_path.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Local {
  double north[3], east[3], up[3];
};

Local AxesAt(const double p[3]) {
  GeoLLH llh{};
  Geo_Conv_ECEF_To_LLH(p, &kWgs84Datum, &llh);
  float rot[3][3];
  Geo_Calc_NED_Matrix(&llh, rot);
  Local l;
  for (int i = 0; i < 3; ++i) {
    l.north[i] = rot[0][i];
    l.east[i] = rot[1][i];
    l.up[i] = -rot[2][i];
  }
  return l;
}

// East, north and up (m) of `p` from the path's start.
void Enu(const bbsim::ScenarioPath& path, const double p[3], double out[3]) {
  const Local l = AxesAt(path.start);
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = p[i] - path.start[i];
  out[0] = out[1] = out[2] = 0;
  for (int i = 0; i < 3; ++i) {
    out[0] += d[i] * l.east[i];
    out[1] += d[i] * l.north[i];
    out[2] += d[i] * l.up[i];
  }
}

bbsim::ScenarioPath PathOf(double ve, double vn, double vu, double rate, double straight, double turn) {
  bbsim::ScenarioConfig cfg;
  cfg.velocity_enu[0] = ve;
  cfg.velocity_enu[1] = vn;
  cfg.velocity_enu[2] = vu;
  cfg.turn_rate_deg_s = rate;
  cfg.turn_straight_s = straight;
  cfg.turn_s = turn;
  return bbsim::ScenarioPathOf(cfg);
}

TEST(ScenarioPath, WhereTheDriveIs) {
  // 12 m/s east: 120 m stretches and right turns of 90 degrees in 6 s (radius 12 / (15 deg/s)).
  const double r = 12.0 / (15.0 * kPi / 180.0);
  const struct {
    const char* name;
    double ve, vn, vu, rate, straight, turn, dt;
    double east, north, up;
  } cases[] = {
      {"straight line", 20, 5, 0, 0, 0, 0, 100, 2000, 500, 0},
      {"before the start: the straight line", 12, 0, 0, 15, 10, 6, -10, -120, 0, 0},
      {"end of the first stretch", 12, 0, 0, 15, 10, 6, 10, 120, 0, 0},
      {"end of the first turn: heading south", 12, 0, 0, 15, 10, 6, 16, 120 + r, -r, 0},
      {"half the second stretch", 12, 0, 0, 15, 10, 6, 21, 120 + r, -r - 60, 0},
      {"round the block: back at the start", 12, 0, 0, 15, 10, 6, 64, 0, 0, 0},
      {"left turns: heading north after the first", 12, 0, 0, -15, 10, 6, 16, 120 + r, r, 0},
      {"a climb stays straight", 12, 0, 1, 15, 10, 6, 64, 0, 0, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bbsim::ScenarioPath path = PathOf(c.ve, c.vn, c.vu, c.rate, c.straight, c.turn);
    double p[3], enu[3];
    bbsim::ScenarioPath_At(path, c.dt, p);
    Enu(path, p, enu);
    EXPECT_NEAR(enu[0], c.east, 1e-3);
    EXPECT_NEAR(enu[1], c.north, 1e-3);
    EXPECT_NEAR(enu[2], c.up, 1e-3);
  }
}

TEST(ScenarioPath, TheSpeedHoldsThroughATurn) {
  // A motorway bend: 30 m/s, 45 degrees over 30 s.
  const bbsim::ScenarioPath path = PathOf(30, 0, 0, 1.5, 60, 30);
  for (double t : {30.0, 60.0, 75.0, 89.5, 120.0, 165.0}) {
    double a[3], b[3];
    bbsim::ScenarioPath_At(path, t - 0.01, a);
    bbsim::ScenarioPath_At(path, t + 0.01, b);
    EXPECT_NEAR(
        std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2])) / 0.02,
        30.0, 1e-3)
        << t;
  }
}

// The speed along the path between two instants (m/s).
double SpeedAt(const bbsim::ScenarioPath& path, double t) {
  double a[3], b[3];
  bbsim::ScenarioPath_At(path, t - 0.005, a);
  bbsim::ScenarioPath_At(path, t + 0.005, b);
  return std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2])) /
         0.01;
}

TEST(ScenarioPath, StopAndGoFollowsItsProfile) {
  // 10 m/s north, braking to a stop from 10 to 12 s, standing until 30 s, away again by 32 s.
  bbsim::ScenarioPath path = PathOf(0, 10, 0, 0, 0, 0);
  path.speed_profile = {{10, 10}, {12, 0}, {30, 0}, {32, 10}};
  const struct {
    double dt, north, speed;
  } cases[] = {
      {-2, -20, 10}, {5, 50, 10}, {11, 107.5, 5}, {12, 110, 0}, {20, 110, 0}, {31, 112.5, 5}, {40, 200, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    double p[3], enu[3];
    bbsim::ScenarioPath_At(path, c.dt, p);
    Enu(path, p, enu);
    EXPECT_NEAR(enu[0], 0, 1e-3);
    EXPECT_NEAR(enu[1], c.north, 1e-3);
    if (c.dt != 12) {
      EXPECT_NEAR(SpeedAt(path, c.dt), c.speed, 0.01);
    }
  }
  // Round the city block slower: the same corners, reached later; standing still in the first turn.
  const bbsim::ScenarioPath block = PathOf(12, 0, 0, 15, 10, 6);
  bbsim::ScenarioPath slow = block;
  slow.speed_profile = {{0, 6}, {20, 6}, {21, 0}, {40, 0}, {41, 12}};
  const double r = 12.0 / (15.0 * kPi / 180.0);
  double corner[3], enu[3];
  bbsim::ScenarioPath_At(slow, 20, corner);  // 120 m: the first stretch's end
  Enu(slow, corner, enu);
  EXPECT_NEAR(enu[0], 120, 1e-3);
  EXPECT_NEAR(enu[1], 0, 1e-3);
  double stop_a[3], stop_b[3];
  bbsim::ScenarioPath_At(slow, 25, stop_a);
  bbsim::ScenarioPath_At(slow, 39, stop_b);
  EXPECT_NEAR(std::hypot(stop_a[0] - stop_b[0], std::hypot(stop_a[1] - stop_b[1], stop_a[2] - stop_b[2])), 0, 1e-6);
  // Away again: 129 m along at 41 s, then 12 m/s to the first turn's end, 192 m along.
  bbsim::ScenarioPath_At(slow, 41 + (192.0 - 129.0) / 12.0, corner);
  Enu(slow, corner, enu);
  EXPECT_NEAR(enu[0], 120 + r, 1e-3);
  EXPECT_NEAR(enu[1], -r, 1e-3);
}

TEST(ScenarioPath, ASpeedProfileIsReadWhole) {
  bbsim::ScenarioConfig cfg;
  std::string error;
  ASSERT_TRUE(bbsim::ParseScenarioOption("speed-profile", "0:0,10:20.5,70:20.5,75:0", &cfg, &error)) << error;
  ASSERT_EQ(cfg.speed_profile.size(), 4u);
  EXPECT_DOUBLE_EQ(cfg.speed_profile[1].speed_m_s, 20.5);
  for (const char* bad : {"", "10", "10:", "0:5,0:6", "5:1,4:2", "0:-1", "0:1001", "0:5,", "0:5;1:6", "x:1"}) {
    bbsim::ScenarioConfig c;
    EXPECT_FALSE(bbsim::ParseScenarioOption("speed-profile", bad, &c, &error)) << bad;
    EXPECT_TRUE(c.speed_profile.empty()) << bad;
  }
}

}  // namespace
