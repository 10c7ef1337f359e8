// Cold, hot and cold again in one process: each run's engine starts from nothing but its store.
// The third run is a fresh device's cold start again (same time to first fix, same first
// channels), and a hot start whose store is gone is no hot start: nothing of an earlier
// engine is left in the process's memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/tests/devsim_run.h"

namespace gps_fresh_engine_test {

namespace {

namespace fs = std::filesystem;

constexpr char kStation[] = "36.1,140.1,50";
constexpr char kColdStart[] = "2010-07-01 01:00:00";
constexpr char kHotStart[] = "2010-07-01 01:10:00";
constexpr double kHotGoal = 5.0;  // device seconds

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

struct GpsRun {
  double ttff = -1.0;  // -1 without a fix
  std::string nmea;
};

GpsRun RunGps(const fs::path& root, const char* start, int seconds) {
  const std::string nmea = (root / "out.nmea").string();
  const devsim::test::DevsimOutput r =
      devsim::test::RunDevsim({"gps", "--root", root.string(), "--nav", NavFile(), "--truth-llh", kStation, "--noise",
                               "0.5", "--start", start, "--seconds", std::to_string(seconds), "--nmea", nmea});
  EXPECT_EQ(r.code, 0) << r.err;
  GpsRun run;
  const size_t at = r.err.find("TTFF ");
  if (at != std::string::npos) run.ttff = std::strtod(r.err.c_str() + at + 5, nullptr);
  run.nmea = devsim::test::ReadFileText(nmea);
  return run;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line.substr(0, line.find('*')));
  for (std::string x; std::getline(in, x, ',');) f.push_back(x);
  return f;
}

// The satellites of the first GSV cycle that shows a tracked one (PRN with a signal level):
// the channels the engine programmed first.
std::vector<std::string> FirstTrackedChannels(const std::string& nmea) {
  std::istringstream in(nmea);
  std::vector<std::string> cycle;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$GPGSV,", 0) != 0) continue;
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 4) continue;
    if (f[2] == "1") cycle.clear();
    for (size_t i = 4; i + 3 < f.size(); i += 4) {
      if (!f[i + 3].empty()) cycle.push_back(f[i]);
    }
    if (f[1] == f[2] && !cycle.empty()) return cycle;
  }
  return {};
}

TEST(GpsFreshEngine, ColdHotColdInOneProcess) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  const fs::path dir = fs::temp_directory_path() / ("gps_fresh_engine_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path first = dir / "first", third = dir / "third", bare = dir / "bare";
  for (const fs::path& p : {first, third, bare}) fs::create_directories(p);

  const GpsRun cold = RunGps(first, kColdStart, 90);
  ASSERT_GT(cold.ttff, 0.0);
  const std::vector<std::string> cold_channels = FirstTrackedChannels(cold.nmea);
  ASSERT_FALSE(cold_channels.empty());

  // Hot: the first run's device root, ten minutes later.
  const GpsRun hot = RunGps(first, kHotStart, 30);
  EXPECT_GT(hot.ttff, 0.0);
  EXPECT_LT(hot.ttff, kHotGoal);

  // The same hot start on a device without the store is a cold start.
  const GpsRun no_store = RunGps(bare, kHotStart, 30);
  EXPECT_TRUE(no_store.ttff < 0.0 || no_store.ttff > kHotGoal) << no_store.ttff;

  // Cold again on a fresh device: what the first run did.
  const GpsRun again = RunGps(third, kColdStart, 90);
  std::printf("TTFF: cold %.1f s, hot %.1f s, hot without store %.1f s, cold again %.1f s\n", cold.ttff, hot.ttff,
              no_store.ttff, again.ttff);
  EXPECT_EQ(again.ttff, cold.ttff);
  EXPECT_EQ(FirstTrackedChannels(again.nmea), cold_channels);
  fs::remove_all(dir);
}

}  // namespace

}  // namespace gps_fresh_engine_test
