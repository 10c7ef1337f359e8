// Restarts on a receiver that moved while the device was off: a chain of runs on one root, each
// starting at the same place with the same motion, so at every restart the stored fix lies where
// the run before it ended (up to kilometres away) and the receiver is moving, and turning, from
// its first epoch. Hot, warm and cold restarts, the receiver still, straight or turning at a car's
// sideways pull, at sites on a mountain, below sea level and across a GPS week's turn (the stored
// fix, time and almanac then come from the week before): every run keeps the search's rules (no
// quality-1 fix more than 30 m off nor ten times its claim) and still gets its fixes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_world.h"

namespace gps_restart_move_test {
namespace {

// Off times before each restart (s): a hot start a few minutes on, a warm one once the
// ephemerides have expired, a cold one days later with the stored position still kept.
constexpr double kHotGapS = 168.0;
constexpr double kWarmGapS = 3.2 * 3600.0;
constexpr double kColdGapS = 14.8 * 86400.0;
constexpr double kFirstRunS = 107.0;
constexpr double kRestartRunS = 60.0;
constexpr double kTurnS = 18.2;  // each bend, with no straight between them

struct Motion {
  const char* name;
  double velocity_enu[3];
  double turn_deg_s;  // 0: straight on
};

struct Site {
  const char* name;
  double lat_deg, lon_deg, height_m;
  int64_t start_gps_s;  // the first run's power-on
};

TEST(GpsRestartMove, NoFarOffFixAfterARestartOnAMovingReceiver) {
  const Site sites[] = {
      {"1310 m in 2019", -61.90737, -106.41879, 1310, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 3, 38, 57)},
      // The week turns 49 s into the first run.
      {"5874 m across a week's turn", -45.90019, 71.52904, 5874,
       devsim::GpsScenario_Gps_Seconds(2004, 5, 8, 23, 59, 11)},
      {"-420 m", 31.52, 35.48, -420, devsim::GpsScenario_Gps_Seconds(2012, 3, 14, 10, 0, 0)},
  };
  // At 39.4 m/s, 10.15 deg/s pulls 7 m/s^2 across the road; 15.3 deg/s at 29.9 m/s, 8 m/s^2.
  const Motion motions[] = {
      {"still", {0, 0, 0}, 0},
      {"straight", {-22.77, -32.15, 0}, 0},
      {"turning 7 m/s2", {-22.77, -32.15, 0}, 10.15},
      // At 1310 m, a three-satellite fix went 33 m off at HDOP 4.3 after the warm restart's first fix.
      {"turning 8 m/s2", {-27.86, 10.86, 0}, 15.33},
  };
  for (const Site& site : sites) {
    for (const Motion& m : motions) {
      devsim::GpsWorld w(site.lat_deg, site.lon_deg, site.height_m, site.start_gps_s);
      w.Velocity(m.velocity_enu[0], m.velocity_enu[1], m.velocity_enu[2]);
      if (m.turn_deg_s != 0) w.Turns(m.turn_deg_s, 0, kTurnS);
      const devsim::GpsScenario s = w.Run(kFirstRunS)
                                        .Restart(kHotGapS, kRestartRunS)
                                        .Restart(kWarmGapS, kRestartRunS)
                                        .Restart(kColdGapS, kRestartRunS)
                                        .Scenario();
      const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
      const std::string line = devsim::GpsSearch_Line(o);
      std::printf("%s, %s: %s\n%s", site.name, m.name, line.c_str(), devsim::GpsSearch_Breaches(o).c_str());
      std::fflush(stdout);
      SCOPED_TRACE(std::string(site.name) + ", " + m.name + ": " + line);
      EXPECT_FALSE(o.Failed()) << devsim::GpsSearch_Breaches(o) << devsim::GpsSearch_Replay(s, "", "restart");
      EXPECT_EQ(o.runs.size(), s.runs.size());
      for (const devsim::GpsSearchRunResult& r : o.runs) EXPECT_GT(r.fixes, 0u);
    }
  }
}

// The same car turning at every sideways pull a road car reaches, through a reset of the
// baseband at its download and one after the first fix, a silence of the line in the bend and
// steady loss both ways. After a reset the engine took the car for a walker and held back the
// corrections of its twelve ranges, epoch after epoch, as jumps of the ranges: its fixes fell
// 68 m behind while claiming 3 m. After a gap in a bend the filter set aside the ranges that
// found it far off and published a fix on the two it kept, 33 m off. Under loss both ways in the
// sharpest bends the filter, not following the turn, carried its position along the weak axis of
// four ranges at HDOP 9.6 on a speed it knew to 2.5 m/s: fixes 30-68 m off claiming a spread of 16 m.
TEST(GpsRestartMove, NoFarOffFixAfterAResetOrAGapInABend) {
  struct Turn {
    const char* name;
    double east, north;  // m/s
    double turn_deg_s;
  };
  // 7.64 deg/s at 29.9 m/s pulls 4 m/s^2 across the road; 14.6 deg/s at 26.3 m/s, 6.7 m/s^2;
  // 15.33 deg/s at 29.9 m/s, 8 m/s^2.
  const Turn turns[] = {
      {"4 m/s2", 14.87, 25.94, 7.64},
      {"6.7 m/s2", 1.19, -26.27, -14.6},
      {"8 m/s2", -27.86, 10.86, 15.33},
  };
  devsim::GpsSearchFault at_download;
  at_download.kind = devsim::GpsSearchFault::Kind::kReset;
  at_download.stage = 5;
  const struct {
    const char* name;
    std::vector<devsim::GpsSearchFault> faults;
  } faults[] = {
      {"reset at the download", {at_download}},
      {"reset after the first fix", {devsim::GpsFault_Reset(60)}},
      {"silence of 10 s in the bend", {devsim::GpsFault_Mute(true, true, 70, 10)}},
      {"0.8 % loss both ways", {devsim::GpsFault_Lose(true, true, 0, 8)}},
  };
  for (const Turn& t : turns) {
    for (const auto& f : faults) {
      const devsim::GpsScenario s =
          devsim::GpsWorld(-61.90737, -106.41879, 1310, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 3, 38, 57))
              .Velocity(t.east, t.north, 0)
              .Turns(t.turn_deg_s, 10, 40)
              .Run(150, f.faults)
              .Scenario();
      const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
      const std::string name = std::string(t.name) + ", " + f.name;
      const std::string line = devsim::GpsSearch_Line(o);
      std::printf("%s: %s\n%s", name.c_str(), line.c_str(), devsim::GpsSearch_Breaches(o).c_str());
      std::fflush(stdout);
      SCOPED_TRACE(name + ": " + line);
      EXPECT_FALSE(o.Failed()) << devsim::GpsSearch_Breaches(o) << devsim::GpsSearch_Replay(s, "", "bend");
      ASSERT_EQ(o.runs.size(), 1u);
      EXPECT_GT(o.runs[0].fixes, 0u);
    }
  }
}

}  // namespace
}  // namespace gps_restart_move_test
