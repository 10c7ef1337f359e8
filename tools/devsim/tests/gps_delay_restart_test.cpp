// Reports held up on the line for a few seconds, after a cold start and after a hot one: the
// burst of late reports makes the measurements fall back from the channels' timing for an epoch,
// and the fixes come again within the rules' minute (the time must not move off the channels'
// by a whole millisecond, which stands in every range). The world is one the search drew (seed
// 2605: a chain whose second run's fix came late after a silence from the baseband); each row
// holds up its runs' reports 1-5 s, and is held to every rule a navigation program counts on.
#include <gtest/gtest.h>

#include <vector>

#include "tools/devsim/gps_search.h"

namespace gps_delay_restart_test {
namespace {

using Fault = devsim::GpsSearchFault;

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
  run.faults.clear();
  if (run.seconds < start.delay_at + delay_s + 75.0) run.seconds = start.delay_at + delay_s + 75.0;
  Fault f;
  f.kind = Fault::Kind::kDelay;
  f.tx = true;
  f.start_s = start.delay_at;
  f.length_s = delay_s;
  run.faults.push_back(f);
  return s;
}

TEST(GpsDelayRestart, FixesComeAgainAfterADelayFromTheBaseband) {
  for (const Start& start : kStarts) {
    for (const double delay_s : {1.0, 2.0, 3.2, 4.0, 5.0}) {
      const devsim::GpsScenario s = ScenarioOf(start, delay_s);
      const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
      EXPECT_FALSE(o.Failed()) << start.name << ", a delay of " << delay_s << " s:\n"
                               << devsim::GpsSearch_Line(o) << "\n"
                               << devsim::GpsSearch_Breaches(o) << "replay:\n"
                               << devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "delay");
    }
  }
}

}  // namespace
}  // namespace gps_delay_restart_test
