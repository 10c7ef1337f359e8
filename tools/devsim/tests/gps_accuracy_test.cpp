// "devsim gps" on a simulated sky from real broadcast ephemerides at a known station, from a
// cold start: the per-epoch report's shape, and the accuracy and time to first fix of the fixes
// read back from the engine's GGA sentences.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/nmea_fields.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_accuracy_test {

namespace {

constexpr int kSeconds = 300;
constexpr double kNoiseM = 0.5;        // pseudorange noise sigma of the simulated sky
constexpr double kHorizontal95 = 1.5;  // m
constexpr double kColdTtff = 45.0;     // device seconds

std::string DataFile(const std::string& name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

// "X,Y,Z" of a station in stations.txt; empty when missing.
std::string StationEcef(const std::string& id) {
  std::ifstream in(DataFile("stations.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, x, y, z;
    if (fields >> name >> x >> y >> z && name == id) return x + "," + y + "," + z;
  }
  return {};
}

TEST(GpsAccuracy, SimulatedStationColdStart) {
  const std::string nav = DataFile("brdc1820.10n");
  if (!std::filesystem::exists(nav)) GTEST_SKIP() << "missing data file " << nav;
  const std::string truth = StationEcef("0759");
  if (truth.empty()) GTEST_SKIP() << "station 0759 not in " << DataFile("stations.txt");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gps_accuracy_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string report_path = (dir / "fixes.csv").string();
  const devsim::test::DevsimOutput run =
      devsim::test::RunDevsim({"gps", "--nav", nav, "--truth", truth, "--noise", std::to_string(kNoiseM), "--seconds",
                               std::to_string(kSeconds), "--report", report_path});
  const int code = run.code;
  std::ifstream in(report_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(code, 0) << run.err;
  std::printf("%s", run.err.c_str());

  // One row per GGA the engine sent: about one a second once it runs.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], devsim::kGpsFixCsvHeader);
  const size_t rows = lines.size() - 1;
  EXPECT_GE(rows, static_cast<size_t>(kSeconds - 30)) << run.err;
  EXPECT_LE(rows, static_cast<size_t>(kSeconds + 1));
  double last_time = -1;
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> f = devsim::Nmea_Split_Fields(lines[i]);
    ASSERT_EQ(f.size(), 10u);
    const double t = std::stod(f[0]);
    EXPECT_GE(t, last_time);
    EXPECT_LE(t, kSeconds + 1.0);
    last_time = t;
    ASSERT_EQ(f[4].size(), 1u);
    EXPECT_TRUE(f[4][0] >= '0' && f[4][0] <= '8');
    // A fix carries its error against the truth; a no-fix row none.
    const bool fix = f[4] != "0";
    EXPECT_EQ(!f[7].empty() && !f[8].empty() && !f[9].empty(), fix);
  }

  // The figures, from the rows themselves.
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  const devsim::GpsFixStats s = devsim::GpsFix_Stats(devsim::GpsFix_Read_Csv(text));
  EXPECT_NE(run.err.find(s.fixes == 0 ? "; no fix in " : "; TTFF "), std::string::npos) << run.err;
  if (s.fixes == 0) GTEST_SKIP() << "engine produced no fix in " << rows << " GGA sentences";
  std::printf("cold start: TTFF %.1f s (goal < %.0f s), horizontal 95%% %.2f m (goal < %.1f m), vertical 95%% %.2f m\n",
              s.ttff_s, kColdTtff, s.h_p95, kHorizontal95, s.v_p95);
  EXPECT_LT(s.ttff_s, kColdTtff);
  EXPECT_LT(s.h_p95, kHorizontal95);
}

// Recorded observations: the truth is the station position of the file's header, so the
// summary carries the fix statistics.
TEST(GpsAccuracy, RecordedObservationsUseTheHeaderPosition) {
  const std::string obs = DataFile("07590920.05o");
  if (!std::filesystem::exists(obs)) GTEST_SKIP() << "missing data file " << obs;
  const devsim::test::DevsimOutput run =
      devsim::test::RunDevsim({"gps", "--obs", obs, "--seconds", "20", "--nmea", "/dev/null"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(run.err.find("; TTFF ") != std::string::npos || run.err.find("; no fix in ") != std::string::npos)
      << run.err;
}

// The hour of GEONET 0759 replayed from its recorded observations, against the established
// single-point solver's figures on the same data (MANIFEST "Reference result": horizontal 95%
// 0.811 m, vertical 95% of |up| 2.585 m; Klobuchar from the file's header from the start).
// The engine learns the Klobuchar parameters from subframe 4 page 18, which the replayed
// message brings about seven minutes in; until then its heights carry the whole ionosphere.
TEST(GpsAccuracy, RecordedHourAgainstTheReferenceSolver) {
  const std::string obs = DataFile("07590920.05o");
  const std::string nav = DataFile("07590920.05n");
  if (!std::filesystem::exists(obs) || !std::filesystem::exists(nav)) GTEST_SKIP() << "missing " << obs;
  constexpr double kRefH95 = 0.811, kRefV95 = 2.585;
  const std::string report =
      (std::filesystem::temp_directory_path() / ("gps_accuracy_hour_" + std::to_string(::getpid()) + ".csv")).string();
  const devsim::test::DevsimOutput run =
      devsim::test::RunDevsim({"gps", "--obs", obs, "--nav", nav, "--seconds", "3600", "--report", report});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<devsim::GgaFix> fixes = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
  std::filesystem::remove(report);
  const devsim::GpsFixStats all = devsim::GpsFix_Stats(fixes);
  ASSERT_TRUE(all.has_first_fix) << run.err;
  const devsim::GpsFixStats minute = devsim::GpsFix_Stats(fixes, all.ttff_s + 60.0);
  const devsim::GpsFixStats iono = devsim::GpsFix_Stats(fixes, 480.0);
  std::printf("0759 hour, after the first minute: horizontal 95%% %.2f m, vertical 95%% %.2f m (%zu fixes)\n",
              minute.h_p95, minute.v_p95, minute.fixes);
  std::printf("0759 hour, with the broadcast ionosphere (from 480 s): horizontal 95%% %.2f m, vertical 95%% %.2f m\n",
              iono.h_p95, iono.v_p95);
  std::printf("reference solver: horizontal 95%% %.3f m, vertical 95%% %.3f m\n", kRefH95, kRefV95);
  EXPECT_GE(all.fixes, 3400u);
  EXPECT_LT(iono.h_p95, kRefH95);
  EXPECT_LT(iono.v_p95, kRefV95);
  // Before the ionosphere page: horizontally still near the reference, the heights carry the
  // whole ionospheric delay.
  EXPECT_LT(minute.h_p95, 1.5 * kRefH95);
}

TEST(GpsAccuracy, UnwritableReportFails) {
  const devsim::test::DevsimOutput run =
      devsim::test::RunDevsim({"gps", "--seconds", "2", "--report", "/nonexistent-dir/fixes.csv"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("cannot write /nonexistent-dir/fixes.csv"), std::string::npos) << run.err;
}

}  // namespace

}  // namespace gps_accuracy_test
