// The search's fixed seeds: each seed's scenario (world, faults, chain of runs) run through
// "devsim gps" and held to every rule; a seed marked open (a fault the engine still has) is run
// and its breaches printed. The seeds are in gps_search_seeds.txt; a seed that once failed joins
// it. Thousands of seeds are bench_gps_search; any seed: devsim gps-search --seed N. The sanitizer
// builds run a sample holding each sky and motion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cmake/nav_test_paths.h"
#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_search_subcommand.h"
#include "tools/testsupport/row_sample.h"

namespace gps_search_test {

// A chain of three runs on the device's line speed, turning, with loss, bursts, delays and a silence.
constexpr uint64_t kChainSeed = 14;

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

// A failure is a command: the printed "devsim gps" commands of a chain on the device's line speed,
// with faults, run by the shell give each run the sets and fixes the search counted.
TEST(GpsSearch, TheReplayCommandsRunTheSameScenario) {
  const devsim::GpsScenario s = devsim::GpsScenario_Draw(kChainSeed);
  ASSERT_GT(s.runs.size(), 1u);
  ASSERT_TRUE(s.device_line);
  const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run(s, devsim::GpsSearch_Data_Dir());
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("gps_search_replay_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "build/default/tools/devsim");
  fs::create_symlink(fs::path(NAV_BINARY_DIR) / "tools/devsim/devsim", dir / "build/default/tools/devsim/devsim");
  const std::string replay = devsim::GpsSearch_Replay(s, devsim::GpsSearch_Data_Dir(), "chain");
  std::printf("%s", replay.c_str());
  std::ofstream(dir / "replay.sh") << "set -e\n" << replay;
  ASSERT_EQ(std::system(("cd " + dir.string() + " && bash replay.sh > /dev/null 2>&1").c_str()), 0);
  for (size_t i = 0; i < o.runs.size(); ++i) {
    std::ifstream csv(dir / ("chain-" + std::to_string(i + 1) + ".csv"));
    std::ostringstream text;
    text << csv.rdbuf();
    size_t sets = 0, fixes = 0;
    for (const devsim::GgaFix& f : devsim::GpsFix_Read_Csv(text.str())) {
      ++sets;
      fixes += f.quality == 1 || f.quality == 2 ? 1 : 0;
    }
    EXPECT_EQ(sets, o.runs[i].sets) << "run " << i + 1;
    EXPECT_EQ(fixes, o.runs[i].fixes) << "run " << i + 1;
  }
  fs::remove_all(dir);
}

}  // namespace gps_search_test
