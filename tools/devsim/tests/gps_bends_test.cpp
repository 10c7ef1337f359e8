// Cars through bends, drawn from a fixed seed: speeds from town to motorway, a sideways pull
// of 1-7 m/s^2 (up to what a road car reaches), both directions, any heading, straights and
// bends of any length. Settled, every quality-1 fix stays on the road: a filter that holds the
// velocity over each step runs metres behind and outside the curve. A failing draw prints the
// command that replays it. The same draws under loss, and draws under steady loss from power-on,
// run in bench_gps_bends. The sanitizer builds run a sample of the draws and of the circling rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/devsim/gps_bends.h"
#include "tools/devsim/gps_world.h"
#include "tools/devsim/tests/gps_world_rules.h"
#include "tools/testsupport/row_sample.h"

namespace gps_bends_test {
namespace {

constexpr uint64_t kSeed = 101;
constexpr int kDraws = 16;
constexpr int kSeconds = 180;
constexpr double kSettleS = 30.0;  // after the first fix
constexpr double kP95M = 3.0;
constexpr double kWorstM = 5.0;
// Fewest settled quality-1 fixes a car under loss still gets in 300 s.
constexpr int kMinFixesUnderLoss = 5;

// Runs one car and prints its line (the command that replays it) for the log and the failure.
devsim::BendResult RunPrinted(const devsim::BendWorld& w, std::string* line) {
  const devsim::BendResult r = devsim::Bends_Run(w, kSettleS);
  *line = devsim::Bends_Line(w, r);
  std::printf("%s\n", line->c_str());
  return r;
}

// A car under loss: it gets its fixes, and none of them is far off or far beyond its claim.
void ExpectNoFixFarOffUnderLoss(const devsim::BendWorld& w) {
  std::string line;
  const devsim::BendResult r = RunPrinted(w, &line);
  SCOPED_TRACE(line);
  ASSERT_EQ(r.code, 0);
  ASSERT_GE(r.first_fix_s, 0.0);
  EXPECT_EQ(r.over_30m, 0);
  EXPECT_EQ(r.over_claim, 0);
  EXPECT_GE(r.q1, kMinFixesUnderLoss);
}

TEST(GpsBends, CleanBendsStayOnTheRoad) {
  // The sanitizer builds: a sample of the draws holding bends each way, gentle and hard pulls, and
  // speeds under and over 25 m/s.
  const auto classes = [](const devsim::BendWorld& w) {
    return rowsample::Classes{w.turn_deg_s > 0 ? "right" : "left", devsim::Bends_Pull(w) < 4 ? "gentle" : "hard",
                              w.speed_mps < 25 ? "town" : "motorway"};
  };
  for (const devsim::BendWorld& w : rowsample::Sample(devsim::Bends_Draw(kSeed, kDraws, false, kSeconds), classes)) {
    std::string line;
    const devsim::BendResult r = RunPrinted(w, &line);
    SCOPED_TRACE(line);
    ASSERT_EQ(r.code, 0);
    ASSERT_GE(r.first_fix_s, 0.0);
    EXPECT_GE(r.q1, static_cast<int>(kSeconds - r.first_fix_s - kSettleS) - 10);
    EXPECT_LT(r.p95_m, kP95M);
    EXPECT_LT(r.worst_m, kWorstM);
  }
}

// Cars that, under 2 % loss from the baseband, once gave quality-1 fixes 31-118 m off with an
// HDOP of 1-3: seconds of dead reckoning on one or two satellites straight through a bend, then
// fixes from three to six satellites while the filter's own position or speed was far less
// known than the fix claimed, or a start that handed the filter a wrong velocity. Such fixes
// are published as no fix until the filter has settled; the car still gets fixes.
TEST(GpsBends, UnderLossNoFixFarOff) {
  struct Row {
    double east, north;  // m/s
    double turn_deg_s, straight_s, turn_s;
    int64_t loss_start_ms;
  };
  const Row rows[] = {
      {0, 30, -12, 20, 15, 6000},           {0, 45, 8, 10, 11, 1000},           {0, 45, 8, 10, 11, 30000},
      {1.10, 16.32, -18.0, 0, 17, 59975},   {1.92, -40.47, -7.1, 7, 17, 29349}, {18.76, 2.62, 14.6, 6, 11, 39175},
      {-32.89, -11.44, 10.9, 5, 7, 29850},  {-2.95, 29.81, -10.6, 1, 9, 53163}, {-6.97, -34.82, -11.3, 15, 9, 23357},
      {-23.40, -0.28, 14.9, 18, 19, 85533},
  };
  for (const Row& row : rows) {
    devsim::BendWorld w;
    w.seconds = 300;
    w.speed_mps = std::hypot(row.east, row.north);
    w.heading_deg = std::atan2(row.east, row.north) * 180.0 / 3.14159265358979323846;
    w.turn_deg_s = row.turn_deg_s;
    w.straight_s = row.straight_s;
    w.turn_s = row.turn_s;
    w.loss_start_ms = row.loss_start_ms;
    ExpectNoFixFarOffUnderLoss(w);
  }
}

// Cars whose filter dead-reckoned through a bend under 1.5-2 % loss from the baseband and then met
// the ranges with a prior 30-75 m off: an update of four to six ranges took it back only in part,
// or three ranges and the held height moved it 34-54 m at HDOP 5, and the fix went out 31-40 m
// off with an HDOP of 2.1-5.1. Under 1.8 % loss both ways from power-on, three ranges moved such a
// prior 8 m and the fix went out 32 m off at HDOP 3.6. Such a fix is no fix; the car still gets fixes.
TEST(GpsBends, AfterDeadReckoningFixesStandOnTheirRanges) {
  struct Row {
    double speed, heading_deg, turn_deg_s, straight_s, turn_s;
    int64_t loss_start_ms;
    int loss_permille;
    bool both_ways = false;
  };
  const Row rows[] = {
      {30, 0, -13.4, 0, 17, 6000, 15},     {30, 0, 15.3, 0, 17, 0, 15},     {36, 135, -11.1, 0, 17, 6000, 20},
      {36, 135, 12.7, 0, 17, 0, 15},       {45, 135, 7.6, 5, 8, 45000, 20}, {45, 0, -8.9, 0, 17, 6000, 20},
      {30, 135, -9.5, 0, 17, 0, 18, true},
  };
  for (const Row& row : rows) {
    devsim::BendWorld w;
    w.seconds = 300;
    w.speed_mps = row.speed;
    w.heading_deg = row.heading_deg;
    w.turn_deg_s = row.turn_deg_s;
    w.straight_s = row.straight_s;
    w.turn_s = row.turn_s;
    w.loss_start_ms = row.loss_start_ms;
    w.loss_permille = row.loss_permille;
    w.loss_both_ways = row.both_ways;
    ExpectNoFixFarOffUnderLoss(w);
  }
}

// A car circling (8 m/s2 across) under loss both ways: eight seconds after its last fix, its filter
// carried round the circle on the velocity of that fix, three ranges put it 34 m from the prior
// with a spread of 22 m, the update took them at the prior's word, and the fix went out 33 m off
// at HDOP 2.1. A prior carried through a turn the filter did not follow is as far off as the
// ranges say. The world is one the search drew (seed 14052: 4253 m up at 61 S in 2040); each row
// circles at a rate under a loss, and is held to every rule.
TEST(GpsBends, ACarCirclingUnderLossGetsNoFixOffItsRanges) {
  // The sanitizer builds: each rate and each loss.
  for (const auto& [rate_deg_s, loss_permille] : rowsample::Grid({45.0, 58.02, 70.0}, {15, 17, 20})) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(-61.42285, -20.2108, 4253, devsim::GpsScenario_Gps_Seconds(2040, 12, 31, 19, 16, 28))
            .Velocity(-4.85, 6.24, 0)
            .Turns(rate_deg_s, 0, 39.5)
            .Run(120, {devsim::GpsFault_Lose(true, false, 20.37, loss_permille),
                       devsim::GpsFault_Lose(false, true, 20.37, loss_permille)})
            .Scenario();
    std::ostringstream what;
    what << std::setprecision(4) << "circling at " << rate_deg_s << " deg/s under " << loss_permille / 10.0
         << " % loss both ways";
    devsim::test::ExpectEveryRule(s, what.str(), "circling");
  }
}

}  // namespace
}  // namespace gps_bends_test
