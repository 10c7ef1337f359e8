// The search's scenario generator: its random numbers are SplitMix64's published sequence, one
// seed gives one scenario (the same on every build), every drawn scenario is a command line the
// simulator takes, and the draws reach the edges they are weighted to.
#include "tools/devsim/gps_scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/bbsim/bb_faults.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/devsim/gps_world.h"

namespace gps_scenario_test {

constexpr uint64_t kSeeds = 3000;
constexpr int64_t kWeekS = 604800;
constexpr double kPi = 3.14159265358979323846;
constexpr char kSeed5[] =
    "built-in sky at -60.81831,97.02663,2271 from 2009-12-19 23:57:25 (GPS week 1562), stop and go at 33.1 m/s, 921600 "
    "bit/s, 4 runs [129 s: corrupt tx b=2657 10;delay tx t=68783 2000;corrupt rx b=1784 7] [after 1183 s off, 197 s] "
    "[after 726 s off, 185 s] [after 1050 s off, 185 s: delay tx t=68956 702;lose tx t=0 12;lose rx t=0 12;corrupt "
    "tx t=0 14]";
constexpr char kSeed5Run4[] =
    "--seconds 185 --truth-llh -60.81831,97.02663,2271 --start \"2009-12-20 00:55:15\" --velocity 30.33,-13.26,0 "
    "--speed-profile 0:0,16:0,21.6:22.2,74.9:22.2,79.8:0,110.4:0,115.1:12.2,120.2:12.2,126.1:0,138.3:0,148.6:23.6,234:"
    "23.6,244.5:0";

TEST(GpsScenario, TheRandomNumbersAreSplitMix64) {
  // The reference sequence of SplitMix64 from a state of 0.
  devsim::SearchRandom r(0);
  EXPECT_EQ(r.Next(), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(r.Next(), 0x6E789E6AA1B965F4ull);
  EXPECT_EQ(r.Next(), 0x06C45D188009454Full);
}

TEST(GpsScenario, OneSeedIsOneScenario) {
  devsim::GpsRunFiles files;
  files.root = "R";
  files.faults = "f.txt";
  for (uint64_t seed = 0; seed < 200; ++seed) {
    const devsim::GpsScenario a = devsim::GpsScenario_Draw(seed), b = devsim::GpsScenario_Draw(seed);
    ASSERT_EQ(devsim::GpsScenario_Describe(a), devsim::GpsScenario_Describe(b));
    for (size_t i = 0; i < a.runs.size(); ++i)
      ASSERT_EQ(devsim::GpsScenario_Args(a, i, files), devsim::GpsScenario_Args(b, i, files));
  }
  EXPECT_NE(devsim::GpsScenario_Describe(devsim::GpsScenario_Draw(1)),
            devsim::GpsScenario_Describe(devsim::GpsScenario_Draw(2)));
  // The same bytes on every build: a seed's scenario, pinned.
  const devsim::GpsScenario five = devsim::GpsScenario_Draw(5);
  EXPECT_EQ(devsim::GpsScenario_Describe(five), kSeed5);
  EXPECT_EQ(devsim::GpsScenario_Shell(devsim::GpsScenario_Args(five, 3, {})), kSeed5Run4);
}

// Every run of every drawn scenario is taken by the simulator's own option and fault-script readers.
TEST(GpsScenario, EveryScenarioIsACommandTheSimulatorTakes) {
  for (uint64_t seed = 0; seed < kSeeds; ++seed) {
    const devsim::GpsScenario s = devsim::GpsScenario_Draw(seed);
    ASSERT_FALSE(s.runs.empty());
    for (size_t i = 0; i < s.runs.size(); ++i) {
      const std::vector<std::string> args = devsim::GpsScenario_Args(s, i, {});
      bbsim::ScenarioConfig cfg;
      for (size_t k = 0; k + 1 < args.size(); k += 2) {
        ASSERT_EQ(args[k].rfind("--", 0), 0u) << seed;
        const std::string name = args[k].substr(2);
        if (name == "seconds") continue;
        std::string error;
        EXPECT_TRUE(bbsim::ParseScenarioOption(name, args[k + 1], &cfg, &error))
            << "seed " << seed << ": " << args[k] << " " << args[k + 1] << ": " << error;
      }
      std::vector<faultscript::Fault> faults;
      std::string error;
      EXPECT_TRUE(bbsim::ParseFaultScript(devsim::GpsScenario_Fault_Script(s.runs[i]), &faults, &error))
          << "seed " << seed << ": " << error;
    }
  }
}

TEST(GpsScenario, TheDrawsReachTheirEdges) {
  double lat_lo = 90, lat_hi = -90, lon_lo = 180, lon_hi = -180, h_lo = 1e9, h_hi = -1e9, pull_hi = 0;
  double loss_lo = 1e9, loss_hi = 0, accel_hi = 0;
  int64_t start_lo = INT64_MAX, start_hi = 0;
  int week_turns = 0, device_lines = 0, stops = 0, climbs = 0;
  std::set<int64_t> rollovers;
  std::set<devsim::GpsSky> skies;
  std::set<std::string> motions, gaps, faults;
  for (uint64_t seed = 0; seed < kSeeds; ++seed) {
    const devsim::GpsScenario s = devsim::GpsScenario_Draw(seed);
    skies.insert(s.sky);
    device_lines += s.device_line ? 1 : 0;
    for (const devsim::GpsSearchRun& r : s.runs) {
      if (r.gap_s > 0) gaps.insert(r.gap_s <= 1200 ? "hot" : r.gap_s <= 6 * 3600 ? "warm" : "cold");
      // Losses that overlap add up: at each loss's start (where a sum is largest) neither direction
      // loses more than 2 %. A loss from a byte of the boot counts from power-on.
      const auto from = [](const devsim::GpsSearchFault& f) { return f.byte >= 0 ? 0.0 : f.start_s; };
      for (const devsim::GpsSearchFault& at : r.faults) {
        if (at.kind != devsim::GpsSearchFault::Kind::kLose) continue;
        int tx = 0, rx = 0;
        for (const devsim::GpsSearchFault& f : r.faults) {
          const bool on = f.kind == devsim::GpsSearchFault::Kind::kLose && from(f) <= from(at) &&
                          (f.length_s <= 0 || from(at) < from(f) + f.length_s);
          tx += on && f.tx ? f.amount : 0;
          rx += on && f.rx ? f.amount : 0;
        }
        EXPECT_LE(tx, 20) << seed;
        EXPECT_LE(rx, 20) << seed;
      }
      for (const devsim::GpsSearchFault& f : r.faults) {
        std::string name = std::to_string(static_cast<int>(f.kind)) + (f.tx ? " tx" : "") + (f.rx ? " rx" : "");
        faults.insert(name + (f.stage >= 0 ? " stage" : f.byte >= 0 ? " byte" : ""));
        if (f.kind == devsim::GpsSearchFault::Kind::kLose) {
          loss_lo = std::min(loss_lo, static_cast<double>(f.amount));
          loss_hi = std::max(loss_hi, static_cast<double>(f.amount));
        }
      }
    }
    if (s.sky != devsim::GpsSky::kBuiltIn && s.sky != devsim::GpsSky::kBroadcast) continue;
    lat_lo = std::min(lat_lo, s.lat_deg);
    lat_hi = std::max(lat_hi, s.lat_deg);
    lon_lo = std::min(lon_lo, s.lon_deg);
    lon_hi = std::max(lon_hi, s.lon_deg);
    h_lo = std::min(h_lo, s.height_m);
    h_hi = std::max(h_hi, s.height_m);
    motions.insert(s.motion);
    // A climb or descent stays within the drawn heights to the end of every run (each starts at
    // the site again).
    if (s.velocity_enu[2] != 0) ++climbs;
    for (const devsim::GpsSearchRun& r : s.runs) {
      EXPECT_GE(s.height_m + s.velocity_enu[2] * r.seconds, -450) << seed;
      EXPECT_LE(s.height_m + s.velocity_enu[2] * r.seconds, 6000) << seed;
    }
    // A turning receiver turns; a straight one does not.
    EXPECT_EQ(s.motion == "turning" || (s.motion == "stop and go" && s.turn_rate_deg_s != 0), s.turn_rate_deg_s != 0)
        << seed;
    start_lo = std::min(start_lo, s.start_gps_s);
    const int64_t end =
        devsim::GpsScenario_Run_Start(s, s.runs.size() - 1) + static_cast<int64_t>(s.runs.back().seconds);
    start_hi = std::max(start_hi, end);
    // A week's turn inside the first run.
    const int64_t turn = (s.start_gps_s / kWeekS + 1) * kWeekS;
    if (turn <= s.start_gps_s + static_cast<int64_t>(s.runs.front().seconds)) {
      ++week_turns;
      if (turn % (1024 * kWeekS) == 0) rollovers.insert(turn / kWeekS);
    }
    // The pull across the road: the speed times the turn rate, at the top speed of a profile.
    const double speed = std::hypot(s.velocity_enu[0], s.velocity_enu[1]);
    pull_hi = std::max(pull_hi, speed * std::fabs(s.turn_rate_deg_s) * kPi / 180);
    for (size_t i = 1; i < s.speed_profile.size(); ++i) {
      const bbsim::SpeedPoint &a = s.speed_profile[i - 1], &b = s.speed_profile[i];
      ASSERT_GT(b.t_s, a.t_s) << seed;
      accel_hi = std::max(accel_hi, std::fabs(b.speed_m_s - a.speed_m_s) / (b.t_s - a.t_s));
      stops += b.speed_m_s == 0 ? 1 : 0;
      ASSERT_LE(b.speed_m_s, speed + 0.05) << seed;
    }
  }
  EXPECT_EQ(lat_lo, -85);
  EXPECT_EQ(lat_hi, 85);
  EXPECT_LT(lon_lo, -179);
  EXPECT_GT(lon_hi, 179);
  EXPECT_EQ(h_lo, -450);
  EXPECT_EQ(h_hi, 6000);
  // 1999-01-01 to 2041-01-01, GPS seconds; reaching within a day of both ends.
  EXPECT_GE(start_lo, 599184000);
  EXPECT_LT(start_lo, 599184000 + 86400);
  EXPECT_LE(start_hi, 1924646400);
  EXPECT_GT(start_hi, 1924646400 - 86400);
  EXPECT_GT(week_turns, static_cast<int>(kSeeds / 10));
  EXPECT_EQ(rollovers, (std::set<int64_t>{1024, 2048, 3072}));
  EXPECT_LE(pull_hi, 8.01);
  EXPECT_GT(pull_hi, 7.9);
  EXPECT_LE(accel_hi, 6.01);
  EXPECT_GT(stops, 100);
  EXPECT_GT(climbs, static_cast<int>(kSeeds / 100));
  EXPECT_EQ(motions, (std::set<std::string>{"still", "straight", "turning", "stop and go"}));
  EXPECT_EQ(skies.size(), 4u);
  EXPECT_EQ(gaps, (std::set<std::string>{"hot", "warm", "cold"}));
  EXPECT_EQ(loss_lo, 1);
  EXPECT_EQ(loss_hi, 20);
  EXPECT_GT(device_lines, static_cast<int>(kSeeds / 10));
  // Loss and silences in each direction and both, from a time, a boot stage or a byte; resets,
  // bursts both ways, delays.
  for (const char* f : {"0 tx", "0 rx", "0 tx rx", "0 tx byte", "1 tx", "1 rx", "1 tx rx", "1 tx rx stage", "2",
                        "2 stage", "3 tx", "3 rx", "3 rx byte", "4 tx"})
    EXPECT_TRUE(faults.count(f)) << f;
}

// The shrinker renames a simplified scenario's motion from its fields: the name they give is the
// one the draw gave.
TEST(GpsScenario, TheMotionNamedFromItsFieldsIsTheDrawnOne) {
  for (uint64_t seed = 0; seed < kSeeds; ++seed) {
    const devsim::GpsScenario s = devsim::GpsScenario_Draw(seed);
    ASSERT_EQ(devsim::GpsScenario_Motion(s), s.motion) << "seed " << seed;
  }
}

// GPS dates against the published week numbers of the rollovers and the weeks' turns.
TEST(GpsScenario, AGpsDateIsItsSecondsSinceTheEpoch) {
  const struct {
    int year, month, day, hour, minute, second;
    int64_t gps_s;
  } rows[] = {
      {1980, 1, 6, 0, 0, 0, 0},
      {1999, 8, 22, 0, 0, 0, 1024 * kWeekS},
      {2019, 4, 7, 0, 0, 0, 2048 * kWeekS},
      {2019, 4, 6, 23, 59, 59, 2048 * kWeekS - 1},
      {2010, 7, 1, 0, 0, 0, 1590 * kWeekS + 4 * 86400},  // a Thursday
      {2038, 11, 21, 0, 0, 0, 3072 * kWeekS},
  };
  for (const auto& r : rows)
    EXPECT_EQ(devsim::GpsScenario_Gps_Seconds(r.year, r.month, r.day, r.hour, r.minute, r.second), r.gps_s)
        << r.year << "-" << r.month << "-" << r.day;
}

// A world set by hand is the command line it says: its later runs start after the earlier ones and
// the gaps, a fault before power-on starts at power-on, and the simulator takes every run.
TEST(GpsWorld, AHandMadeWorldIsTheCommandLineItSays) {
  const devsim::GpsScenario s =
      devsim::GpsWorld(-33.9, 151.2, 50, devsim::GpsScenario_Gps_Seconds(2012, 6, 30, 23, 59, 0))
          .Velocity(3, -4, 0.5)
          .Turns(-2.5, 10, 6)
          .DeviceLine()
          .Run(120, {devsim::GpsFault_Lose(true, true, -5, 15, 40), devsim::GpsFault_Reset(70)})
          .Restart(600, 90, {devsim::GpsFault_Delay(30, 2), devsim::GpsFault_Mute(false, true, 10.5, 6)})
          .Scenario();
  EXPECT_EQ(s.motion, "turning");
  ASSERT_EQ(s.runs.size(), 2u);
  devsim::GpsRunFiles files;
  files.kor = "k";
  files.faults = "f";
  EXPECT_EQ(devsim::GpsScenario_Shell(devsim::GpsScenario_Args(s, 1, files)),
            "--seconds 90 --truth-llh -33.9,151.2,50 --start \"2012-07-01 00:11:00\" --velocity 3,-4,0.5 --turns "
            "-2.5,10,6 --faults f --kor k");
  EXPECT_EQ(devsim::GpsScenario_Fault_Script(s.runs[0]), "lose tx t=0 15 40000\nlose rx t=0 15 40000\nreset t=70000\n");
  EXPECT_EQ(devsim::GpsScenario_Fault_Script(s.runs[1]), "delay tx t=30000 2000\nmute rx t=10500 6000\n");
  for (const devsim::GpsSearchRun& run : s.runs) {
    std::vector<faultscript::Fault> faults;
    std::string error;
    EXPECT_TRUE(bbsim::ParseFaultScript(devsim::GpsScenario_Fault_Script(run), &faults, &error)) << error;
  }
  EXPECT_EQ(devsim::GpsScenario_Motion(devsim::GpsWorld(0, 0, 0, 0).Velocity(0, 0, 0).Scenario()), "still");
}

}  // namespace gps_scenario_test
