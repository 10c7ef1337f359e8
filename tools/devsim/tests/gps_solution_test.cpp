// "devsim gps" on a simulated sky from real broadcast ephemerides: what the position solution
// shows an application. The dilutions of precision in GSA and GGA against those computed here
// from the simulator's satellite geometry, the speed of a static receiver, a moving receiver
// followed in position, speed and course, and a satellite with a range fault screened out.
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

#include "tools/bbsim/scenario_config.h"
#include "tools/bbsim/scenario_sky.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_sentences.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_solution_test {

namespace {

constexpr int kSeconds = 300;
constexpr char kNoise[] = "0.5";
// Station 0759 (stations.txt), geodetic.
constexpr char kStationLlh[] = "35.160875039,139.613837253,70.1535";
// Fixes are judged from here on: the first fix comes at ~36 s, and the range fault of one
// scenario starts at 120 s.
constexpr double kSettledS = 120.0;
constexpr double kHorizontal95 = 3.0;  // m, for every scenario here

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

struct SkyRun {
  int code = -1;
  std::string summary;
  std::vector<devsim::GpsEpoch> epochs;  // from the NMEA text
  std::vector<devsim::GgaFix> report;    // rows of the --report CSV, errors as devsim computed them
  bbsim::SkyScenario sky;                // the same sky, for its geometry
  double start_utc_s = 0;                // UTC of the first epoch, seconds of the day
};

// "devsim gps" for kSeconds on the station with the given extra sky options ("--name", value).
void RunSky(const std::vector<std::string>& extra, SkyRun* run) {
  std::vector<std::string> sky_options = {"--nav", NavFile(), "--truth-llh", kStationLlh, "--noise", kNoise};
  sky_options.insert(sky_options.end(), extra.begin(), extra.end());
  bbsim::ScenarioConfig cfg;
  for (size_t i = 0; i + 1 < sky_options.size(); i += 2) {
    std::string error;
    ASSERT_TRUE(bbsim::ParseScenarioOption(sky_options[i].substr(2), sky_options[i + 1], &cfg, &error)) << error;
  }
  std::string error;
  ASSERT_TRUE(run->sky.Init(cfg, &error)) << error;
  run->start_utc_s = static_cast<double>(run->sky.StartUtcMs() % 86400000) / 1000.0;

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("gps_solution_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string nmea_path = (dir / "out.nmea").string();
  const std::string report_path = (dir / "fixes.csv").string();
  std::vector<std::string> args = {"gps",      "--seconds", std::to_string(kSeconds), "--nmea", nmea_path,
                                   "--report", report_path};
  args.insert(args.end(), sky_options.begin(), sky_options.end());
  const devsim::test::DevsimOutput o = devsim::test::RunDevsim(args);
  run->code = o.code;
  run->summary = o.err;
  run->epochs = devsim::GpsFix_Read_Epochs(devsim::test::ReadFileText(nmea_path), {});
  run->report = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report_path));
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run->code, 0) << run->summary;
  std::printf("%s", run->summary.c_str());
}

// Seconds from the first epoch to a fix's UTC time.
double SinceStart(const SkyRun& run, const devsim::GgaFix& gga) {
  double dt = std::fmod(gga.utc_s - run.start_utc_s, 86400.0);
  if (dt < -43200.0) dt += 86400.0;
  if (dt >= 43200.0) dt -= 86400.0;
  return dt;
}

// The settled epochs with a fix.
std::vector<const devsim::GpsEpoch*> Settled(const SkyRun& run) {
  std::vector<const devsim::GpsEpoch*> out;
  for (const devsim::GpsEpoch& e : run.epochs)
    if (e.gga.quality > 0 && e.gga.has_time && SinceStart(run, e.gga) >= kSettledS) out.push_back(&e);
  return out;
}

struct Dops {
  double pdop = 0, hdop = 0, vdop = 0;
};

// Unweighted dilutions of precision of position and clock from the satellites' azimuths and
// elevations: Q = (G^T G)^-1 with rows (-cos el sin az, -cos el cos az, -sin el, 1). With
// `vertical_aid` one more unit row (0, 0, 1, 0): the engine counts a vertical constraint (held
// height or vertical velocity) in its dilutions while it applies one.
bool ComputeDops(const bbsim::SkyScenario& sky, double rx_time, const std::vector<int>& prns, bool vertical_aid,
                 Dops* out) {
  if (prns.size() < 4) return false;
  double a[4][8] = {};
  for (int prn : prns) {
    bbsim::SimChanTruth s;
    if (!sky.Signal(prn, rx_time, &s)) return false;
    const double g[4] = {-std::cos(s.elevation) * std::sin(s.azimuth), -std::cos(s.elevation) * std::cos(s.azimuth),
                         -std::sin(s.elevation), 1.0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) a[i][j] += g[i] * g[j];
  }
  if (vertical_aid) a[2][2] += 1.0;
  for (int i = 0; i < 4; ++i) a[i][4 + i] = 1.0;
  // Gauss-Jordan with partial pivoting.
  for (int c = 0; c < 4; ++c) {
    int p = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-12) return false;
    for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[p][k]);
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double m = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= m * a[c][k];
    }
  }
  const double qe = a[0][4], qn = a[1][5], qu = a[2][6];
  out->hdop = std::sqrt(qe + qn);
  out->vdop = std::sqrt(qu);
  out->pdop = std::sqrt(qe + qn + qu);
  return true;
}

// Largest differences between the reported dilutions and the computed ones over the settled
// epochs, with the satellites GSA lists less `excluded`; each epoch is compared with the
// geometry alone or with the vertical constraint, whichever is nearer in VDOP.
struct DopCheck {
  int epochs = 0;
  int vertical_aid = 0;  // epochs nearer the constrained geometry
  double pdop = 0, hdop = 0, vdop = 0, gga_hdop = 0;
};

DopCheck CheckDops(const SkyRun& run, int excluded = 0) {
  DopCheck c;
  for (const devsim::GpsEpoch* e : Settled(run)) {
    if (!e->has_gsa || !e->gsa.has_dop || !e->gga.has_hdop) continue;
    std::vector<int> used;
    for (int prn : e->gsa.used)
      if (prn != excluded) used.push_back(prn);
    const double rx_time = run.sky.StartSow() + SinceStart(run, e->gga);
    Dops free, aided;
    if (!ComputeDops(run.sky, rx_time, used, false, &free) || !ComputeDops(run.sky, rx_time, used, true, &aided)) {
      continue;
    }
    const bool use_aided = std::fabs(e->gsa.vdop - aided.vdop) < std::fabs(e->gsa.vdop - free.vdop);
    const Dops& d = use_aided ? aided : free;
    ++c.epochs;
    c.vertical_aid += use_aided ? 1 : 0;
    c.pdop = std::max(c.pdop, std::fabs(e->gsa.pdop - d.pdop));
    c.hdop = std::max(c.hdop, std::fabs(e->gsa.hdop - d.hdop));
    c.vdop = std::max(c.vdop, std::fabs(e->gsa.vdop - d.vdop));
    c.gga_hdop = std::max(c.gga_hdop, std::fabs(e->gga.hdop - d.hdop));
  }
  return c;
}

// Horizontal and vertical 95th percentiles of devsim's per-fix errors from kSettledS on.
devsim::GpsFixStats SettledStats(const SkyRun& run) { return devsim::GpsFix_Stats(run.report, kSettledS); }

// Two hundredths: a hundredth of NMEA rounding on each side, and the engine's own position and
// orbit instead of the true ones (far below that).
constexpr double kDopTolerance = 0.02;

class GpsSolution : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "missing data file " << NavFile();
  }
};

TEST_F(GpsSolution, ReportedDopsMatchTheSatelliteGeometry) {
  SkyRun run;
  RunSky({}, &run);
  if (HasFatalFailure()) return;
  const DopCheck c = CheckDops(run);
  std::printf(
      "DOPs over %d epochs (%d with the vertical constraint), largest |reported - computed|: PDOP %.3f "
      "HDOP %.3f VDOP %.3f, GGA HDOP %.3f\n",
      c.epochs, c.vertical_aid, c.pdop, c.hdop, c.vdop, c.gga_hdop);
  ASSERT_GE(c.epochs, kSeconds - static_cast<int>(kSettledS) - 10);
  EXPECT_LE(c.pdop, kDopTolerance);
  EXPECT_LE(c.hdop, kDopTolerance);
  EXPECT_LE(c.vdop, kDopTolerance);
  EXPECT_LE(c.gga_hdop, kDopTolerance);
  // GGA's satellite count is GSA's list.
  for (const devsim::GpsEpoch* e : Settled(run)) {
    if (e->has_gsa) {
      EXPECT_EQ(e->gga.satellites, static_cast<int>(e->gsa.used.size()));
    }
  }
}

TEST_F(GpsSolution, StaticReceiverShowsNoSpeed) {
  SkyRun run;
  RunSky({}, &run);
  if (HasFatalFailure()) return;
  std::vector<double> rmc, vtg;
  for (const devsim::GpsEpoch* e : Settled(run)) {
    ASSERT_TRUE(e->has_rmc && e->rmc.valid && e->rmc.has_speed);
    rmc.push_back(e->rmc.speed_kn * devsim::kGpsKnotMps);
    ASSERT_TRUE(e->has_vtg && e->vtg.has_speed);
    vtg.push_back(e->vtg.speed_kn * devsim::kGpsKnotMps);
    EXPECT_NEAR(e->vtg.speed_kmh, e->vtg.speed_kn * 1.852, 0.002);
  }
  ASSERT_GE(rmc.size(), 150u);
  const double rmc95 = devsim::GpsFix_Percentile(rmc, 95), vtg95 = devsim::GpsFix_Percentile(vtg, 95);
  std::printf("static: speed 95%% RMC %.3f m/s, VTG %.3f m/s over %zu fixes\n", rmc95, vtg95, rmc.size());
  EXPECT_LT(rmc95, 0.2);
  EXPECT_LT(vtg95, 0.2);
  EXPECT_LT(SettledStats(run).h_p95, kHorizontal95);
}

// Straight-line trajectories: the errors devsim reports follow the truth along the line, and
// speed and course over ground are those of the velocity.
TEST_F(GpsSolution, MovingReceiverIsFollowed) {
  struct Case {
    const char* velocity;  // east, north, up m/s
    double speed_mps;      // horizontal
    double course_deg;
  };
  const Case cases[] = {
      {"20,0,0", 20.0, 90.0},
      {"0,-15,0", 15.0, 180.0},
      {"-21.2132,21.2132,0", 30.0, 315.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velocity);
    SkyRun run;
    RunSky({"--velocity", c.velocity}, &run);
    if (HasFatalFailure()) return;
    const devsim::GpsFixStats s = SettledStats(run);
    std::vector<double> speed_error, course_error;
    for (const devsim::GpsEpoch* e : Settled(run)) {
      ASSERT_TRUE(e->has_rmc && e->rmc.has_speed && e->rmc.has_course);
      speed_error.push_back(std::fabs(e->rmc.speed_kn * devsim::kGpsKnotMps - c.speed_mps));
      double dc = std::fmod(e->rmc.course_deg - c.course_deg + 540.0, 360.0) - 180.0;
      course_error.push_back(std::fabs(dc));
      ASSERT_TRUE(e->has_vtg && e->vtg.has_speed && e->vtg.has_course);
      EXPECT_NEAR(e->vtg.speed_kn, e->rmc.speed_kn, 0.002);
      EXPECT_NEAR(e->vtg.course_deg, e->rmc.course_deg, 0.01);
    }
    ASSERT_GE(speed_error.size(), 150u);
    const double speed95 = devsim::GpsFix_Percentile(speed_error, 95);
    const double course95 = devsim::GpsFix_Percentile(course_error, 95);
    std::printf(
        "moving %s: horizontal 95%% %.2f m, vertical 95%% %.2f m, |speed error| 95%% %.3f m/s, "
        "|course error| 95%% %.3f deg\n",
        c.velocity, s.h_p95, s.v_p95, speed95, course95);
    EXPECT_LT(s.h_p95, kHorizontal95);
    EXPECT_LT(s.v_p95, 3 * kHorizontal95);
    EXPECT_LT(speed95, 0.2);
    // The course of a straight line in ECEF turns slowly against the local north (~0.03 deg here).
    EXPECT_LT(course95, 0.5);
  }
}

// Through bends at up to a car's sideways pull, both ways: the fixes stay on the road (a
// filter that holds the velocity over each step runs metres behind and outside the curve).
TEST_F(GpsSolution, TurningReceiverIsFollowed) {
  struct Case {
    const char* velocity;  // east, north, up m/s at the start
    const char* turns;     // deg/s, straight s, turning s
  };
  const Case cases[] = {
      {"0,30,0", "5,0,10"},         // a steady right curve, 2.6 m/s^2
      {"0,30,0", "-12,20,15"},      // left bends at 6.3 m/s^2
      {"20,0,0", "-20,10,6"},       // tight left corners at 7 m/s^2
      {"-31.8,31.8,0", "8,10,11"},  // right bends at 45 m/s, 6.3 m/s^2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.velocity) + " " + c.turns);
    SkyRun run;
    RunSky({"--velocity", c.velocity, "--turns", c.turns}, &run);
    if (HasFatalFailure()) return;
    const devsim::GpsFixStats s = SettledStats(run);
    std::printf("turning %s %s: horizontal 95%% %.2f m over %zu fixes\n", c.velocity, c.turns, s.h_p95, s.fixes);
    EXPECT_GE(s.fixes, static_cast<size_t>(kSeconds - kSettledS - 10));
    EXPECT_LT(s.h_p95, kHorizontal95);
  }
}

// A 100 m range error on one satellite, from the start or from 120 s on: the fix stays within
// the fault-free bound and the dilutions are those of the geometry without the satellite: its
// range is out of the position solution. (GSA may still list it: its Doppler and carrier, which a
// constant range error leaves intact, still serve the velocity.)
TEST_F(GpsSolution, BiasedSatelliteIsScreenedOut) {
  constexpr int kPrn = 18;  // high in this sky: its error would move the fix by tens of metres
  for (const char* from : {"120", "0"}) {
    SCOPED_TRACE(std::string("bias from ") + from + " s");
    SkyRun run;
    RunSky({"--bias", std::to_string(kPrn) + ",100," + from}, &run);
    if (HasFatalFailure()) return;
    const devsim::GpsFixStats s = SettledStats(run);
    int listed = 0, epochs = 0;
    for (const devsim::GpsEpoch* e : Settled(run)) {
      if (!e->has_gsa) continue;
      ++epochs;
      if (std::find(e->gsa.used.begin(), e->gsa.used.end(), kPrn) != e->gsa.used.end()) ++listed;
    }
    const DopCheck without = CheckDops(run, kPrn);
    std::printf(
        "bias on PRN %d from %s s: horizontal 95%% %.2f m, vertical 95%% %.2f m; listed in %d of %d GSA; "
        "DOPs without it over %d epochs: PDOP %.3f HDOP %.3f VDOP %.3f\n",
        kPrn, from, s.h_p95, s.v_p95, listed, epochs, without.epochs, without.pdop, without.hdop, without.vdop);
    ASSERT_GE(epochs, 150);
    EXPECT_LT(s.h_p95, kHorizontal95);
    EXPECT_LT(s.v_p95, 3 * kHorizontal95);
    EXPECT_GE(without.epochs, epochs - 5);
    EXPECT_LE(without.pdop, kDopTolerance);
    EXPECT_LE(without.hdop, kDopTolerance);
    EXPECT_LE(without.vdop, kDopTolerance);
  }
}

// The moving receiver and the range fault belong to the simulated sky: recorded observations
// refuse them, and a bad value names the option.
TEST(GpsSolutionOptions, VelocityAndBiasNeedASimulatedSky) {
  const std::string obs = std::string(NAV_DATA_DIR) + "/gnss/07590920.05o";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--obs", obs, "--velocity", "1,0,0"}, "need a simulated sky"},
      {{"--obs", obs, "--bias", "5,100"}, "need a simulated sky"},
      {{"--bias", "40,100"}, "--bias"},
      {{"--velocity", "1,2"}, "--velocity"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"gps", "--seconds", "2", "--nmea", "/dev/null"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    devsim::CommandSet set;
    devsim::RegisterBuiltins(set);
    std::ostringstream out, err;
    EXPECT_NE(set.Main(args, out, err), 0) << c.args[1];
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

}  // namespace

}  // namespace gps_solution_test
