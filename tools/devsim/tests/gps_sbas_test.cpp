// "devsim gps" on four minutes of recorded u-blox observations with the MSAS messages the
// receiver logged: with the engine's default settings (SBAS on) the fixes become differential
// (GGA quality 2) once the SBAS corrections have arrived, not before the log could have
// supplied them, and stay near the position of the run's fixes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/testsupport/rinex_obs.h"
#include "tools/testsupport/sbas_log.h"
#include "tools/devsim/nmea_fields.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_sbas_test {

namespace {

constexpr int kSeconds = 240;
constexpr double kPi = 3.14159265358979323846;

// Orientation-only positions of the log's receiver (stations.txt): the .obs header's
// approximate position and the mean of an independent single-point solution. They differ
// by about 12 m; neither is surveyed.
constexpr double kHeaderEcef[3] = {-3869309.8278, 3436565.4776, 3717365.8937};
constexpr double kSppMeanEcef[3] = {-3869304.795, 3436558.591, 3717358.328};

std::string DataFile(const std::string& name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

struct DevsimRun {
  int code = -1;
  std::string err;
  std::string nmea;
  std::vector<devsim::GgaFix> fixes;  // every GGA, in order
};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One devsim run over the recorded observations, with the SBAS log when `sbas` is set.
DevsimRun RunDevsim(bool sbas) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("gps_sbas_test_" + std::to_string(::getpid()) + (sbas ? "_sbas" : "_plain"));
  std::filesystem::create_directories(dir);
  std::vector<std::string> args = {"gps",
                                   "--obs",
                                   DataFile("ubx_20080526.obs"),
                                   "--nav",
                                   DataFile("ubx_20080526.nav"),
                                   "--seconds",
                                   std::to_string(kSeconds),
                                   "--report",
                                   (dir / "fixes.csv").string(),
                                   "--nmea",
                                   (dir / "port.txt").string()};
  if (sbas) {
    args.push_back("--sbas");
    args.push_back(DataFile("ubx_20080526.sbs"));
  }
  const devsim::test::DevsimOutput o = devsim::test::RunDevsim(args);
  DevsimRun r;
  r.code = o.code;
  r.err = o.err;
  r.nmea = ReadAll(dir / "port.txt");
  r.fixes = devsim::GpsFix_Read_Csv(ReadAll(dir / "fixes.csv"));
  for (devsim::GgaFix& g : r.fixes) g.has_position = g.has_position && g.quality > 0;
  std::filesystem::remove_all(dir);
  return r;
}

void ToEcef(const devsim::GgaFix& f, double out[3]) {
  const GeoLLH llh{f.lat_deg * kPi / 180.0, f.lon_deg * kPi / 180.0, f.height_m};
  Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, out);
}

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Receiver time (s of week) of the log's GEO messages, from the log alone: the earliest
// moment at which the delivered messages could have made a correction usable.
struct LogTimes {
  double mask = -1;      // first PRN mask (type 1)
  double params = -1;    // first degradation parameters (type 10)
  double factors = -1;   // first degradation factors (type 7) after a mask
  double fast2 = -1;     // second fast-correction message (types 2-5) after a mask
  double lt = -1;        // first long-term correction (type 25) after a mask
  double igp_mask = -1;  // first IGP mask (type 18)
  double iono = -1;      // first ionospheric delays (type 26) after an IGP mask
  double Ready() const { return std::max({mask, params, factors, fast2, lt}); }
};

// Over both GEOs (the simulated baseband delivers the GEO the engine asks for), from
// `from` on; each value is the earliest any GEO offered.
LogTimes FirstUsable(const std::vector<SbasLogEntry>& log, double from) {
  LogTimes t;
  int fast_after_mask = 0;
  for (const SbasLogEntry& e : log) {
    if (e.tow < from) continue;
    auto mark = [&](double* slot) {
      if (*slot < 0) *slot = e.tow;
    };
    if (e.type == 1) mark(&t.mask);
    if (e.type == 10) mark(&t.params);
    if (e.type == 18) mark(&t.igp_mask);
    if (t.mask >= 0) {
      if (e.type == 7) mark(&t.factors);
      if (e.type == 25) mark(&t.lt);
      if (e.type >= 2 && e.type <= 5 && ++fast_after_mask == 2) mark(&t.fast2);
    }
    if (t.igp_mask >= 0 && e.type == 26) mark(&t.iono);
  }
  return t;
}

TEST(GpsSbas, DifferentialFixesOnceTheCorrectionsArrived) {
  for (const char* f : {"ubx_20080526.obs", "ubx_20080526.nav", "ubx_20080526.sbs"}) {
    if (!std::filesystem::exists(DataFile(f))) GTEST_SKIP() << "missing data file " << DataFile(f);
  }
  // The observations' first epoch is the engine's first receiver time (device second 0 or later).
  RinexObsFile obs;
  std::string error;
  ASSERT_TRUE(Rinex_Read_Obs(DataFile("ubx_20080526.obs"), &obs, &error)) << error;
  ASSERT_FALSE(obs.epochs.empty());
  const double obs_start = obs.epochs.front().sow;
  std::vector<SbasLogEntry> log;
  int malformed = 0;
  ASSERT_TRUE(SbasLog_Read_File(DataFile("ubx_20080526.sbs"), &log, &malformed, &error)) << error;
  std::stable_sort(log.begin(), log.end(), [](const SbasLogEntry& a, const SbasLogEntry& b) { return a.tow < b.tow; });
  // The simulated baseband starts the log one second before the first epoch.
  const LogTimes lt = FirstUsable(log, obs_start - 1.0);
  ASSERT_GT(lt.Ready(), 0.0) << "the log never offers a usable correction";
  const double ready_s = lt.Ready() - obs_start;  // earliest device second of a corrected fix
  std::printf(
      "log (s after the first epoch): PRN mask %.0f, degradation parameters %.0f, factors %.0f, "
      "fast pair %.0f, long-term %.0f, IGP mask %.0f, iono delays %.0f; corrections usable from %.0f\n",
      lt.mask - obs_start, lt.params - obs_start, lt.factors - obs_start, lt.fast2 - obs_start, lt.lt - obs_start,
      lt.igp_mask - obs_start, lt.iono - obs_start, ready_s);

  const DevsimRun sbas = RunDevsim(true);
  ASSERT_EQ(sbas.code, 0) << sbas.err;
  std::printf("with SBAS: %s", sbas.err.c_str());
  const DevsimRun plain = RunDevsim(false);
  ASSERT_EQ(plain.code, 0) << plain.err;

  // Without the SBAS messages no fix claims corrections.
  for (const devsim::GgaFix& f : plain.fixes) ASSERT_NE(f.quality, 2) << "at " << f.device_s << " s";

  size_t fixes = 0, differential = 0, after_first = 0;
  double first_fix = -1, first_diff = -1;
  for (const devsim::GgaFix& f : sbas.fixes) {
    if (f.quality == 0) continue;
    ++fixes;
    if (first_fix < 0) first_fix = f.device_s;
    if (f.quality == 2 && first_diff < 0) first_diff = f.device_s;
    if (first_diff >= 0) ++after_first;
    if (f.quality == 2) ++differential;
  }
  std::printf(
      "first fix %.1f s, first differential fix %.1f s; %zu fixes, %zu differential (%zu fixes from the "
      "first differential one)\n",
      first_fix, first_diff, fixes, differential, after_first);
  ASSERT_GE(first_diff, 0.0) << "no GGA with quality 2";
  // Not before the log could have supplied mask, fast, long-term and degradation data:
  // minutes, not seconds, and still well inside the log.
  EXPECT_GE(first_diff, ready_s);
  EXPECT_GE(first_diff, 30.0);
  EXPECT_LE(first_diff, 150.0);
  // Once corrected, the fixes stay corrected.
  EXPECT_GE(differential, after_first * 95 / 100);
  EXPECT_GE(differential, 80u);

  // A differential GGA carries the correction age and station fields.
  std::istringstream port(sbas.nmea);
  int diff_gga = 0;
  for (std::string line; std::getline(port, line);) {
    if (line.rfind("$GPGGA,", 0) != 0) continue;
    const std::vector<std::string> f = devsim::Nmea_Split_Fields(line.substr(1, line.find('*') - 1));
    if (f.size() < 15 || f[6] != "2") continue;
    ++diff_gga;
    EXPECT_FALSE(f[13].empty()) << line;
    EXPECT_FALSE(f[14].empty()) << line;
  }
  EXPECT_EQ(static_cast<size_t>(diff_gga), differential);

  // No surveyed position: the reference is the median of the run's fixes (per ECEF axis).
  std::vector<double> axis[3];
  for (const devsim::GgaFix& f : sbas.fixes) {
    if (f.quality == 0) continue;
    double e[3];
    ToEcef(f, e);
    for (int i = 0; i < 3; ++i) axis[i].push_back(e[i]);
  }
  double median[3];
  for (int i = 0; i < 3; ++i) median[i] = devsim::GpsFix_Percentile(axis[i], 50.0);
  std::vector<double> h, v;
  for (devsim::GgaFix f : sbas.fixes) {
    if (f.quality != 2) continue;
    devsim::GpsFix_Set_Errors(&f, median);
    h.push_back(std::hypot(f.north_m, f.east_m));
    v.push_back(std::fabs(f.up_m));
  }
  const double h95 = devsim::GpsFix_Percentile(h, 95.0), v95 = devsim::GpsFix_Percentile(v, 95.0);
  std::printf(
      "differential fixes against the median of all fixes: horizontal RMS %.2f m 95%% %.2f m, vertical "
      "RMS %.2f m 95%% %.2f m; median %.1f m from the header position, %.1f m from the SPP mean\n",
      devsim::GpsFix_Rms(h), h95, devsim::GpsFix_Rms(v), v95, Distance(median, kHeaderEcef),
      Distance(median, kSppMeanEcef));
  EXPECT_LT(h95, 5.0);
  EXPECT_LT(v95, 8.0);
  // Both orientation positions are within about 12 m of each other; the fixes lie near them.
  EXPECT_LT(Distance(median, kHeaderEcef), 20.0);
  EXPECT_LT(Distance(median, kSppMeanEcef), 20.0);

  // The corrections move the solution: the same epochs without the log differ by metres.
  std::vector<double> shift;
  for (const devsim::GgaFix& a : sbas.fixes) {
    if (a.quality != 2) continue;
    for (const devsim::GgaFix& b : plain.fixes) {
      if (b.quality == 0 || std::fabs(b.device_s - a.device_s) > 0.3) continue;
      double ea[3], eb[3];
      ToEcef(a, ea);
      ToEcef(b, eb);
      shift.push_back(Distance(ea, eb));
      break;
    }
  }
  ASSERT_GE(shift.size(), differential * 9 / 10);
  const double shift_rms = devsim::GpsFix_Rms(shift);
  const double shift_max = *std::max_element(shift.begin(), shift.end());
  std::printf("differential fixes against the same epochs without SBAS: RMS %.2f m, max %.2f m over %zu epochs\n",
              shift_rms, shift_max, shift.size());
  EXPECT_GT(shift_rms, 0.5);
  EXPECT_LT(shift_max, 15.0);
}

}  // namespace

namespace {

TEST(GpsSbas, UnreadableLogIsRefused) {
  const std::string obs = DataFile("ubx_20080526.obs");
  if (!std::filesystem::exists(obs)) GTEST_SKIP() << "missing data file " << obs;
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  std::ostringstream out, err;
  const int code = set.Main(
      {"gps", "--obs", obs, "--nav", DataFile("ubx_20080526.nav"), "--sbas", "/nonexistent/x.sbs", "--seconds", "5"},
      out, err);
  EXPECT_NE(code, 0);
  EXPECT_NE(err.str().find("x.sbs"), std::string::npos) << err.str();
}

}  // namespace

}  // namespace gps_sbas_test
