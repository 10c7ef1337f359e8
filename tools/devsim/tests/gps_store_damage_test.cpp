// One flipped bit in one record of the store "nvqgps.dat", record by record: the engine drops
// that record and what depends on it, keeps the rest, and so starts hot wherever the damaged
// record is not needed for it, never fixing worse than from a cold start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/store/nv_layout.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_store_damage_test {

namespace fs = std::filesystem;

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

struct Start {
  double ttff = -1;    // s, -1: no fix
  double worst_m = 0;  // 3-D error of the worst fix
  int fixes = 0;
};

// A run on the station's sky on the given root (none: a fresh device, a cold start).
Start RunFrom(const fs::path& root, const char* start, int seconds, const fs::path& report) {
  std::vector<std::string> args = {
      "gps",       "--nav",    NavFile(),      "--truth-llh", "36.1,140.1,50",         "--noise",
      "0.5",       "--start",  start,          "--seconds",   std::to_string(seconds), "--nmea",
      "/dev/null", "--report", report.string()};
  if (!root.empty()) args.insert(args.end(), {"--root", root.string()});
  const devsim::test::DevsimOutput r = devsim::test::RunDevsim(args);
  EXPECT_EQ(r.code, 0) << r.err;
  Start s;
  for (const devsim::GgaFix& f : devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report.string()))) {
    if (f.quality == 0 || !f.has_error) continue;
    if (s.ttff < 0) s.ttff = f.device_s;
    ++s.fixes;
    s.worst_m = std::max(s.worst_m, std::sqrt(f.north_m * f.north_m + f.east_m * f.east_m + f.up_m * f.up_m));
  }
  return s;
}

struct Flip {
  const char* name;
  nvl::Region record;
  uint32_t byte;  // within the record, after its checksum word
  bool hot;       // the engine still starts hot
};

TEST(GpsStoreDamage, OneFlippedBitClearsItsRecordAndWhatDependsOnIt) {
  if (!fs::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  const fs::path dir = fs::temp_directory_path() / ("gps_store_damage_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path first = dir / "first";
  fs::create_directories(first);
  // The first run leaves time, position, ephemerides and the rest; the others start ten minutes
  // later from a copy of its store with one bit changed.
  ASSERT_GT(RunFrom(first, "2010-07-01 01:00:00", 200, dir / "first.csv").fixes, 0);
  const fs::path store = first / "fs" / "nvqgps.dat";
  const std::string bytes = devsim::test::ReadFileText(store.string());
  ASSERT_EQ(bytes.size(), nvl::kImageSize);

  const char* later = "2010-07-01 01:10:00";
  const Start cold = RunFrom({}, later, 90, dir / "cold.csv");
  const Start hot = RunFrom(first, later, 90, dir / "hot.csv");
  std::printf("%-28s TTFF %5.1f s, worst %6.2f m, %d fixes\n", "cold start", cold.ttff, cold.worst_m, cold.fixes);
  std::printf("%-28s TTFF %5.1f s, worst %6.2f m, %d fixes\n", "undamaged store", hot.ttff, hot.worst_m, hot.fixes);
  ASSERT_GT(cold.ttff, 0);
  ASSERT_GT(hot.ttff, 0);
  ASSERT_LT(hot.ttff, cold.ttff / 2);

  const Flip flips[] = {
      {"fix summary", nvl::kFixSummary, 40, true},
      {"position", nvl::kPosition, 12, false},
      {"last fix", nvl::kLastFix, 6, true},
      {"clock drift", nvl::kClockDrift, 6, true},
      {"fix time", nvl::kFixTime, 8, true},
      {"SV list", nvl::kSvList, 20, true},
      {"ionosphere", nvl::kIono, 2, true},
      {"UTC", nvl::kUtc, 3, true},
      {"SV usable", nvl::kSvUsable, 0, true},
      {"ephemeris of one SV", {nvl::kEphBase + nvl::kEphSize * 11, nvl::kEphSize}, 30, true},
      {"almanac of one SV", {nvl::kAlmBase + nvl::kAlmSize * 4, nvl::kAlmSize}, 9, true},
      {"navigation pages", nvl::kNavPage, 100, true},
      {"clock-set time", nvl::kClockSet, 2, false},
      {"fix interval", nvl::kFixRate, 0, true},
      {"settings", nvl::kSettings, 20, true},
      {"user datum", nvl::kUserDatum, 10, true},
      {"SBAS GEO", nvl::kSbasGeo, 40, true},
  };
  for (const Flip& f : flips) {
    const fs::path root = dir / "damaged";
    fs::remove_all(root);
    fs::create_directories(root / "fs");
    std::string damaged = bytes;
    damaged[f.record.offset + 4 + f.byte] = static_cast<char>(damaged[f.record.offset + 4 + f.byte] ^ 0x10);
    std::ofstream(root / "fs" / "nvqgps.dat", std::ios::binary) << damaged;
    const Start s = RunFrom(root, later, 90, dir / "damaged.csv");
    std::printf("%-28s TTFF %5.1f s, worst %6.2f m, %d fixes\n", f.name, s.ttff, s.worst_m, s.fixes);
    EXPECT_GT(s.ttff, 0) << f.name;
    EXPECT_LE(s.worst_m, std::max(cold.worst_m, hot.worst_m) + 1.0) << f.name;
    if (f.hot) {
      EXPECT_LT(s.ttff, hot.ttff + 3.0) << f.name << ": the hot start is lost";
    }
  }
  fs::remove_all(dir);
}

}  // namespace gps_store_damage_test
