// A day of the simulated device on a recorded broadcast file, the extension predicting
// inside it: its own predictions for the next day against the IGS final orbits, then warm
// starts the next morning from what it stored, with and without the extension's files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/tests/orb_accuracy.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/devsim/tests/devsim_run.h"

namespace orb_device_day_test {
namespace {

namespace fs = std::filesystem;
using namespace orbtest;

constexpr char kStation[] = "36.1,140.1,50";
constexpr double kStationLlh[3] = {36.1, 140.1, 50.0};  // the same, for the oracle
constexpr int kWeek = 1590;
constexpr double kDayEnd = 5 * 86400.0;  // 2010-07-02 00:00 GPS, the end of the day's run
// Twice the medians (3-D, metres) of the replay fed the whole day's ephemerides of every
// station, at each record's toe over 0-6, 6-12 and 12-24 h after the newest ephemeris.
constexpr double kTwiceReplay[3] = {5.0, 8.2, 13.8};

std::string Gnss(const char* name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

struct Summary {
  double ttff = -1.0;
  double horizontal_95 = -1.0;
};

double After(const std::string& s, const char* key) {
  const size_t at = s.find(key);
  return at == std::string::npos ? -1.0 : std::strtod(s.c_str() + at + std::strlen(key), nullptr);
}

Summary RunGps(const char* nav, const std::string& start, int seconds, const fs::path& root) {
  const devsim::test::DevsimOutput r =
      devsim::test::RunDevsim({"gps", "--nav", Gnss(nav), "--truth-llh", kStation, "--noise", "0.5", "--start", start,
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

class OrbDeviceDay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("orb_device_day_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    root_ = dir_ / "device";
    fs::create_directories(root_);
    // A first power-on makes the device; the extension then gets a model of the data's time.
    RunGps("brdc1820.10n", "2010-07-01 00:00:00", 20, root_);
    WriteBytes((root_ / "fs" / "ORBT000A").string(), ModelBytes(55373 - 399, 55373));
    for (const char* name : {"ARC.BIN", "ORB.BIN", "ARC.JNL", "ORB.JNL"}) {
      fs::remove(root_ / "fs" / name);
    }
    const auto begin = std::chrono::steady_clock::now();
    day_ = RunGps("brdc1820.10n", "2010-07-01 00:00:00", 86400, root_);
    day_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("the day's run took %.0f s\n", day_seconds_);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static fs::path dir_;
  static fs::path root_;
  static Summary day_;
  static double day_seconds_;
};

fs::path OrbDeviceDay::dir_;
fs::path OrbDeviceDay::root_;
Summary OrbDeviceDay::day_;
double OrbDeviceDay::day_seconds_ = 0.0;

TEST_F(OrbDeviceDay, OwnPredictionsForTheNextDayMeetTheReplay) {
  ASSERT_GT(day_.ttff, 0.0);
  auto ctx = NewContext();
  Orb_Set_Path(*ctx, ((root_ / "fs").string() + "/").c_str());
  ASSERT_EQ(1, Orb_Init(*ctx));
  int fitted = 0;
  double newest[33] = {};
  for (int sv = 1; sv <= 32; ++sv) {
    OrbArchiveRecord ring;
    OrbPredictionTrailer trailer;
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, sv, &ring));
    ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx, sv, &trailer));
    OrbPredictionArc last;
    double last_start = 0.0, params[15] = {};
    Orb_Pred_Read_Last_Arc(*ctx, sv, &last, &last_start, params);
    const bool fit = params[0] != 0.0 || params[1] != 0.0 || params[2] != 0.0;
    fitted += fit ? 1 : 0;
    newest[sv] = ring.newest_eph_time - (kWeek - 1024) * 604800.0;
    const int entries =
        ring.newest < 0 ? 0 : (ring.newest - ring.oldest + orb::store::kRingEntries) % orb::store::kRingEntries + 1;
    std::printf("PRN %2d: %2d archived ephemerides, last fit %d, prediction from %d: %d arcs, %d days%s\n", sv, entries,
                ring.last_fit, trailer.start, trailer.arc_count, trailer.days, fit ? ", fitted" : "");
  }
  PreciseOrbits precise;
  ASSERT_TRUE(precise.Read(Gnss("igs15904.sp3"), Gnss("igs15905.sp3"), Gnss("brdc1820.10n")));
  // Hours count from each satellite's own newest ephemeris, as the replay's from its last one.
  Accuracy at_toe;
  const Accuracy whole = MeasureRecords(*ctx, precise, kWeek, kDayEnd - 86400.0, {0.0, 400.0, 800.0}, newest, &at_toe);
  PrintAccuracy("device, at each record's toe", at_toe);
  PrintAccuracy("device, over each record's 800 s", whole);

  // The oracle: the replay fed at once the ephemerides this station decodes over the day,
  // worked out from the broadcast orbits and the station's sky.
  RinexNavFile nav;
  std::string error;
  ASSERT_TRUE(Rinex_Read_Nav(Gnss("brdc1820.10n"), &nav, &error)) << error;
  const std::vector<ReceivedEphemeris> seen =
      StationEphemerides(nav, kStationLlh, GpsSeconds(kWeek, kDayEnd - 86400.0), GpsSeconds(kWeek, kDayEnd));
  double seen_newest[33] = {};
  for (const ReceivedEphemeris& r : seen) {
    seen_newest[r.eph.prn] = std::max(seen_newest[r.eph.prn], r.eph.toe);
  }
  ScratchDir dir;
  WriteBytes(dir.File("ORBT000A"), ModelBytes(55373 - 399, 55373));
  auto replay = NewContext();
  Orb_Set_Path(*replay, dir.Prefix().c_str());
  ASSERT_EQ(1, Orb_Init(*replay));
  for (const ReceivedEphemeris& r : seen) {
    PutEphemeris(*replay, r.eph);
  }
  RunPasses(*replay, kWeek, static_cast<int>(kDayEnd));
  Accuracy same;
  const Accuracy same_whole =
      MeasureRecords(*replay, precise, kWeek, kDayEnd - 86400.0, {0.0, 400.0, 800.0}, seen_newest, &same);
  PrintAccuracy("replay of the station's ephemerides, at each toe", same);
  PrintAccuracy("replay of the station's ephemerides, over 800 s", same_whole);
  EXPECT_GE(fitted, 12);
  for (int b = 0; b < 3; ++b) {
    ASSERT_GT(at_toe.d3[b].size(), 50u) << b;
    EXPECT_LE(Percentile(at_toe.d3[b], 0.5), 2.0 * Percentile(same.d3[b], 0.5)) << b;
    EXPECT_LE(Percentile(whole.d3[b], 0.5), 2.0 * Percentile(same_whole.d3[b], 0.5)) << b;
    EXPECT_LE(Percentile(at_toe.d3[b], 0.5), kTwiceReplay[b]) << b;
    EXPECT_LE(Percentile(whole.d3[b], 0.5), kTwiceReplay[b]) << b;
  }
  EXPECT_LE(whole.worst, orb::arc::kOrbitGate);
}

TEST_F(OrbDeviceDay, WarmStartNextMorningWithItsOwnPredictions) {
  std::vector<double> with, without;
  for (const char* start : {"2010-07-02 05:00:00", "2010-07-02 05:00:16"}) {
    const fs::path copy = dir_ / "copy";
    fs::remove_all(copy);
    fs::copy(root_, copy, fs::copy_options::recursive);
    const Summary s = RunGps("brdc1830.10n", start, 70, copy);
    with.push_back(s.ttff);
    EXPECT_GT(s.horizontal_95, 0.0);
    EXPECT_LT(s.horizontal_95, 100.0);
    fs::remove_all(copy);
    fs::copy(root_, copy, fs::copy_options::recursive);
    for (const char* name : {"ORBT000A", "ARC.BIN", "ORB.BIN"}) {
      fs::remove(copy / "fs" / name);
    }
    without.push_back(RunGps("brdc1830.10n", start, 70, copy).ttff);
    std::printf(
        "warm start at %s: TTFF %.1f s with the device's predictions (horizontal 95%% %.1f m), %.1f s without\n", start,
        with.back(), s.horizontal_95, without.back());
  }
  for (size_t i = 0; i < with.size(); ++i) {
    EXPECT_GT(with[i], 0.0) << i;
    EXPECT_LT(with[i], without[i]) << i;
  }
}

}  // namespace
}  // namespace orb_device_day_test
