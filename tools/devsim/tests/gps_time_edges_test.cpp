// The GPS engine across the edges of its time: each leap second inserted into UTC from the end of
// 1998 to the end of 2016 and the 1024-week rollovers of 1999-08-22 and 2019-04-07, met by a link
// fault at a few phases: before the engine knows the time (its sets still one an interval) and
// after it (the stamps of an inserted second read 23:59:60, the sets of a silence and of epochs
// held up on the line included). Each row is a scenario of the search, held to every rule a
// navigation program counts on (gps_rules.h): the sentence contract, the fixes' accuracy and
// claim, a first fix and a fix again after the fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_world.h"
#include "tools/testsupport/row_sample.h"

namespace gps_time_edges_test {
namespace {

using Fault = devsim::GpsSearchFault;

struct Edge {
  const char* name;
  int64_t gps_s;  // GPS second of the edge: the inserted second, or the first of the new week
  double lat_deg, lon_deg, height_m;
};

// The inserted second 23:59:60 before a UTC midnight, GPS - UTC `before` until it.
Edge Leap(const char* name, int year, int month, int day, int before, double lat, double lon, double h) {
  return {name, devsim::GpsScenario_Gps_Seconds(year, month, day) + before, lat, lon, h};
}

Edge Rollover(const char* name, int year, int month, int day, double lat, double lon, double h) {
  return {name, devsim::GpsScenario_Gps_Seconds(year, month, day), lat, lon, h};
}

const std::vector<Edge>& Edges() {
  static const std::vector<Edge> edges = {
      Leap("leap second 1998-12-31", 1999, 1, 1, 12, 62.44, -171.37, 4219),
      Leap("leap second 2005-12-31", 2006, 1, 1, 13, -12.45, 36.88, 136),
      Leap("leap second 2008-12-31", 2009, 1, 1, 14, 35.1, 139.6, 50),
      Leap("leap second 2012-06-30", 2012, 7, 1, 15, -33.9, 151.2, 50),
      Leap("leap second 2015-06-30", 2015, 7, 1, 16, 51.5, -0.1, 20),
      Leap("leap second 2016-12-31", 2017, 1, 1, 17, -34.6, -58.4, 25),
      Rollover("rollover 1999-08-22", 1999, 8, 22, 0.13, -109.24, 2623),
      Rollover("rollover 2019-04-07", 2019, 4, 7, 31.5, 35.5, -400),
  };
  return edges;
}

// Where the edge falls in the run (device seconds after power-on): before the first fix, while
// the engine has yet to know the time, and after it.
struct Phase {
  const char* name;
  double edge_s;
};
const Phase kPhases[] = {{"before the time is known", 24.0}, {"after the first fix", 70.0}};

// A link fault placed around the edge (`at` is the edge's device second).
struct FaultKind {
  const char* name;
  std::vector<Fault> (*make)(double at);
};

const FaultKind kFaults[] = {
    // Both ways silent from before the edge to well after it: the sets of the silence cross it.
    {"a silence both ways",
     [](double at) { return std::vector<Fault>{devsim::GpsFault_Mute(true, true, at - 8, 30)}; }},
    // The reports held up 4 s just before the edge and 3 s after it: bursts of epochs.
    {"delays from the baseband",
     [](double at) {
       return std::vector<Fault>{devsim::GpsFault_Delay(at - 2, 4.0), devsim::GpsFault_Delay(at + 10, 3.0)};
     }},
    // Loss both ways for 40 s around the edge, and a short silence from the baseband at it.
    {"loss both ways and a silence from the baseband",
     [](double at) {
       return std::vector<Fault>{devsim::GpsFault_Lose(true, true, at - 10, 15, 40),
                                 devsim::GpsFault_Mute(true, false, at - 3, 6)};
     }},
    {"a reset", [](double at) { return std::vector<Fault>{devsim::GpsFault_Reset(at - 2)}; }},
};

struct Row {
  const Edge* edge;
  const Phase* phase;
  const FaultKind* fault;
};

devsim::GpsScenario ScenarioOf(const Row& row) {
  return devsim::GpsWorld(row.edge->lat_deg, row.edge->lon_deg, row.edge->height_m,
                          row.edge->gps_s - static_cast<int64_t>(row.phase->edge_s))
      .Run(row.phase->edge_s + 75.0, row.fault->make(row.phase->edge_s))
      .Scenario();
}

TEST(GpsTimeEdges, LeapSecondsAndRolloversUnderLinkFaultsKeepEveryRule) {
  std::vector<Row> rows;
  for (const Edge& e : Edges())
    for (const Phase& p : kPhases)
      for (const FaultKind& f : kFaults) rows.push_back({&e, &p, &f});
  const std::vector<Row> sample = rowsample::Sample(rows, [](const Row& r) {
    return rowsample::Classes{r.edge->name, r.phase->name, r.fault->name};
  });
  for (const Row& row : sample) {
    const devsim::GpsScenario s = ScenarioOf(row);
    const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
    EXPECT_FALSE(o.Failed()) << row.edge->name << ", " << row.phase->name << ", " << row.fault->name << ":\n"
                             << devsim::GpsSearch_Line(o) << "\n"
                             << devsim::GpsSearch_Breaches(o) << "replay:\n"
                             << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "edge");
  }
}

// A silence from the baseband a few seconds after the 1999 rollover, under loss both ways: the
// engine takes the baseband up again after it and keeps the subframe words collected before it,
// among them a week word of 1023 sent before the turn, while the week it had stored was already
// 1024. Taken as 2047, the week dated the sets 7 April 2019 and put the fixes 130 m off (seed
// 2030: 1.9 % loss both ways from 439 s, the turn at 587 s, the silence from 593 s for 26 s). The
// word is the week before; every rule holds, for silences from 3, 6 and 10 s after the turn.
TEST(GpsTimeEdges, AWeekWordKeptFromBeforeTheRolloverIsTheWeekBefore) {
  constexpr double kTurnS = 587;
  constexpr double kLossFromS = 438.661;
  constexpr double kSilenceS = 25.587;
  for (const double after_s : {3.0, 6.409, 10.0}) {
    const devsim::GpsScenario s =
        devsim::GpsWorld(-7.02453, -165.53698, 1341,
                         devsim::GpsScenario_Gps_Seconds(1999, 8, 22) - static_cast<int64_t>(kTurnS))
            .Run(668, {devsim::GpsFault_Lose(true, true, kLossFromS, 19),
                       devsim::GpsFault_Mute(true, false, kTurnS + after_s, kSilenceS)})
            .Scenario();
    const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
    std::printf("silence from %4.1f s after the turn: %s\n", after_s, devsim::GpsSearch_Line(o).c_str());
    EXPECT_FALSE(o.Failed()) << after_s << " s after the turn:\n"
                             << devsim::GpsSearch_Breaches(o) << "replay:\n"
                             << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "kept-week");
  }
}

// A start after days off takes its first time from the device's clock, known only to seconds by
// then, and a first epoch whose reports are held up on the line puts it further off. The sets
// carry no time until the engine reads one from the satellites: stamped with the clock's, the
// port ran 5 s ahead, then went 6 s without a set until the satellites' time came round (the
// second run of seed 3617, 11 days after the first, under loss and delays at 115200 bit/s; its
// late first fix is the download's under loss, not a matter of the sentences).
TEST(GpsTimeEdges, AStartAfterDaysOffStampsNoTimeTheClockKeptOnlyToSeconds) {
  const devsim::GpsScenario s = devsim::GpsScenario_Draw(3617);
  ASSERT_GE(s.runs.size(), 2u);
  ASSERT_GT(s.runs[1].gap_s, 10 * 86400.0);
  const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
  ASSERT_GE(o.runs.size(), 2u);
  for (const devsim::GpsSearchRunResult& run : o.runs) {
    for (const devsim::GpsRuleBreach& b : run.breaches) EXPECT_NE(b.rule, "sentences") << b.what;
  }
}

}  // namespace
}  // namespace gps_time_edges_test
