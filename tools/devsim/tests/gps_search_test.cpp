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
#include "tools/devsim/gps_run_call.h"
#include "tools/devsim/gps_search.h"
#include "tools/devsim/gps_search_subcommand.h"
#include "tools/devsim/gps_world.h"
#include "tools/devsim/tests/devsim_run.h"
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

// A process killed mid-chain leaves its root, and a later one given the same pid names its chain's
// root the same: the chain starts on an empty root all the same. The root left here is that of
// the first run of a chain at the same site minutes before: on it the run would be a hot start
// (the chain's second run); on an empty root it is the cold start of a fresh one.
TEST(GpsSearch, AChainStartsOnAnEmptyRootWhateverWasLeftUnderItsName) {
  const devsim::GpsScenario chain =
      devsim::GpsWorld(-61.90737, -106.41879, 1310, devsim::GpsScenario_Gps_Seconds(2019, 4, 7, 3, 38, 57))
          .Run(90)
          .Restart(168, 60)
          .Scenario();
  const devsim::GpsScenario later =
      devsim::GpsWorld(-61.90737, -106.41879, 1310, devsim::GpsScenario_Run_Start(chain, 1)).Run(60).Scenario();
  devsim::test::Scratch dir("gps_search_left_root");
  const std::string stem = dir.File("chain");
  devsim::GpsRunFiles left;
  left.root = stem + "_root";
  ASSERT_EQ(devsim::GpsCall_Run(devsim::GpsScenario_Args(chain, 0, left)).status, 1);
  ASSERT_TRUE(std::filesystem::exists(left.root + "/stores"));

  const devsim::GpsSearchOutcome on_left = devsim::GpsSearch_Run_At(later, devsim::GpsSearch_Data_Dir(), stem);
  const devsim::GpsSearchOutcome fresh = devsim::GpsSearch_Run(later, devsim::GpsSearch_Data_Dir());
  const devsim::GpsSearchOutcome hot = devsim::GpsSearch_Run(chain, devsim::GpsSearch_Data_Dir());
  ASSERT_EQ(on_left.runs.size(), 1u);
  ASSERT_EQ(fresh.runs.size(), 1u);
  ASSERT_EQ(hot.runs.size(), 2u);
  // What the root left there would have given: a first fix half a minute sooner.
  ASSERT_GT(hot.runs[1].ttff_s, 0);
  ASSERT_LT(hot.runs[1].ttff_s + 20, fresh.runs[0].ttff_s);
  EXPECT_EQ(on_left.runs[0].ttff_s, fresh.runs[0].ttff_s);
  EXPECT_EQ(on_left.runs[0].sets, fresh.runs[0].sets);
  EXPECT_EQ(on_left.runs[0].fixes, fresh.runs[0].fixes);
  EXPECT_EQ(on_left.runs[0].status, fresh.runs[0].status);
  EXPECT_FALSE(std::filesystem::exists(left.root));
}

// A run that cannot start (its sky's data missing here) writes no files: the search reads none
// that another process left under their names (a run's fixes and sentences) and says why the run
// did not start.
TEST(GpsSearch, ARunThatCannotStartReadsNoFilesLeftUnderItsNames) {
  devsim::test::Scratch dir("gps_search_left_files");
  const std::string stem = dir.File("run");
  devsim::GpsRunFiles left;
  left.nmea = stem + "_port.nmea";
  left.report = stem + "_fixes.csv";
  const devsim::GpsScenario other =
      devsim::GpsWorld(35.1, 139.6, 50, devsim::GpsScenario_Gps_Seconds(2010, 7, 1, 3)).Run(60).Scenario();
  ASSERT_EQ(devsim::GpsCall_Run(devsim::GpsScenario_Args(other, 0, left)).status, 1);
  ASSERT_FALSE(devsim::GpsFix_Read_Csv(devsim::GpsCall_Read_File(left.report)).empty());

  devsim::GpsScenario broadcast = other;
  broadcast.sky = devsim::GpsSky::kBroadcast;
  const devsim::GpsSearchOutcome o = devsim::GpsSearch_Run_At(broadcast, dir.File("no data"), stem);
  ASSERT_EQ(o.runs.size(), 1u);
  EXPECT_EQ(o.runs[0].sets, 0u);
  EXPECT_EQ(o.runs[0].fixes, 0u);
  EXPECT_EQ(o.runs[0].status, -1);
  ASSERT_FALSE(o.runs[0].breaches.empty());
  EXPECT_EQ(o.runs[0].breaches.back().rule, "status");
  EXPECT_NE(o.runs[0].breaches.back().what.find("cannot open"), std::string::npos) << o.runs[0].breaches.back().what;
}

}  // namespace gps_search_test
