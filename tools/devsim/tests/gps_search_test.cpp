// The search's fixed seeds: each seed's scenario (world, faults, chain of runs) run through
// "devsim gps" and held to every rule; a seed marked open (a fault the engine still has) is run
// and its breaches printed. The seeds are in gps_search_seeds.txt; a seed that once failed joins
// it. Thousands of seeds are bench_gps_search; any seed: devsim gps-search --seed N. The sanitizer
// builds run a sample holding each sky and motion.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmake/nav_test_paths.h"
#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_search_subcommand.h"
#include "tools/testsupport/row_sample.h"

namespace gps_search_test {

std::vector<devsim::SearchSeed> FixedSeeds() {
  std::ifstream in(std::string(NAV_SOURCE_DIR) + "/tools/devsim/tests/gps_search_seeds.txt");
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<devsim::SearchSeed> seeds;
  std::string error;
  EXPECT_TRUE(devsim::GpsSearch_Read_Seeds(text.str(), &seeds, &error)) << error;
  return seeds;
}

TEST(GpsSearch, TheFixedSeedsKeepEveryRule) {
  const std::vector<devsim::SearchSeed> all = FixedSeeds();
  ASSERT_FALSE(all.empty());
  const std::vector<devsim::SearchSeed> seeds = rowsample::Sample(all, [](const devsim::SearchSeed& s) {
    const devsim::GpsScenario scenario = devsim::GpsScenario_Draw(s.seed);
    return rowsample::Classes{s.open ? "open" : "held", std::to_string(static_cast<int>(scenario.sky)),
                              scenario.motion};
  });
  for (const devsim::SearchSeed& seed : seeds) {
    const devsim::GpsSearchOutcome o =
        devsim::GpsSearch_Run(devsim::GpsScenario_Draw(seed.seed), devsim::GpsSearch_Data_Dir());
    std::printf("%s%s\n%s", devsim::GpsSearch_Line(o).c_str(), seed.open ? " (open)" : "",
                devsim::GpsSearch_Breaches(o).c_str());
    std::fflush(stdout);
    if (seed.open) continue;
    EXPECT_FALSE(o.Failed()) << "seed " << seed.seed << ": " << devsim::GpsSearch_Breaches(o)
                             << "replay: build/default/tools/devsim/devsim gps-search --seed " << seed.seed;
  }
}

}  // namespace gps_search_test
