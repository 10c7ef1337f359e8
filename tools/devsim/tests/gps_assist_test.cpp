// "devsim gps --assist": a network assistance source writing the time, an approximate
// position, the ionosphere and UTC parameters and the ephemerides of a RINEX navigation file to
// the engine's port as "$PNVQ" assistance commands, end to end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sentences/host_aid_command.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_assist.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"

namespace gps_assist_test {

namespace {

namespace fs = std::filesystem;

std::string DataFile(const std::string& name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

using DevsimRun = devsim::test::DevsimOutput;
using devsim::test::RunDevsim;

double Ttff(const std::string& summary) {
  const size_t at = summary.find("TTFF ");
  return at == std::string::npos ? -1.0 : std::strtod(summary.c_str() + at + 5, nullptr);
}

// "horizontal RMS r m 95% p m" of a summary: p, or -1.
double Horizontal95(const std::string& summary) {
  const size_t h = summary.find("horizontal RMS ");
  const size_t at = h == std::string::npos ? h : summary.find("95% ", h);
  return at == std::string::npos ? -1.0 : std::strtod(summary.c_str() + at + 4, nullptr);
}

// The commands built from the 0759 file at its first epoch are what the port accepts: each
// fits one read of the port and makes a well-formed assistance payload.
TEST(GpsAssist, CommandsOfTheRecordedHour) {
  const std::string nav_path = DataFile("07590920.05n");
  if (!fs::exists(nav_path)) GTEST_SKIP() << "missing " << nav_path;
  RinexNavFile nav;
  std::string error;
  ASSERT_TRUE(devsim::GpsAssist_Load(nav_path, &nav, &error)) << error;
  const double station[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
  const double start = 1316 * 604800.0 + 518400.0;
  const devsim::GpsAssistSet set = devsim::GpsAssist_Build(nav, start, station);
  ASSERT_GE(set.sentences.size(), 4u + 7u);
  EXPECT_EQ(set.sentences[0].rfind("$PNVQ712,1316,518400.000,", 0), 0u) << set.sentences[0];
  EXPECT_EQ(set.sentences[1].rfind("$PNVQ713,35.1", 0), 0u) << set.sentences[1];
  // Header ION ALPHA 1.1180D-08 1.4900D-08 -5.9600D-08 -5.9600D-08 in 2^-30, 2^-27, 2^-24 s
  // units, ION BETA 8.8060D+04 1.6380D+04 -1.9660D+05 -1.3110D+05 in 2^11, 2^14, 2^16 s units.
  EXPECT_EQ(set.sentences[2].rfind("$PNVQ715,12,2,-1,-1,43,1,-3,-2*", 0), 0u) << set.sentences[2];
  // DELTA-UTC A0 -2.793967723850D-09 (x 2^30 = -3), A1 -5.329070518200D-15 (x 2^50 = -6),
  // T 61440 (15 x 4096), W 1061 (37 modulo 256), 13 leap seconds.
  EXPECT_EQ(set.sentences[3].rfind("$PNVQ716,-6,-3,15,37,13,37,1,13*", 0), 0u) << set.sentences[3];
  // The file's satellites above the station at 00:00 (the recorded hour sees seven to nine).
  EXPECT_GE(set.svs.size(), 7u);
  for (const std::string& s : set.sentences) {
    EXPECT_LE(s.size(), 256u) << s;
    HostCommand c;
    ASSERT_EQ(Host_Parse_Sentence(s.data(), s.size(), &c), 1) << s;
    uint8_t payload[kHostAidPayloadMax];
    EXPECT_GT(Host_Aid_Payload(c, Host_Count_Fields(s.data(), s.size()), payload, sizeof payload), 0) << s;
  }
}

// The recorded hour of GEONET 0759 with assistance from its own navigation file (a position
// about 1.5 km off the station's): the ionosphere is known from the start, so the fixes after the
// first minute meet the reference single-point solver's figures (MANIFEST "Reference result":
// horizontal 95% 0.811 m, vertical 95% 2.585 m, Klobuchar from the file's header).
TEST(GpsAssist, RecordedHourMeetsTheReferenceAfterTheFirstMinute) {
  const std::string obs = DataFile("07590920.05o");
  const std::string nav = DataFile("07590920.05n");
  if (!fs::exists(obs) || !fs::exists(nav)) GTEST_SKIP() << "missing " << obs;
  constexpr double kRefH95 = 0.811, kRefV95 = 2.585;
  const std::string report =
      (fs::temp_directory_path() / ("gps_assist_hour_" + std::to_string(::getpid()) + ".csv")).string();
  const DevsimRun run = RunDevsim({"gps", "--obs", obs, "--nav", nav, "--assist", nav, "--assist-position",
                                   "-3975219.5,3381372.6,3653012.98", "--seconds", "3600", "--report", report});
  const std::vector<devsim::GgaFix> fixes = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
  fs::remove(report);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("14 commands, 14 taken;"), std::string::npos) << run.err;
  const devsim::GpsFixStats all = devsim::GpsFix_Stats(fixes);
  ASSERT_TRUE(all.has_first_fix) << run.err;
  const devsim::GpsFixStats minute = devsim::GpsFix_Stats(fixes, all.ttff_s + 60.0);
  std::printf(
      "0759 hour with assistance: TTFF %.1f s; after the first minute horizontal 95%% %.2f m, vertical 95%% "
      "%.2f m (%zu fixes); reference solver %.3f m, %.3f m\n",
      all.ttff_s, minute.h_p95, minute.v_p95, minute.fixes, kRefH95, kRefV95);
  EXPECT_LT(all.ttff_s, 10.0);
  EXPECT_GE(minute.fixes, 3400u);
  EXPECT_LT(minute.h_p95, kRefH95);
  EXPECT_LT(minute.v_p95, kRefV95);
}

// Cold starts on the station sky over the phase of the navigation message, with and without
// assistance: without it the first fix waits for a broadcast ephemeris (24-41 s), with it the
// engine fixes a few seconds after the port opens - as accurately as on broadcast ephemerides
// (the aided ones once lost their group delay, a metre or more on each range).
// The start seconds over the frame: every fourth; the sanitizer builds take one of each phase in
// the six-second subframe.
std::vector<int> StartSeconds() {
  std::vector<int> seconds;
  for (int second = 0; second < 30; second += 4) seconds.push_back(second);
  return rowsample::Sample(seconds, [](int second) { return std::to_string(second % 6); });
}

TEST(GpsAssist, ColdStartFixesInSeconds) {
  const std::string nav = DataFile("brdc1820.10n");
  if (!fs::exists(nav)) GTEST_SKIP() << "missing " << nav;
  // 36.1 N 140.1 E 50 m, and an assistance position 2 km away.
  const std::string truth = "36.1,140.1,50";
  const std::string near = "-3957195.7,3310565.3,3736192.3";
  std::vector<double> assisted, unassisted;
  for (int second : StartSeconds()) {
    char start[32];
    std::snprintf(start, sizeof start, "2010-07-01 01:00:%02d", second);
    const std::vector<std::string> base = {"gps",     "--nav", nav,       "--truth-llh", truth,
                                           "--noise", "0.5",   "--start", start};
    std::vector<std::string> with = base;
    with.insert(with.end(), {"--seconds", "40", "--assist", nav, "--assist-position", near});
    const DevsimRun a = RunDevsim(with);
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.err.find(" refused"), std::string::npos) << a.err;
    assisted.push_back(Ttff(a.err));
    const double h95 = Horizontal95(a.err);
    EXPECT_GT(h95, 0.0) << a.err;
    EXPECT_LT(h95, 1.0) << a.err;
    std::vector<std::string> without = base;
    without.insert(without.end(), {"--seconds", "60"});
    const DevsimRun u = RunDevsim(without);
    unassisted.push_back(Ttff(u.err));
    std::printf("start at second %2d: assisted %.1f s, unassisted %.1f s\n", second, assisted.back(),
                unassisted.back());
  }
  const double worst = *std::max_element(assisted.begin(), assisted.end());
  const double best_unassisted = *std::min_element(unassisted.begin(), unassisted.end());
  std::printf("assisted cold start: mean %.1f s, worst %.1f s; unassisted: mean %.1f s, best %.1f s\n",
              std::accumulate(assisted.begin(), assisted.end(), 0.0) / assisted.size(), worst,
              std::accumulate(unassisted.begin(), unassisted.end(), 0.0) / unassisted.size(), best_unassisted);
  for (double t : assisted) EXPECT_GT(t, 0.0);
  EXPECT_LT(worst, 10.0);
  EXPECT_LT(worst, best_unassisted);
}

// A malformed assistance file (or position) is refused with a message before the device starts.
TEST(GpsAssist, MalformedInputIsRefused) {
  const std::string nav = DataFile("07590920.05n");
  if (!fs::exists(nav)) GTEST_SKIP() << "missing " << nav;
  const fs::path dir = fs::temp_directory_path() / ("gps_assist_bad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string good = devsim::test::ReadFileText(nav);
  const size_t header_end = good.find("END OF HEADER");
  ASSERT_NE(header_end, std::string::npos);
  const std::string header = good.substr(0, good.find('\n', header_end) + 1);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"no header", "garbage\n", "not a RINEX navigation file"},
      {"garbled number", replaced("5.153636478420D+03", "5.15363647X420D+03"), "1 malformed navigation record"},
      {"cut record", good.substr(0, good.find("4.174187779430D-06")), "1 malformed navigation record"},
      {"sqrt A beyond its field", replaced("5.153636478420D+03", "5.153636478420D+09"), "sqrt A out of range"},
      {"eccentricity beyond its field", replaced("5.957618006510D-03", "1.957618006510D+00"), "e out of range"},
      {"week not whole", replaced("1.316000000000D+03", "1.316500000000D+03"), "week out of range"},
      {"no ephemeris", header, "no GPS ephemeris"},
      // Header values beyond the fields of the ionosphere and UTC page.
      {"ION ALPHA beyond its field", replaced("1.1180D-08", "9.9999D+30"), "ION ALPHA out of range"},
      {"ION BETA beyond its field", replaced("-1.3110D+05", "-1.3110D+07"), "ION BETA out of range"},
      {"A0 beyond its field", replaced("-2.793967723850D-09", "-2.793967723850D+09"), "DELTA-UTC out of range"},
      {"T beyond its field", replaced("    61440     1061", "   999999     1061"), "DELTA-UTC out of range"},
      {"leap seconds beyond their field",
       replaced("    13                                                      LEAP",
                "999999                                                      LEAP"),
       "LEAP SECONDS out of range"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "bad.n").string();
    std::ofstream(path, std::ios::binary) << c.text;
    const DevsimRun r = RunDevsim({"gps", "--assist", path, "--seconds", "2"});
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
  fs::remove_all(dir);
  const struct PositionCase {
    std::vector<std::string> args;
    const char* message;
  } positions[] = {
      {{"--assist", nav, "--assist-position", "1,2,3"}, "not near the Earth's surface"},
      {{"--assist", nav, "--assist-position", "-3976219.5,3382372.5"}, "expected X,Y,Z"},
      {{"--assist-position", "-3976219.5,3382372.5,3652512.9"}, "--assist-position needs --assist"},
  };
  for (const PositionCase& c : positions) {
    std::vector<std::string> args = {"gps", "--seconds", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const DevsimRun r = RunDevsim(args);
    EXPECT_NE(r.code, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace

}  // namespace gps_assist_test
