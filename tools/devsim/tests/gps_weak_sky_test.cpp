// Starts where the built-in sky shows only four satellites, nearly on one cone about the receiver:
// their own solve cannot tell the height from the clock, yet a receiver holding its height takes a
// fix from them. The test finds such minutes in the sky itself (by the simulator's geometry, not
// the engine's), on the days around the 1999 leap second and the week rollovers, at several sites
// and heights, and holds every rule of the search there: a first fix within two minutes of
// power-on, no fix far off or far beyond its claim, the sentence contract.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bbsim/scenario_config.h"
#include "tools/bbsim/scenario_sky.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_rules.h"
#include "tools/devsim/gps_world.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_weak_sky_test {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
// A sky whose position DOP from four satellites is over this is "too weak": a clean sky's runs
// under 3, and the solve of a start refuses a clock known no better than tens of metres.
constexpr double kWeakPdop = 15.0;
constexpr int kRunSeconds = 130;

// PDOP of the satellites above the mask at GPS time t (s after `start`), and their number;
// PDOP is infinite for a singular geometry.
double SkyPdop(const bbsim::SkyScenario& sky, double t, double mask_deg, int* count) {
  std::array<std::array<double, 5>, 4> a{};  // normal matrix and one column of the unit matrix
  double n[4][4] = {};
  *count = 0;
  for (int prn = 1; prn <= 32; ++prn) {
    bbsim::SimChanTruth s;
    if (!sky.Signal(prn, sky.StartSow() + t, &s) || s.elevation < mask_deg * kDeg) continue;
    ++*count;
    const double h[4] = {std::cos(s.elevation) * std::sin(s.azimuth), std::cos(s.elevation) * std::cos(s.azimuth),
                         std::sin(s.elevation), 1.0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) n[i][j] += h[i] * h[j];
  }
  // The diagonal of the inverse, one column at a time (Gauss-Jordan with partial pivoting).
  double pdop2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) a[i][j] = n[i][j];
      a[i][4] = i == k ? 1.0 : 0.0;
    }
    for (int c = 0; c < 4; ++c) {
      int p = c;
      for (int r = c + 1; r < 4; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
      if (!(std::fabs(a[p][c]) > 1e-12)) return INFINITY;
      std::swap(a[c], a[p]);
      for (int r = 0; r < 4; ++r) {
        if (r == c) continue;
        const double f = a[r][c] / a[c][c];
        for (int j = c; j < 5; ++j) a[r][j] -= f * a[c][j];
      }
    }
    pdop2 += a[k][4] / a[k][k];
  }
  return std::sqrt(pdop2);
}

// The sky of a run as the simulator sets it up from the run's command line.
bool SkyOf(const devsim::GpsScenario& s, bbsim::ScenarioConfig* cfg, bbsim::SkyScenario* sky) {
  const std::vector<std::string> args = devsim::GpsScenario_Args(s, 0, {});
  std::string error;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string name = args[i].substr(2);
    if (bbsim::IsScenarioOption(name) && !bbsim::ParseScenarioOption(name, args[i + 1], cfg, &error)) return false;
  }
  return sky->Init(*cfg, &error);
}

// The world at the first minute of the GPS day `day_s` at which the site's sky has exactly four
// satellites whose PDOP is over kWeakPdop and stays so for the run; no runs when the day has none.
devsim::GpsScenario FirstWeakStart(int64_t day_s, double lat_deg, double lon_deg, double height_m) {
  const auto world = [&](int64_t start_s) {
    return devsim::GpsWorld(lat_deg, lon_deg, height_m, start_s).Run(kRunSeconds).Scenario();
  };
  for (int hour = 0; hour < 24; ++hour) {
    bbsim::ScenarioConfig cfg;
    bbsim::SkyScenario sky;
    if (!SkyOf(world(day_s + hour * 3600), &cfg, &sky)) return {};
    for (int minute = 0; minute < 60; ++minute) {
      bool weak = true;
      for (int t = minute * 60; weak && t <= minute * 60 + kRunSeconds; t += 30) {
        int count = 0;
        weak = SkyPdop(sky, t, cfg.mask_deg, &count) > kWeakPdop && count == 4;
      }
      if (weak) return world(day_s + hour * 3600 + minute * 60);
    }
  }
  return {};
}

TEST(GpsWeakSky, FourSatellitesOnOneConeGiveAFirstFixWithinTwoMinutes) {
  const struct {
    int year, month, day;  // GPS date
    double lat_deg, lon_deg, height_m;
  } rows[] = {
      {1998, 12, 31, 40.07135, -42.67788, 0},    // the day before the 1999 leap second
      {1999, 1, 1, 40.07135, -42.67788, 0},      // its first day
      {1999, 1, 1, 42, -40, 1500},               //
      {1999, 8, 22, 40.07135, -42.67788, 3000},  // the 1999 rollover's day
      {2019, 4, 7, 40, -45, -400},               // the 2019 rollover's day
      {2037, 10, 6, 42, -40, 6000},              //
  };
  for (const auto& row : rows) {
    const devsim::GpsScenario s = FirstWeakStart(devsim::GpsScenario_Gps_Seconds(row.year, row.month, row.day),
                                                 row.lat_deg, row.lon_deg, row.height_m);
    ASSERT_FALSE(s.runs.empty()) << "the built-in sky shows no such four on " << row.year << "-" << row.month << "-"
                                 << row.day;
    SCOPED_TRACE(devsim::GpsScenario_Describe(s));
    devsim::test::Scratch dir("weak_sky");
    devsim::GpsRunFiles files;
    files.nmea = dir.File("port.nmea");
    files.report = dir.File("fixes.csv");
    std::vector<std::string> args = {"gps"};
    const std::vector<std::string> own = devsim::GpsScenario_Args(s, 0, files);
    args.insert(args.end(), own.begin(), own.end());
    const devsim::test::DevsimOutput r = devsim::test::RunDevsim(args);
    ASSERT_EQ(r.code, 0) << r.err;
    devsim::GpsRunFacts facts;
    facts.seconds = kRunSeconds;
    const std::vector<devsim::GpsRuleBreach> breaches =
        devsim::GpsRules_Check(devsim::test::ReadFileText(files.nmea),
                               devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(files.report)), facts);
    for (const devsim::GpsRuleBreach& b : breaches)
      ADD_FAILURE() << b.rule << " at " << b.device_s << " s: " << b.what << "\n  replay: devsim gps "
                    << devsim::GpsScenario_Shell(devsim::GpsScenario_Args(s, 0, {}));
  }
}

}  // namespace
}  // namespace gps_weak_sky_test
