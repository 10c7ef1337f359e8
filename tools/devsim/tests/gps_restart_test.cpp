// "devsim gps" twice on one device root: the store "nvqgps.dat" that the first run leaves
// holds its ephemerides, and the second run's engine starts from what the store keeps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/timegeo/gps_time.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_restart_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStart = "2010-07-01 01:00:00";  // GPS time of the sky's first epoch
constexpr double kLat = 0.6, kLon = 0.2, kHeight = 120.0;

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

std::string RunGps(const fs::path& root, int seconds) {
  const std::string nmea = (root / "out.nmea").string();
  const devsim::test::DevsimOutput r =
      devsim::test::RunDevsim({"gps", "--root", root.string(), "--nav", NavFile(), "--start", kStart, "--seconds",
                               std::to_string(seconds), "--nmea", nmea});
  EXPECT_EQ(r.code, 0) << r.err;
  std::printf("%s", r.err.c_str());
  return devsim::test::ReadFileText(nmea);
}

std::unique_ptr<NvImage> LoadStore(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto nv = std::make_unique<NvImage>();
  Nv_Load_From_Bytes(nv.get(), bytes.data(), bytes.size());
  return nv;
}

void SaveStore(const fs::path& file, const NvImage* nv) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(nv->bytes), sizeof nv->bytes);
}

// Whether the run's first GSV sentence places a satellite in the sky (an elevation and an
// azimuth), which the engine can do before a fix only from a position it started with.
bool FirstGsvPlacesASatellite(const std::string& nmea) {
  std::istringstream in(nmea);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("$GPGSV,", 0) != 0) continue;
    std::vector<std::string> f;
    std::istringstream fields(line.substr(0, line.find('*')));
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    for (std::size_t i = 4; i + 2 < f.size(); i += 4) {
      if (!f[i].empty() && !f[i + 1].empty() && !f[i + 2].empty()) return true;
    }
    return false;
  }
  return false;
}

TEST(GpsRestart, SecondRunStartsFromTheStore) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  const fs::path root = fs::temp_directory_path() / ("gps_restart_test_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path store = root / "fs" / "nvqgps.dat";

  // First run: the engine decodes ephemerides from the sky and keeps them in the store.
  RunGps(root, 90);
  ASSERT_TRUE(fs::exists(store));
  auto nv = LoadStore(store);
  int eph = 0;
  for (int sv = 1; sv <= 32; ++sv) {
    RawEphRecord rec{};
    eph += Nv_Get_Eph(nv.get(), sv, &rec) == 1 && rec.gps_seconds != 0;
  }
  EXPECT_GE(eph, 4);

  // What a run with a fix leaves besides: the time the clock was set and the position.
  int16_t week = 0;
  double tow = 0;
  Time_Calendar_To_GPS(2010, 7, 1, 1, 0, 0.0, &week, &tow);
  const uint32_t before = static_cast<uint32_t>(tow) - 100;
  struct Case {
    const char* what;
    bool position;  // a stored position
  };
  for (const Case& c : {Case{"position stored", true}, Case{"no stored position", false}}) {
    SCOPED_TRACE(c.what);
    auto seeded = LoadStore(store);
    ASSERT_EQ(Nv_Set_Clock_Set_Time(seeded.get(), week, before, 5, 0.0), 1);
    if (c.position) {
      ASSERT_EQ(Nv_Set_Pos_LLH(seeded.get(), 1, 1, week * 604800u + before, kLat, kLon, kHeight), 1);
    } else {
      Nv_Set_Pos_LLH(seeded.get(), 0, 0, 0, 0.0, 0.0, 0.0);
    }
    const fs::path saved = root / "seeded.dat";
    SaveStore(saved, seeded.get());
    fs::copy_file(saved, store, fs::copy_options::overwrite_existing);

    // Second run on the same root: a no-fix set carries no position, but its first satellite view
    // already places the satellites from the stored position; without one nothing is placed.
    const std::string nmea = RunGps(root, 10);
    EXPECT_EQ(FirstGsvPlacesASatellite(nmea), c.position) << nmea.substr(0, 600);
  }
  fs::remove_all(root);
}

// The time to the first fix of a run's summary (seconds; -1 without one).
double Ttff(const std::string& err) {
  const size_t at = err.find("TTFF ");
  return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 5);
}

double RunTtff(const std::vector<std::string>& args) {
  const devsim::test::DevsimOutput r = devsim::test::RunDevsim(args);
  EXPECT_EQ(r.code, 0) << r.err;
  std::printf("%s", r.err.c_str());
  return Ttff(r.err);
}

// A cold start finds its week in the first sets it completes. A run switched off a few seconds
// after its first fix (before a subframe of those sets comes again) must leave them in the store
// with their receive time: the store lost that time, and the next run, two minutes later, started
// cold (36.5 s) instead of from the sets it had (12.5 s).
TEST(GpsRestart, ARunEndedSoonAfterItsFirstFixLeavesItsSetsForTheNext) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  const fs::path root = fs::temp_directory_path() / ("gps_restart_soon_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const auto args = [&](const char* start, int seconds, bool on_root) {
    std::vector<std::string> a = {
        "gps", "--nav", NavFile(), "--start", start, "--seconds", std::to_string(seconds), "--nmea", "/dev/null"};
    if (on_root) a.insert(a.end(), {"--root", root.string()});
    return a;
  };
  const char* later = "2010-07-01 01:02:00";
  const double cold = RunTtff(args(later, 90, false));
  const double first = RunTtff(args(kStart, 90, false));
  ASSERT_GT(cold, 0);
  ASSERT_GT(first, 0);
  // Switched off two seconds after the first fix.
  const int seconds = static_cast<int>(std::ceil(first)) + 2;
  EXPECT_GT(RunTtff(args(kStart, seconds, true)), 0);
  auto nv = LoadStore(root / "fs" / "nvqgps.dat");
  int dated = 0;
  for (int sv = 1; sv <= 32; ++sv) {
    RawEphRecord rec{};
    dated += Nv_Get_Eph(nv.get(), sv, &rec) == 1 && rec.gps_seconds != 0;
  }
  EXPECT_GE(dated, 4);
  const double next = RunTtff(args(later, 90, true));
  fs::remove_all(root);
  std::printf("first fix: cold start %.1f s, after the short run %.1f s\n", cold, next);
  ASSERT_GT(next, 0);
  EXPECT_LT(next, cold - 10.0);
}

// A baseband reset in the seconds after the first fix (the sets' subframes not come again yet):
// the link watch's restart loads the baseband again and the engine starts from its store. The
// sets must be there: without them it waited for the next frame's (27-32 s after the reset, 8 s
// with them).
TEST(GpsRestart, AResetJustAfterTheFirstFixStartsFromTheSets) {
  const fs::path dir = fs::temp_directory_path() / ("gps_restart_reset_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto run = [&](const std::string& faults, const fs::path& nmea) {
    std::vector<std::string> a = {"gps", "--seconds", "120", "--nmea", nmea.string()};
    if (!faults.empty()) {
      const fs::path file = dir / "faults.txt";
      std::ofstream(file) << faults;
      a.insert(a.end(), {"--faults", file.string()});
    }
    const devsim::test::DevsimOutput r = devsim::test::RunDevsim(a);
    EXPECT_EQ(r.code, 0) << r.err;
    return devsim::test::ReadFileText(nmea.string());
  };
  // GGA sentences come once a second: the number of the first with a fix from `from_s` on.
  const auto first_fix_from = [](const std::string& nmea, int from_s) {
    std::istringstream in(nmea);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("$GPGGA,", 0) != 0) continue;
      ++n;
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
      if (n > from_s && f.size() > 6 && f[6] != "0") return n;
    }
    return -1;
  };
  const int first = first_fix_from(run("", dir / "clean.nmea"), 0);
  ASSERT_GT(first, 0);
  for (int after = 1; after <= 7; ++after) {
    const int reset_s = first + after;
    SCOPED_TRACE("reset at " + std::to_string(reset_s) + " s");
    const int again =
        first_fix_from(run("reset t=" + std::to_string(reset_s * 1000) + "\n", dir / "reset.nmea"), reset_s);
    ASSERT_GT(again, 0);
    EXPECT_LE(again - reset_s, 15);
  }
  fs::remove_all(dir);
}

// Worst 3-D error (m) of the fixes of a run on the station's sky, on the given root (none: a
// fresh device, a cold start); fixes counts them.
double WorstFixError(const fs::path& root, const char* start, int seconds, const fs::path& report, int* fixes) {
  std::vector<std::string> args = {
      "gps",       "--nav",    NavFile(),      "--truth-llh", "36.1,140.1,50",         "--noise",
      "0.5",       "--start",  start,          "--seconds",   std::to_string(seconds), "--nmea",
      "/dev/null", "--report", report.string()};
  if (!root.empty()) args.insert(args.end(), {"--root", root.string()});
  const devsim::test::DevsimOutput r = devsim::test::RunDevsim(args);
  EXPECT_EQ(r.code, 0) << r.err;
  std::printf("%s", r.err.c_str());
  double worst = 0;
  *fixes = 0;
  for (const devsim::GgaFix& f : devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report.string()))) {
    if (f.quality == 0 || !f.has_error) continue;
    ++*fixes;
    worst = std::max(worst, std::sqrt(f.north_m * f.north_m + f.east_m * f.east_m + f.up_m * f.up_m));
  }
  return worst;
}

// A store damaged on the card (every 97th byte changed) loses its records' checks here and there:
// the engine must not start from what is left of it (there: the time, without the position and
// ephemerides that came with it), which gave fixes hundreds of kilometres off, graded good.
TEST(GpsRestart, ADamagedStoreGivesNoFixWorseThanAColdStart) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  const fs::path dir = fs::temp_directory_path() / ("gps_restart_damaged_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path root = dir / "root";
  fs::create_directories(root);
  int fixes = 0;
  // The first run leaves time, position and ephemerides; the others start ten minutes later.
  WorstFixError(root, "2010-07-01 01:00:00", 200, dir / "first.csv", &fixes);
  ASSERT_GT(fixes, 0);
  const fs::path store = root / "fs" / "nvqgps.dat";
  std::string bytes = devsim::test::ReadFileText(store.string());
  ASSERT_EQ(bytes.size(), 7752u);
  for (size_t i = 96; i < bytes.size(); i += 97) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;

  int damaged_fixes = 0, cold_fixes = 0;
  const char* later = "2010-07-01 01:10:00";
  const double damaged = WorstFixError(root, later, 60, dir / "damaged.csv", &damaged_fixes);
  const double cold = WorstFixError({}, later, 60, dir / "cold.csv", &cold_fixes);
  fs::remove_all(dir);
  std::printf("worst 3-D error: damaged store %.2f m over %d fixes, cold start %.2f m over %d fixes\n", damaged,
              damaged_fixes, cold, cold_fixes);
  ASSERT_GT(cold_fixes, 0);
  EXPECT_GT(damaged_fixes, 0);
  EXPECT_LE(damaged, cold + 1.0);
}

}  // namespace

}  // namespace gps_restart_test
