// Reports held up on the line for a few seconds, after a cold start and after a hot one: the
// burst of late reports makes the measurements fall back from the channels' timing for an epoch,
// and the fixes come again within the rules' minute (the time must not move off the channels'
// by a whole millisecond, which stands in every range). The world is one the search drew (seed
// 2605: a chain whose second run's fix came late after a silence from the baseband); each row
// holds up its runs' reports 1-5 s, and is held to every rule a navigation program counts on.
// The sanitizer builds run a sample of each table's rows holding every start, moment and length.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_world.h"
#include "tools/devsim/tests/gps_world_rules.h"
#include "tools/testsupport/row_sample.h"

namespace gps_delay_restart_test {
namespace {

constexpr uint64_t kWorldSeed = 2605;

struct Start {
  const char* name;
  size_t run;       // the run of the chain that carries the delay: 0 a cold start, 2 a hot one
  double delay_at;  // its device second the delay starts at
};
const Start kStarts[] = {{"after a cold start", 0, 44.9},
                         {"after a cold start, later", 0, 70.0},
                         {"after a hot start", 2, 44.9},
                         {"after a hot start, later", 2, 70.0}};

devsim::GpsScenario ScenarioOf(const Start& start, double delay_s) {
  devsim::GpsScenario s = devsim::GpsScenario_Draw(kWorldSeed);
  s.runs.resize(start.run + 1);
  devsim::GpsSearchRun& run = s.runs[start.run];
  if (run.seconds < start.delay_at + delay_s + 75.0) run.seconds = start.delay_at + delay_s + 75.0;
  run.faults = {devsim::GpsFault_Delay(start.delay_at, delay_s)};
  return s;
}

TEST(GpsDelayRestart, FixesComeAgainAfterADelayFromTheBaseband) {
  struct Row {
    const Start* start;
    double delay_s;
  };
  std::vector<Row> rows;
  for (const Start& start : kStarts)
    for (const double delay_s : {1.0, 2.0, 3.2, 4.0, 5.0}) rows.push_back({&start, delay_s});
  // The sanitizer builds: each start and each length of delay.
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
         return rowsample::Classes{r.start->name, std::to_string(r.delay_s)};
       })) {
    const devsim::GpsScenario s = ScenarioOf(*row.start, row.delay_s);
    std::ostringstream what;
    what << row.start->name << ", a delay of " << row.delay_s << " s";
    devsim::test::ExpectEveryRule(s, what.str(), "delay");
  }
}

// A delay over the first fix of a cold start, then a hot start 17 minutes later whose first reports
// are held up 2 s. The device's clock
// is set from the first fix and the clock's offset from GPS time is kept for the next start: taken
// from a fix held up on the line, both were off by as long as it was held, and the hot start's
// time ran ahead of the satellites' by that much until its first fix put it back, leaving the
// port without a set for as many seconds. The world is one the search drew (seed 60: the broadcast
// day at 115200 bit/s under 1 % loss both ways, the first fix about a minute in).
TEST(GpsDelayRestart, ADelayOverTheFirstFixLeavesTheNextStartsTimeRight) {
  constexpr uint64_t kClockWorldSeed = 60;
  for (const double delay_s : {2.0, 3.47, 4.0}) {
    devsim::GpsScenario s = devsim::GpsScenario_Draw(kClockWorldSeed);
    ASSERT_EQ(s.runs.size(), 2u);
    // The first run's loss from power-on stays; its delays give way to the one of this row. The hot
    // start keeps its reports held up 2 s from power-on.
    std::vector<devsim::GpsSearchFault> first;
    for (const devsim::GpsSearchFault& f : s.runs[0].faults)
      if (f.kind == devsim::GpsSearchFault::Kind::kLose && f.start_s == 0) first.push_back(f);
    first.push_back(devsim::GpsFault_Delay(61.195, delay_s));
    s.runs[0].faults = first;
    s.runs[1].faults = {devsim::GpsFault_Delay(0, 2.0)};
    s.runs[1].seconds = 60;
    std::ostringstream what;
    what << "a delay of " << delay_s << " s over the first fix";
    devsim::test::ExpectEveryRule(s, what.str(), "clock");
  }
}

// A hot start whose baseband's reports are held up for seconds while 2 % of them are lost: the
// reports of the bursts held up come together, and a burst that lost its seam took a channel's
// report of the epoch before or after its own. Aligned to the prediction within a millisecond, such
// a range is off by its range rate times a second, and the start's solve of five ranges, unable to
// tell it from the rest, fixed 517 m (a delay of 3.6 s) and 1851 m (from 4 s) off at HDOP 1.
// The world is one the search drew (seed 2474: a chain at 61 N whose fourth run is this start), cut
// to a still receiver and the runs before it without their faults.
TEST(GpsDelayRestart, AHotStartUnderLossAndADelayFixesOnOneEpochsReports) {
  struct Row {
    double delay_at, delay_s;
  };
  const Row rows[] = {{2.5, 3.602}, {3.277, 3.602}, {4.0, 3.602}, {4.0, 4.5}, {2.5, 2.5}, {5.0, 4.5}};
  for (const Row& row : rows) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(61.28026, -30.8964, 492, devsim::GpsScenario_Gps_Seconds(2029, 7, 15, 0, 0, 37))
            .Run(212)
            .Restart(2504341, 168)
            .Restart(1530, 60,
                     {devsim::GpsFault_Lose(true, false, 0, 20), devsim::GpsFault_Delay(row.delay_at, row.delay_s)})
            .Scenario();
    std::ostringstream what;
    what << "a delay of " << row.delay_s << " s at " << row.delay_at << " s";
    devsim::test::ExpectEveryRule(s, what.str(), "burst");
  }
}

// Reports held up before the engine knows the time: an epoch that comes more than half an
// interval late took its interval's set, and the next epoch, on time, was taken for one of its
// burst and given none, so each hold-up cost the port a set it never made up. A navigation
// program counts one set an interval; three hold-ups and the grace of a silence that follows put
// the port more than four sets behind the clock. The world is one the search drew (seed 4329: the
// 2038 rollover's week at 38 S, where a 2.7 s hold-up and a silence before the time was known
// did it once under loss); each row holds up the reports three times, at one phase of the epoch,
// for one length, then silences the line both ways for a minute.
TEST(GpsDelayRestart, ReportsHeldUpBeforeTheTimeIsKnownLeaveNoIntervalWithoutASet) {
  for (const auto& [delay_s, phase_s] : rowsample::Grid({0.7, 1.6, 2.7, 3.4}, {0.0, 0.35, 0.7})) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(-37.92896, 84.72, 261, devsim::GpsScenario_Gps_Seconds(2038, 11, 21, 0, 0, 50))
            .Run(160, {devsim::GpsFault_Delay(5 + phase_s, delay_s), devsim::GpsFault_Delay(10 + phase_s, delay_s),
                       devsim::GpsFault_Delay(15 + phase_s, delay_s), devsim::GpsFault_Mute(true, true, 20, 60)})
            .Scenario();
    std::ostringstream what;
    what << std::setprecision(3) << "three hold-ups of " << delay_s << " s at phase " << phase_s << " s";
    devsim::test::ExpectEveryRule(s, what.str(), "untimed");
  }
}

// A hot start whose first reports are held up on the line: the time it reads from the device's
// clock is paired with its first epoch, which came as late as it was held. Kept, the time ran
// ahead of the satellites' by the hold (3.6 s: the sets stamped 4.5 s ahead, the port then quiet
// for 5.5 s until the epochs caught up, and the first fix 38 s in). Once the epochs after it
// show the hold, the time is moved back by it. The world is one the search drew (seed 10441: a
// chain at 41 S whose fourth run is this start), cut to the start and the run before it; each row
// holds the reports up from a moment of the boot for a length.
TEST(GpsDelayRestart, AHotStartsClockTimeIsNotThatOfAFirstEpochHeldUp) {
  constexpr double kHotFixS = 15;  // a hot start whose time is right fixes within a few seconds
  for (const auto& [delay_at, delay_s] : rowsample::Grid({0.0, 0.68, 1.3}, {1.5, 3.626, 6.0, 9.0})) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(-41.44075, -117.26548, -107, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 3, 10, 35))
            .Run(123)
            .Restart(525, 60, {devsim::GpsFault_Delay(delay_at, delay_s)})
            .Scenario();
    std::ostringstream what;
    what << std::setprecision(4) << "reports held up " << delay_s << " s from " << delay_at << " s";
    const std::string at = what.str();
    const devsim::GpsSearchOutcome o = devsim::test::ExpectEveryRule(s, at, "held");
    ASSERT_EQ(o.runs.size(), 2u) << at;
    EXPECT_GE(o.runs[1].ttff_s, 0) << at;
    EXPECT_LE(o.runs[1].ttff_s, delay_at + delay_s + kHotFixS) << at << ": " << devsim::GpsSearch_Line(o);
  }
}

// A car that pulls away from a long stop while the baseband's reports are held up on the line:
// the filter, still holding the stop's position, met the first epoch after the hold with ranges
// that put the car 40 m on and rates that put it at 4 m/s, and pinned the position where the car
// had stood (a still receiver's hold takes 2 % of a correction); that fix went out 40 m behind
// the car at HDOP 1.1. The world is one the search drew (seed 15686: 450 m below sea level, a
// car pulling away at 2.6 m/s2 after a 27 s stop), cut to one stop; each row holds the reports
// up from a moment about the car's start, for a length, and is held to every rule.
TEST(GpsDelayRestart, ACarPullingAwayWhileItsReportsAreHeldUpIsFixedWhereItIs) {
  constexpr double kStopEndS = 90;  // the car stands from power-on until then
  for (const auto& [from_start_s, delay_s] : rowsample::Grid({-0.5, 0.1, 1.0, 2.0}, {2.0, 4.0, 6.0, 8.0})) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(33.15774, 129.61967, -450, devsim::GpsScenario_Gps_Seconds(2000, 11, 4, 4, 4, 49))
            .Velocity(-15.17, 22.34, 0)
            .SpeedProfile({{0, 0}, {kStopEndS, 0}, {kStopEndS + 3.7, 9.8}, {200, 9.8}})
            .Run(kStopEndS + 40, {devsim::GpsFault_Delay(kStopEndS + from_start_s, delay_s)})
            .Scenario();
    std::ostringstream what;
    what << std::setprecision(3) << "reports held up " << delay_s << " s from " << from_start_s
         << " s after the car's start";
    devsim::test::ExpectEveryRule(s, what.str(), "pulling");
  }
}

}  // namespace
}  // namespace gps_delay_restart_test
