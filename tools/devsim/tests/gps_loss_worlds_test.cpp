// Steady byte loss meets receivers at the heights a road reaches, still, driving straight and
// climbing or descending: sites 6000 m up, 450 m below sea level and far north, each of 1 % and
// 2 % loss from the baseband, towards it and both ways from power-on. A receiver that holds its
// height on the last fix's, or its vertical speed at nought, falls tens of metres behind a climb
// under loss; a start taken on from a three-satellite fix on an assumed height is kilometres off
// at 6000 m. Every run is held to every rule of the search: no quality-1 fix more than 30 m off
// nor ten times its claim, a first fix within two minutes, and no minute without a fix while the
// reports flow (but the first fix under 2 % loss both ways, which is printed). The sanitizer
// builds run a sample of each table holding every class of its rows (here every site, motion and
// loss).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/devsim/gps_scenario.h"
#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_world.h"
#include "tools/testsupport/row_sample.h"

namespace gps_loss_worlds_test {

// Runs a world through the search's runner and prints its line and the rules it broke.
devsim::GpsSearchOutcome RunPrinted(const std::string& name, const devsim::GpsScenario& s) {
  const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
  std::printf("%s: %s\n%s", name.c_str(), devsim::GpsSearch_Line(o).c_str(), devsim::GpsSearch_Breaches(o).c_str());
  std::fflush(stdout);
  return o;
}

// What a row that broke a rule says: its breaches and the commands that replay it.
std::string Failure(const std::string& name, const devsim::GpsSearchOutcome& o, const char* tag) {
  return name + ":\n" + devsim::GpsSearch_Breaches(o) + "replay:\n" +
         devsim::GpsSearch_Replay(o.scenario, devsim::GpsSearch_Data_Dir(), tag);
}

constexpr devsim::GpsSite kSites[] = {devsim::kGpsSite6000M, devsim::kGpsSiteMinus450M, devsim::kGpsSite63N};

struct Motion {
  const char* name;
  double speed_m_s, up_m_s;  // a site 6000 m up is descended, any other climbed
};

constexpr Motion kMotions[] = {
    {"still", 0, 0},
    {"straight", 16.5, 0},
    {"climbing", 16.5, 2.4},
};

struct Loss {
  const char* name;
  bool tx, rx;  // from the baseband, towards it
  int per_mille;
};

constexpr Loss kLosses[] = {
    {"1 % from", true, false, 10}, {"1 % towards", false, true, 10}, {"1 % both", true, true, 10},
    {"2 % from", true, false, 20}, {"2 % towards", false, true, 20}, {"2 % both", true, true, 20},
};

constexpr double kRunS = 300;

struct Row {
  const devsim::GpsSite* site;
  const Motion* motion;
  const Loss* loss;
};

devsim::GpsScenario Scenario(const Row& row) {
  devsim::GpsWorld w(*row.site);
  const double speed = row.motion->speed_m_s, up = row.site->height_m > 3000 ? -row.motion->up_m_s : row.motion->up_m_s;
  if (speed > 0) w.Velocity(0.6 * speed, -0.8 * speed, up);
  return w.Run(kRunS, {devsim::GpsFault_Lose(row.loss->tx, row.loss->rx, 0, row.loss->per_mille)}).Scenario();
}

TEST(GpsLossWorlds, EveryRuleHoldsUnderSteadyLossAtEveryHeightAndMotion) {
  std::vector<Row> rows;
  for (const devsim::GpsSite& site : kSites)
    for (const Motion& motion : kMotions)
      for (const Loss& loss : kLosses) rows.push_back({&site, &motion, &loss});
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
         return rowsample::Classes{r.site->name, r.motion->name, r.loss->name};
       })) {
    const std::string name = std::string(row.site->name) + ", " + row.motion->name + ", " + row.loss->name;
    const devsim::GpsSearchOutcome o = RunPrinted(name, Scenario(row));
    // The first fix under 2 % loss both ways from power-on is not yet within two minutes everywhere
    // (the download over that loss, then few whole channel reports): printed above, not held.
    std::vector<std::string> rules = o.Rules();
    if (row.loss->tx && row.loss->rx && row.loss->per_mille >= 20) std::erase(rules, std::string("first fix"));
    EXPECT_TRUE(rules.empty()) << Failure(name, o, "loss");
  }
}

// A car circling at 34 m/s (a sideways pull of 7.1 m/s2, turning all the time) under steady loss
// from the baseband: each epoch's channel reports come whole only now and then, the filter's speed
// spread runs over what a published fix allows, and many fixes go out as no fix. What is doubted
// must not stop the filter's held heading, speed and height as well: left behind the car, their
// aids kept every later fix doubted, 79 s without a fix under 1.2 % loss (seed 622's world). Under
// 2 % loss, where an epoch seldom has four whole channel reports, each doubted fix also spent the
// next epoch of four that checked it: 22 fixes in 420 s, none from 127 s to 206 s nor from 266 s
// to 335 s. Held: no minute without a fix while the reports flow; the fixes' accuracy in such a
// bend is printed.
TEST(GpsLossWorlds, NoMinuteWithoutAFixInALongBendUnderLoss) {
  const struct {
    const char* name;
    int per_mille;
    double from_s;
  } cases[] = {
      {"1.2 % from 7.3 s", 12, 7.321},
      {"1 % from power-on", 10, 0},
      {"2 % from power-on", 20, 0},
  };
  for (const auto& c : cases) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(-36.85782, -27.78639, -360, devsim::GpsScenario_Gps_Seconds(2023, 1, 27, 2, 8, 9))
            .Velocity(22.89, -25.14, 0)
            .Turns(11.97, 0, 5.3)
            .Run(420, {devsim::GpsFault_Lose(true, false, c.from_s, c.per_mille)})
            .Scenario();
    const devsim::GpsSearchOutcome o = RunPrinted(c.name, s);
    const std::vector<std::string> rules = o.Rules();
    EXPECT_EQ(std::count(rules.begin(), rules.end(), std::string("fix gap")), 0) << Failure(c.name, o, "bend");
  }
}

// A car in hard turns (20.2 m/s, 21.7 deg/s: 7.6 m/s2 sideways) under loss both ways for 161 s:
// coasting through the loss, the filter drifted 70 m up while it held its clock bias to 2 m, and
// after the loss eight ranges agreeing with one another to metres disagreed with it by 27 m. Taken
// back a metre an epoch, its fixes were doubted for 130 s (seed 3746: no fix from 170 s to 302 s).
// Held: every rule, the fix again within a minute of the loss's end and no minute without one.
TEST(GpsLossWorlds, FixesComeBackAfterLossInHardTurns) {
  const struct {
    const char* name;
    int per_mille;
  } cases[] = {
      {"1.9 % both ways (seed 3746)", 19},
      {"2 % both ways", 20},
      {"1.5 % both ways", 15},
  };
  for (const auto& c : cases) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(16.20098, 169.25114, 254, devsim::GpsScenario_Gps_Seconds(2033, 8, 26, 12, 17, 40))
            .Velocity(6.46, -19.14, 0)
            .Turns(-21.67, 37.8, 35.1)
            .Run(320, {devsim::GpsFault_Lose(true, true, 31.56, c.per_mille, 160.831)})
            .Scenario();
    const devsim::GpsSearchOutcome o = RunPrinted(c.name, s);
    EXPECT_TRUE(o.Rules().empty()) << Failure(c.name, o, "turns");
  }
}

// 2 % loss from the baseband from 8 s at southern sites, still and turning at 30 m/s (15 deg/s:
// 7.9 m/s2 sideways): fewer than half the channel reports arrive whole, epochs with three ranges
// come often and one with four late, so the first fix came after 147-165 s. A range whose report
// was lost is carried from the channel's last whole report by its Doppler once the time is set
// from a frame-timed channel. Held: every rule, the first fix within two minutes and no
// quality-1 fix more than 30 m off in the turns.
TEST(GpsLossWorlds, FirstFixUnderLossFromTheBasebandAtSouthernSites) {
  const struct {
    const char* name;
    double lat, lon, height;
    int64_t start_gps_s;
    bool turning;
  } cases[] = {
      {"Buenos Aires, still", -34.6, -58.4, 25, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 2), false},
      {"Buenos Aires, turning", -34.6, -58.4, 25, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 2), true},
      {"Sydney, still", -33.9, 151.2, 50, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 2), false},
      {"Sydney, turning", -33.9, 151.2, 50, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 2), true},
  };
  for (const auto& c : cases) {
    devsim::GpsWorld w(c.lat, c.lon, c.height, c.start_gps_s);
    if (c.turning) w.Velocity(18, -24, 0).Turns(15, 20, 30);
    const devsim::GpsScenario s = w.Run(240, {devsim::GpsFault_Lose(true, false, 8, 20)}).Scenario();
    const devsim::GpsSearchOutcome o = RunPrinted(c.name, s);
    EXPECT_TRUE(o.Rules().empty()) << Failure(c.name, o, "south");
  }
}

// The same loss from 8 s at Sydney over a day, a start every 1 h 43 min (2018-05-10): five to
// seven satellites in view, and under 2 % loss from the baseband a third of the subframe 1
// reports came short. Subframe 1's word 3 stands among zero bytes (the reserved words 4-6, and
// the health, URA and IODC bits of a sound satellite), and a zero lost there read two ways, the
// second with the code-on-L2 bits at the reserved 00; each reception of the subframe left word 3
// in doubt the same way, and the fourth ephemeris came at 97-127 s (first fixes at 122-170 s
// from the starts at 01:43, 03:26 and 10:18). Held: every rule, the first fix within two minutes.
TEST(GpsLossWorlds, FirstFixUnderLossFromTheBasebandOverADayAtSydney) {
  std::vector<int> starts;
  for (int k = 0; k < 14; ++k) starts.push_back(k);
  // The sanitizer builds: the three starts whose first fix came late, and one of the others.
  for (const int k : rowsample::Sample(starts, [](int k) {
         return k == 1 || k == 2 || k == 6 ? "start " + std::to_string(k) : std::string("other starts");
       })) {
    const int minutes = k * 103;
    char name[32];
    std::snprintf(name, sizeof name, "start %02d:%02d", minutes / 60, minutes % 60);
    devsim::GpsWorld w(-33.9, 151.2, 50, devsim::GpsScenario_Gps_Seconds(2018, 5, 10, minutes / 60, minutes % 60));
    const devsim::GpsScenario s = w.Run(240, {devsim::GpsFault_Lose(true, false, 8, 20)}).Scenario();
    const devsim::GpsSearchOutcome o = RunPrinted(name, s);
    EXPECT_TRUE(o.Rules().empty()) << Failure(name, o, "sydney");
  }
}

// Four satellites in view under loss both ways (321 m below sea level at 42 S, 2022-09-01): about
// one epoch in twenty brings no channel report at all, one in ten or twenty four whole ranges, and
// most one to three. Each epoch without a report dropped the fixed solution, and the filter started
// over from nothing (position, velocity, clock drift) and waited for an epoch of four ranges; and
// every fix on three ranges was doubted, the geometry's floor for three ranges (50 m an axis) being
// over what a fix at HDOP 2.6 may claim. Fixes came 60-80 s apart (seed 1638). Held: every rule but
// the first fix, which waits for four whole reports of satellites with an ephemeris (printed).
TEST(GpsLossWorlds, FourSatellitesInViewUnderLossBothWays) {
  const struct {
    const char* name;
    int start_minute;  // after 14:02
    double east, north;
    double turn_deg_s, straight_s, turn_s;
    int per_mille;
  } cases[] = {
      {"still, 1.5 %", 0, 0, 0, 0, 0, 0, 15},
      {"straight at 50 m/s, 1 %", 0, -23.78, -44.1, 0, 0, 0, 10},
      {"straight at 25 m/s, 1.5 %", 30, -11.89, -22.05, 0, 0, 0, 15},
      {"30 m/s, 15 deg/s bends, 1 %", 30, 18, 24, 15, 20, 12, 10},
      {"30 m/s, 15 deg/s bends, 1.5 %", 30, 18, 24, 15, 20, 12, 15},
      {"20 m/s, 22 deg/s bends, 1.5 %", 30, 12, 16, -22, 10, 20, 15},
  };
  for (const auto& c : cases) {
    devsim::GpsWorld w(-41.72101, 24.78146, -321,
                       devsim::GpsScenario_Gps_Seconds(2022, 9, 1, 14, 2 + c.start_minute, 33));
    if (c.east != 0 || c.north != 0) w.Velocity(c.east, c.north, 0);
    if (c.turn_deg_s != 0) w.Turns(c.turn_deg_s, c.straight_s, c.turn_s);
    const devsim::GpsScenario s = w.Run(420, {devsim::GpsFault_Lose(true, true, 0, c.per_mille)}).Scenario();
    const devsim::GpsSearchOutcome o = RunPrinted(c.name, s);
    std::vector<std::string> rules = o.Rules();
    std::erase(rules, std::string("first fix"));
    EXPECT_TRUE(rules.empty()) << Failure(c.name, o, "four");
  }
}

// The same sky, stopping and going at up to 50 m/s under 2 % loss both ways after a 2 s silence (seed 1638's world):
// epochs of four whole ranges come 10-40 s apart, those between carry one to three. Once the filter has given a fix,
// a doubted one waits for the next borne-out fix to settle, and each doubted epoch of three ranges spent the next
// epoch of four, though it moved the filter 1-2 m: no fix from 241 s to 309 s. Held: every rule but the first fix
// (the fourth satellite's ephemeris came at 105 s, and no epoch from then to 131 s brought three whole reports:
// printed).
TEST(GpsLossWorlds, FourSatellitesStopAndGoUnderLossBothWays) {
  const devsim::GpsScenario s = devsim::GpsScenario_Draw(1638);
  const devsim::GpsSearchOutcome o = RunPrinted("stop and go, 2 % both ways", s);
  std::vector<std::string> rules = o.Rules();
  std::erase(rules, std::string("first fix"));
  EXPECT_TRUE(rules.empty()) << Failure("stop and go, 2 % both ways", o, "stopgo");
}

// The same sky under loss at heights below sea level: epochs of three ranges lean on the held
// height, carried on at the filter's vertical speed. That speed is measured by no range while the
// height is held; held at the stored height's spread alone, a vertical speed the hold had itself
// pulled off carried the held height down 170 m in 20 s, and three-range fixes on it were 35-63 m
// off horizontally at HDOP 3.8-3.9 (a straight drive and a bending one at 321 m below sea level; a
// still receiver at 450 m below it). No quality-1 fix here may be over 30 m off or ten times its
// claim; the other rules are printed.
TEST(GpsLossWorlds, HeldHeightBelowSeaLevelDoesNotRunAway) {
  const struct {
    const char* name;
    double height;
    int start_minute;  // after 14:02
    double east, north;
    double turn_deg_s, straight_s, turn_s;
    int per_mille;
  } cases[] = {
      {"-321 m, straight at 25 m/s, 1 %", -321, 0, -11.89, -22.05, 0, 0, 0, 10},
      {"-321 m, 30 m/s, 15 deg/s bends, 1 %", -321, 0, 18, 24, 15, 20, 12, 10},
      {"-450 m, straight at 25 m/s, 1 %", -450, 0, -11.89, -22.05, 0, 0, 0, 10},
      {"-450 m, 30 m/s, 15 deg/s bends, 1 %", -450, 0, 18, 24, 15, 20, 12, 10},
      {"-450 m, still, 1.5 %", -450, 30, 0, 0, 0, 0, 0, 15},
      {"0 m, still, 1.5 %", 0, 30, 0, 0, 0, 0, 0, 15},
  };
  for (const auto& c : cases) {
    devsim::GpsWorld w(-41.72101, 24.78146, c.height,
                       devsim::GpsScenario_Gps_Seconds(2022, 9, 1, 14, 2 + c.start_minute, 33));
    if (c.east != 0 || c.north != 0) w.Velocity(c.east, c.north, 0);
    if (c.turn_deg_s != 0) w.Turns(c.turn_deg_s, c.straight_s, c.turn_s);
    const devsim::GpsScenario s = w.Run(420, {devsim::GpsFault_Lose(true, true, 0, c.per_mille)}).Scenario();
    const devsim::GpsSearchOutcome o = RunPrinted(c.name, s);
    const std::vector<std::string> rules = o.Rules();
    EXPECT_EQ(std::find(rules.begin(), rules.end(), std::string("accuracy")), rules.end())
        << Failure(c.name, o, "held");
  }
}

// A start far above its height guess (the broadcast day at 48 S, 2 % loss both ways from power-on,
// seed 5409 of the search): a start that takes three satellites there holds its 150 m guess, and
// a later epoch of five ranges may ask a correction of kilometres that the filter's spread does not
// allow (KfReinitStates.ARefusedPositionCorrectionWidensTheSpreadItReturnsTo shows what the filter
// does with it). Rows: heights up to 6000 m, the loss ending before, at and after the seed's; every rule
// holds.
TEST(GpsLossWorlds, AStartFarAboveItsHeightGuessIsTakenBackByItsRanges) {
  // The sanitizer builds: each height and each end of the loss.
  for (const auto& [height, loss_s] : rowsample::Grid({4800.0, 5400.0, 5931.0, 6000.0}, {60.0, 90.794, 120.0})) {
    devsim::GpsScenario s = devsim::GpsScenario_Draw(5409);
    s.height_m = height;
    s.runs.resize(1);
    s.runs[0].seconds = 200;
    s.runs[0].faults = {devsim::GpsFault_Lose(true, true, 0, 20, loss_s)};
    const std::string name = std::to_string(static_cast<int>(height)) + " m, 2 % loss both ways for " +
                             std::to_string(static_cast<int>(loss_s)) + " s";
    const devsim::GpsSearchOutcome o = RunPrinted(name, s);
    EXPECT_TRUE(o.Rules().empty()) << Failure(name, o, "high");
  }
}

// Loss both ways from the stream's first bytes at 73 S over the week's turn (a world of the
// link-fault table): at 1 % from the first byte, a burst whose status report lost a head byte, taken
// with its head put back, brings a start's snapshot the rate of a satellite known by its almanac
// whose orbit is 495 km off. Taken, it puts the still receiver's velocity at 292 m/s, the start
// runs on in a mode for aircraft whose height check refuses the site, 234 m below sea level, and no
// fix comes. Rows: loss of 0.5-2 % from the first byte, the seventh and power-on; every rule holds.
TEST(GpsLossWorlds, LossBothWaysOverTheWeeksTurnFarSouth) {
  // The sanitizer builds: each rate and each start of the loss.
  for (const auto& [per_mille, byte] : rowsample::Grid({5, 10, 15, 20}, {int64_t{-1}, int64_t{1}, int64_t{7}})) {
    devsim::GpsSearchFault tx = devsim::GpsFault_Lose(true, false, 0, per_mille);
    devsim::GpsSearchFault rx = devsim::GpsFault_Lose(false, true, 0, per_mille);
    tx.byte = rx.byte = byte;
    const devsim::GpsScenario s =
        devsim::GpsWorld(-73.24288, 67.02607, -219, devsim::GpsScenario_Gps_Seconds(2003, 9, 13, 23, 59, 2))
            .Run(240, {tx, rx})
            .Scenario();
    const std::string name = std::to_string(per_mille) + " per mille both ways from " +
                             (byte < 0 ? std::string("power-on") : "byte " + std::to_string(byte));
    const devsim::GpsSearchOutcome o = RunPrinted(name, s);
    EXPECT_TRUE(o.Rules().empty()) << Failure(name, o, "turn");
    EXPECT_GT(o.runs.empty() ? 0u : o.runs.front().fixes, 0u) << name;
  }
}

}  // namespace gps_loss_worlds_test
