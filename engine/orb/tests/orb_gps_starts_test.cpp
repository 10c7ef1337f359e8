// Starts of the GPS engine with predicted ephemerides, read from "devsim gps" summaries on
// the station sky: an earlier run leaves the engine's store, the extension has predicted
// every satellite from the day's broadcast ephemerides up to 16:00, and the device starts
// again five hours later, when no stored broadcast ephemeris is usable any more. The
// start time moves across the 30 s frame of the navigation message (the phase decides when
// a broadcast ephemeris can first be complete).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/orb/orb_entry.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"

namespace {

namespace fs = std::filesystem;
using namespace orbtest;

constexpr char kStation[] = "36.1,140.1,50";
constexpr int kWeek = 1590;
constexpr int kLastEphemeris = 4 * 86400 + 16 * 3600;  // 2010-07-01 16:00 GPS
constexpr double kTtffGoal = 30.0;

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

struct Summary {
  double ttff = -1.0;
  double horizontal_95 = -1.0;
};

double After(const std::string& s, const char* key) {
  const size_t at = s.find(key);
  return at == std::string::npos ? -1.0 : std::strtod(s.c_str() + at + std::strlen(key), nullptr);
}

Summary RunGps(const std::string& start, int seconds, const fs::path& root) {
  const devsim::test::DevsimOutput r =
      devsim::test::RunDevsim({"gps", "--nav", NavFile(), "--truth-llh", kStation, "--noise", "0.5", "--start", start,
                               "--seconds", std::to_string(seconds), "--root", root.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  Summary s;
  s.ttff = After(r.err, "TTFF ");
  const size_t h = r.err.find("horizontal RMS");
  if (h != std::string::npos) {
    s.horizontal_95 = After(r.err.substr(h), "95% ");
  }
  return s;
}

// The start seconds over the frame: every fourth; the sanitizer builds take one of each phase in
// the six-second subframe.
std::vector<int> StartSeconds() {
  std::vector<int> seconds;
  for (int second = 0; second < 30; second += 4) seconds.push_back(second);
  return rowsample::Sample(seconds, [](int second) { return std::to_string(second % 6); });
}

TEST(OrbGpsStarts, WarmStartWithPredictedEphemerides) {
  const fs::path dir = fs::temp_directory_path() / ("orb_gps_starts_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path stored = dir / "stored";
  fs::create_directories(stored);
  // The earlier run leaves time, position and almanac in the engine's store.
  ASSERT_GT(RunGps("2010-07-01 01:00:00", 200, stored).ttff, 0.0);
  // The extension's files in the device's root folder, predicted from the day's ephemerides
  // with a model of their time (in place of the image's, which is years younger).
  for (const char* name : {"ARC.BIN", "ORB.BIN"}) {
    fs::remove(stored / "fs" / name);
  }
  WriteBytes((stored / "fs" / "ORBT000A").string(), ModelBytes(55373 - 399, 55373));
  {
    auto ctx = NewContext();
    Orb_Set_Path(*ctx, ((stored / "fs").string() + "/").c_str());
    ASSERT_EQ(1, Orb_Init(*ctx));
    RinexNavFile nav;
    std::string error;
    ASSERT_TRUE(Rinex_Read_Nav(NavFile(), &nav, &error)) << error;
    for (const RinexNavEph& e : SortedEphemerides(nav)) {
      if (GpsSeconds(e.toc_week, e.toc_sow) <= GpsSeconds(kWeek, kLastEphemeris)) {
        PutEphemeris(*ctx, e);
      }
    }
    RunPasses(*ctx, kWeek, kLastEphemeris);
  }
  std::vector<double> with, without, horizontal;
  for (int second : StartSeconds()) {
    char start[32];
    std::snprintf(start, sizeof start, "2010-07-01 21:00:%02d", second);
    const fs::path copy = dir / "copy";
    fs::remove_all(copy);
    fs::copy(stored, copy, fs::copy_options::recursive);
    const Summary s = RunGps(start, 70, copy);
    with.push_back(s.ttff);
    horizontal.push_back(s.horizontal_95);
    fs::remove_all(copy);
    fs::copy(stored, copy, fs::copy_options::recursive);
    for (const char* name : {"ORBT000A", "ARC.BIN", "ORB.BIN"}) {
      fs::remove(copy / "fs" / name);
    }
    without.push_back(RunGps(start, 70, copy).ttff);
    std::printf("start at second %2d: TTFF %.1f s with predictions (horizontal 95%% %.1f m), %.1f s without\n", second,
                with.back(), horizontal.back(), without.back());
  }
  fs::remove_all(dir);
  const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
  std::printf("warm start: with predictions mean %.1f s, worst %.1f s; without mean %.1f s, worst %.1f s\n", mean(with),
              *std::max_element(with.begin(), with.end()), mean(without),
              *std::max_element(without.begin(), without.end()));
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_GT(with[i], 0.0) << i;
    EXPECT_LT(with[i], kTtffGoal) << i;
    EXPECT_GT(horizontal[i], 0.0) << i;
    EXPECT_LT(horizontal[i], 100.0) << i;
  }
  EXPECT_LT(mean(with), mean(without));
}

// A morning's quarter of an hour (06:00-06:15, eleven satellites decoded) leaves the extension
// predictions of those satellites; at 11:30 four of them are up, all between azimuth 75 and 155
// degrees, an HDOP over 5. A solution on those four predicted ephemerides is 134-146 m off and no
// first fix: the run keeps every rule of `devsim gps --rules` (no quality-1 fix over 30 m off nor
// ten times its claim), and its first fix comes once broadcast ephemerides do.
TEST(OrbGpsStarts, FourPredictedSatellitesAtAPoorHdopGiveNoFirstFix) {
  constexpr char kTruth[] = "-3976219.5082,3382372.5671,3652512.9849";
  const fs::path dir = fs::temp_directory_path() / ("orb_gps_few_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path stored = dir / "stored";
  fs::create_directories(stored);
  const devsim::test::DevsimOutput morning =
      devsim::test::RunDevsim({"gps", "--nav", NavFile(), "--truth", kTruth, "--start", "2010-07-01 06:00:00",
                               "--seconds", "900", "--root", stored.string()});
  ASSERT_EQ(morning.code, 0) << morning.err;
  for (int second : StartSeconds()) {
    char start[32];
    std::snprintf(start, sizeof start, "2010-07-01 11:30:%02d", second);
    const fs::path copy = dir / "copy";
    fs::remove_all(copy);
    fs::copy(stored, copy, fs::copy_options::recursive);
    const devsim::test::DevsimOutput r = devsim::test::RunDevsim(
        {"gps", "--nav", NavFile(), "--truth", kTruth, "--start", start, "--seconds", "45", "--root", copy.string(),
         "--nmea", (dir / "run.nmea").string(), "--report", (dir / "run.csv").string(), "--rules"});
    std::printf("start at %s: %s\n", start, r.err.substr(0, r.err.find('\n')).c_str());
    EXPECT_EQ(r.code, 0) << start << ":\n" << r.err;
    EXPECT_NE(r.err.find("predicted ephemerides taken by the engine: 4"), std::string::npos) << start << r.err;
    EXPECT_GT(After(r.err, "TTFF "), 0.0) << start << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
