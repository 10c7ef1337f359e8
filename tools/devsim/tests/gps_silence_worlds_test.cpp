// A long silence of the baseband's reports after the first fix, on a receiver that keeps moving:
// 30 s to two minutes from the baseband or both ways, at sites 6000 m up, below sea level and
// far north, the receiver driving straight or turning. Over the silence the receiver goes up to
// 4 km; the first fix after it comes from the ranges, not the state coasted through it. Every run
// is held to every rule of the search: no quality-1 fix more than 30 m off nor ten times its
// claim, and a fix again within a minute of the silence's end. The sanitizer builds run a sample
// holding every site, motion and silence.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_world.h"
#include "tools/testsupport/row_sample.h"

namespace gps_silence_worlds_test {

constexpr devsim::GpsSite kSites[] = {devsim::kGpsSite6000M, devsim::kGpsSiteMinus420M, devsim::kGpsSite63N};

struct Motion {
  const char* name;
  double speed_m_s;
  double turn_deg_s;  // 0: straight on; at 24 m/s, 10 deg/s pulls 4.2 m/s^2 across the road
};

constexpr Motion kMotions[] = {
    {"straight", 33.0, 0},
    {"turning", 24.0, 10.0},
};

struct Silence {
  const char* name;
  bool rx;  // towards the baseband as well as from it
  double length_s;
};

constexpr Silence kSilences[] = {
    {"30 s from", false, 30},
    {"70 s from", false, 70},
    {"120 s both", true, 120},
};

constexpr double kSilenceStartS = 75;  // well after the first fix
constexpr double kAfterS = 90;         // the run goes on this long after the silence

struct Row {
  const devsim::GpsSite* site;
  const Motion* motion;
  const Silence* silence;
};

devsim::GpsScenario Scenario(const Row& row) {
  devsim::GpsWorld w(*row.site);
  const double speed = row.motion->speed_m_s;
  w.Velocity(0.6 * speed, -0.8 * speed, 0);
  if (row.motion->turn_deg_s != 0) w.Turns(row.motion->turn_deg_s, 20, 9);
  const Silence& q = *row.silence;
  return w.Run(kSilenceStartS + q.length_s + kAfterS, {devsim::GpsFault_Mute(true, q.rx, kSilenceStartS, q.length_s)})
      .Scenario();
}

TEST(GpsSilenceWorlds, TheFixAfterALongSilenceOnAMovingReceiverComesFromTheRanges) {
  std::vector<Row> rows;
  for (const devsim::GpsSite& site : kSites)
    for (const Motion& motion : kMotions)
      for (const Silence& silence : kSilences) rows.push_back({&site, &motion, &silence});
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
         return rowsample::Classes{r.site->name, r.motion->name, r.silence->name};
       })) {
    const devsim::GpsScenario s = Scenario(row);
    const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
    std::printf("%s, %s, %s: %s\n%s", row.site->name, row.motion->name, row.silence->name,
                devsim::GpsSearch_Line(o).c_str(), devsim::GpsSearch_Breaches(o).c_str());
    std::fflush(stdout);
    EXPECT_FALSE(o.Failed()) << row.site->name << ", " << row.motion->name << ", " << row.silence->name << ":\n"
                             << devsim::GpsSearch_Breaches(o) << "replay:\n"
                             << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "silence");
  }
}

// A silence of the baseband's reports during a start under loss both ways, before any fix: the
// engine restarts the link over it, and the first fix comes from the reports after it. Epochs
// of three ranges hold the start kilometres off on an assumed height, and the first epoch of four
// after the silence, taken on from there, is 31 m off at HDOP 2.2 (seed 7652's world, 3611 m up):
// no fix until the next epoch confirms it (2 m off). Held: every rule, at three sites, for
// silences of 40 s to 90 s from two points of the start.
TEST(GpsSilenceWorlds, TheFirstFixAfterASilenceInTheStartIsConfirmed) {
  const devsim::GpsSite kHighSite = {"3611 m at 5 S", -4.95823, 22.82822, 3611,
                                     devsim::GpsScenario_Gps_Seconds(2002, 7, 25, 8, 22, 33)};
  const devsim::GpsSite* sites[] = {&kHighSite, &devsim::kGpsSite6000M, &devsim::kGpsSite63N};
  struct Row {
    const devsim::GpsSite* site;
    double start_s, length_s;
  };
  std::vector<Row> rows;
  for (const devsim::GpsSite* site : sites)
    for (const double start_s : {40.0, 66.0})
      for (const double length_s : {40.0, 66.0, 90.0}) rows.push_back({site, start_s, length_s});
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
         return rowsample::Classes{r.site->name, std::to_string(r.start_s), std::to_string(r.length_s)};
       })) {
    constexpr int kLossPerMille = 18;
    constexpr double kLossS = 88;
    const devsim::GpsScenario s =
        devsim::GpsWorld(*row.site)
            .Run(row.start_s + row.length_s + kAfterS, {devsim::GpsFault_Lose(true, true, 0, kLossPerMille, kLossS),
                                                        devsim::GpsFault_Mute(true, false, row.start_s, row.length_s)})
            .Scenario();
    const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
    std::printf("%s, silence at %.0f s for %.0f s: %s\n%s", row.site->name, row.start_s, row.length_s,
                devsim::GpsSearch_Line(o).c_str(), devsim::GpsSearch_Breaches(o).c_str());
    std::fflush(stdout);
    EXPECT_FALSE(o.Failed()) << row.site->name << ", silence at " << row.start_s << " s for " << row.length_s << " s:\n"
                             << devsim::GpsSearch_Breaches(o) << "replay:\n"
                             << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "start-silence");
  }
}

// The baseband's processor reset in its boot, then nothing reaches it for minutes while its
// reports flow, on the device's line speed: the engine's "NEXT" that moves the epochs onto the
// whole second is asked a minute before it gets through, and by then the receiver's clock has
// drifted a millisecond from it. Every range lay a millisecond off, each was dropped as a channel's
// slip, and no fix came again (all nine rows before the clock took the millisecond). Held: a fix
// again within a minute of the silence's end, and every other rule.
TEST(GpsSilenceWorlds, AFixAgainOnceTheCommandsReachTheBasebandAgain) {
  struct Row {
    const devsim::GpsSite* site;
    double length_s;
  };
  std::vector<Row> rows;
  for (const devsim::GpsSite& site : kSites)
    for (const double length_s : {100.0, 163.0, 240.0}) rows.push_back({&site, length_s});
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
         return rowsample::Classes{r.site->name, std::to_string(r.length_s)};
       })) {
    constexpr double kSilenceStartS = 8.5;  // the boot's last stages
    constexpr int kResetStage = 7;
    // A silence in the start moves the first fix's two minutes on by its length: the run goes on
    // past them, so that a fix again is due in it.
    constexpr double kFirstFixDueS = 120;
    devsim::GpsSearchFault reset;
    reset.kind = devsim::GpsSearchFault::Kind::kReset;
    reset.tx = reset.rx = true;
    reset.stage = kResetStage;
    const devsim::GpsScenario s = devsim::GpsWorld(*row.site)
                                      .DeviceLine()
                                      .Run(kFirstFixDueS + row.length_s + kAfterS,
                                           {reset, devsim::GpsFault_Mute(false, true, kSilenceStartS, row.length_s)})
                                      .Scenario();
    const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
    std::printf("%s, %.0f s towards the baseband: %s\n%s", row.site->name, row.length_s,
                devsim::GpsSearch_Line(o).c_str(), devsim::GpsSearch_Breaches(o).c_str());
    std::fflush(stdout);
    EXPECT_FALSE(o.Failed()) << row.site->name << ", " << row.length_s << " s towards the baseband:\n"
                             << devsim::GpsSearch_Breaches(o) << "replay:\n"
                             << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "commands-lost");
  }
}

// A silence of the baseband's reports after the first fix on a receiver's recorded ranges (their
// own noise and multipath), under loss both ways: the solution starts over after it, the stored
// position aiding it, and an epoch of four ranges, with none spare to check them, was published as
// a fix 31 m off at HDOP 2.8 (seed 13243: 2 % from the 200th byte, a silence of 103 s from 93 s).
// The fix waits for a second epoch that confirms it. Held: every rule, for silences of one and two
// lengths from three points after the first fix, under 2 % and 1.5 % loss.
TEST(GpsSilenceWorlds, AStartOfOneEpochAfterASilenceIsConfirmedOnRecordedRanges) {
  struct Row {
    int loss_per_mille;
    double start_s, length_s;
  };
  std::vector<Row> rows;
  for (const int loss : {20, 15})
    for (const double start_s : {70.0, 92.937, 110.0})
      for (const double length_s : {60.0, 103.112})
        if (start_s + length_s <= 200) rows.push_back({loss, start_s, length_s});
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
         return rowsample::Classes{std::to_string(r.loss_per_mille), std::to_string(r.start_s),
                                   std::to_string(r.length_s)};
       })) {
    devsim::GpsScenario s;
    s.sky = devsim::GpsSky::kReceiver;
    devsim::GpsSearchFault lose = devsim::GpsFault_Lose(true, true, 0, row.loss_per_mille);
    lose.byte = 200;  // from the 200th byte of each stream
    s.runs.push_back({0, 240, {lose, devsim::GpsFault_Mute(true, false, row.start_s, row.length_s)}});
    char what[96];
    std::snprintf(what, sizeof what, "%.1f %% both ways, silence at %.3f s for %.3f s", row.loss_per_mille / 10.0,
                  row.start_s, row.length_s);
    const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
    std::printf("%s: %s\n%s", what, devsim::GpsSearch_Line(o).c_str(), devsim::GpsSearch_Breaches(o).c_str());
    std::fflush(stdout);
    EXPECT_FALSE(o.Failed()) << what << ":\n"
                             << devsim::GpsSearch_Breaches(o) << "replay:\n"
                             << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "recorded-silence");
  }
}

}  // namespace gps_silence_worlds_test
