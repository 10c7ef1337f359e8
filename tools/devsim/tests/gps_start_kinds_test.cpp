// Time to first fix of the three start kinds, read from "devsim gps" summaries on the station
// sky, over start times spread across the 30 s navigation-message frame (the first complete
// ephemeris waits for subframe 1, so one start time alone would show the luck of its phase):
// - cold: a fresh device root;
// - hot: the root of an earlier run, a few minutes later (time, position and ephemerides kept);
// - warm: the same root five hours later (the ephemerides have expired; almanac, position and
//   time are kept).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"

namespace gps_start_kinds_test {

namespace {

namespace fs = std::filesystem;

constexpr char kStation[] = "36.1,140.1,50";
// A warm start without predicted ephemerides waits for the broadcast ones like a cold start, and
// fixes 0.6 s after it at every phase (a mean of 35.1 s). Three-satellite fixes on a held height
// would come sooner but 35-40 m off, and are not given.
constexpr double kColdGoal = 45.0, kWarmGoal = 36.0, kHotGoal = 5.0;  // device seconds
// A warm start without predictions after the cold one: up to a second later, as its first
// two-dimensional fix on three ranges waits until the filter's spread bears out the stored
// height it rests on (the device may have moved while off).
constexpr double kWarmAfterColdS = 2.0;

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

// TTFF of a run's summary; -1 without a fix.
double RunTtff(const std::string& start, int seconds, const fs::path& root) {
  std::vector<std::string> args = {"gps",     "--nav", NavFile(),   "--truth-llh",          kStation, "--noise", "0.5",
                                   "--start", start,   "--seconds", std::to_string(seconds)};
  if (!root.empty()) args.insert(args.end(), {"--root", root.string()});
  const devsim::test::DevsimOutput r = devsim::test::RunDevsim(args);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string& s = r.err;
  const size_t at = s.find("TTFF ");
  return at == std::string::npos ? -1.0 : std::strtod(s.c_str() + at + 5, nullptr);
}

struct Figures {
  std::vector<double> ttff;
  double Max() const { return *std::max_element(ttff.begin(), ttff.end()); }
  double Mean() const { return std::accumulate(ttff.begin(), ttff.end(), 0.0) / ttff.size(); }
};

// The start seconds over the frame: every fourth; the sanitizer builds take one of each phase in
// the six-second subframe.
std::vector<int> StartSeconds() {
  std::vector<int> seconds;
  for (int second = 0; second < 30; second += 4) seconds.push_back(second);
  return rowsample::Sample(seconds, [](int second) { return std::to_string(second % 6); });
}

TEST(GpsStartKinds, TimeToFirstFixOverTheFramePhase) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  const fs::path dir = fs::temp_directory_path() / ("gps_start_kinds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path stored = dir / "stored";
  fs::create_directories(stored);
  // The earlier run that leaves the store: 200 s from 01:00 GPS.
  ASSERT_GT(RunTtff("2010-07-01 01:00:00", 200, stored), 0.0);

  Figures cold, warm, hot;
  for (int second : StartSeconds()) {
    char tail[8];
    std::snprintf(tail, sizeof tail, ":%02d", second);
    const fs::path copy = dir / "copy";
    fs::remove_all(copy);
    fs::copy(stored, copy, fs::copy_options::recursive);
    hot.ttff.push_back(RunTtff(std::string("2010-07-01 01:10") + tail, 30, copy));
    fs::remove_all(copy);
    fs::copy(stored, copy, fs::copy_options::recursive);
    warm.ttff.push_back(RunTtff(std::string("2010-07-01 06:00") + tail, 70, copy));
    cold.ttff.push_back(RunTtff(std::string("2010-07-01 01:00") + tail, 70, {}));
    std::printf("start at second %2d: cold %.1f s, warm %.1f s, hot %.1f s\n", second, cold.ttff.back(),
                warm.ttff.back(), hot.ttff.back());
  }
  fs::remove_all(dir);
  std::printf("cold: mean %.1f s, worst %.1f s (goal %.0f s)\n", cold.Mean(), cold.Max(), kColdGoal);
  std::printf("warm: mean %.1f s, worst %.1f s (goal %.0f s)\n", warm.Mean(), warm.Max(), kWarmGoal);
  std::printf("hot:  mean %.1f s, worst %.1f s (goal %.0f s)\n", hot.Mean(), hot.Max(), kHotGoal);
  for (size_t i = 0; i < cold.ttff.size(); ++i) {
    EXPECT_GT(cold.ttff[i], 0.0);
    EXPECT_GT(warm.ttff[i], 0.0);
    EXPECT_GT(hot.ttff[i], 0.0);
  }
  EXPECT_LT(cold.Max(), kColdGoal);
  EXPECT_LT(hot.Max(), kHotGoal);
  // Without predicted ephemerides a warm start waits for the broadcast ones like a cold start:
  // at each phase it fixes within a second of the cold start, and its goal holds on average over
  // the phase, not for the worst phase (so not over the sanitizer builds' sample of phases).
  for (size_t i = 0; i < cold.ttff.size(); ++i) EXPECT_LE(warm.ttff[i], cold.ttff[i] + kWarmAfterColdS);
  if (!rowsample::Sampling()) {
    EXPECT_LT(warm.Mean(), kWarmGoal);
  }
}

}  // namespace

}  // namespace gps_start_kinds_test
