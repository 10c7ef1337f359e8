// "devsim gps" end to end in virtual time: Positor boots the simulated baseband, writes its
// sentences into the applications' port and answers commands written there.
#include "tools/devsim/gps_subcommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_subcommand_test {

namespace {

struct GpsRun {
  int code = -1;
  std::string nmea;
  std::string summary;
};

GpsRun RunGps(std::vector<std::string> extra) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("gps_subcommand_test_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  const std::string nmea = (dir / "out.nmea").string();
  std::vector<std::string> args = {"gps", "--nmea", nmea};
  args.insert(args.end(), extra.begin(), extra.end());
  const devsim::test::DevsimOutput o = devsim::test::RunDevsim(args);
  GpsRun r;
  r.code = o.code;
  r.nmea = devsim::test::ReadFileText(nmea);
  r.summary = o.err;
  std::filesystem::remove_all(dir);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool ChecksumOk(const std::string& line) {
  const size_t star = line.rfind('*');
  if (line.empty() || line[0] != '$' || star == std::string::npos || star + 3 != line.size()) return false;
  unsigned x = 0;
  for (size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(line[i]);
  return std::strtoul(line.c_str() + star + 1, nullptr, 16) == x;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(GpsSubcommand, NoFixSentenceSetEverySecond) {
  const GpsRun r = RunGps({"--seconds", "30"});
  ASSERT_EQ(r.code, 0) << r.summary;
  const auto lines = Lines(r.nmea);
  for (const auto& l : lines) EXPECT_TRUE(ChecksumOk(l)) << l;
  // After the boot, one GGA/GSA/(GSV...)/RMC/VTG set per second, in that order, without a fix.
  const int gga = Count(lines, "$GPGGA,");
  EXPECT_GE(gga, 20);
  EXPECT_LE(gga, 31);
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    if (lines[i].rfind("$GPGGA,", 0) != 0) continue;
    EXPECT_EQ(lines[i + 1].rfind("$GPGSA,A,1,", 0), 0u) << lines[i + 1];
    size_t k = i + 2;
    while (k < lines.size() && lines[k].rfind("$GPGSV,", 0) == 0) ++k;
    if (k + 1 >= lines.size()) break;  // the run ended inside the set
    EXPECT_EQ(lines[k].rfind("$GPRMC,", 0), 0u) << lines[k];
    EXPECT_NE(lines[k].find(",V,"), std::string::npos);
    EXPECT_EQ(lines[k + 1].rfind("$GPVTG,", 0), 0u) << lines[k + 1];
    EXPECT_NE(lines[i].find(",0,0,,"), std::string::npos) << "quality 0, no satellites, no HDOP: " << lines[i];
  }
  EXPECT_NE(r.summary.find("engine status 1"), std::string::npos) << r.summary;
}

// The boot moves the baseband link to kor.cfg's rate before the download; every write of a
// download block lasts its time on the line, so the acknowledgement is awaited after it.
TEST(GpsSubcommand, BootsTheBasebandAtTheConfiguredRate) {
  for (const char* baud : {"38400", "57600"}) {
    SCOPED_TRACE(baud);
    const std::filesystem::path kor = std::filesystem::temp_directory_path() /
                                      ("gps_subcommand_kor_" + std::to_string(::getpid()) + "_" + baud + ".cfg");
    {
      std::ofstream out(kor);
      out << "baudrate " << baud << "\n";
    }
    // At 38400 bit/s a boot (30 kB of program) takes about 8 s, and opening the port restarts it.
    const GpsRun r = RunGps({"--kor", kor.string(), "--seconds", "40"});
    std::filesystem::remove(kor);
    ASSERT_EQ(r.code, 0) << r.summary;
    EXPECT_NE(r.summary.find("engine status 1"), std::string::npos) << r.summary;
    EXPECT_GE(Count(Lines(r.nmea), "$GPGGA,"), 1) << r.summary;
  }
}

TEST(GpsSubcommand, VersionQueryAndStop) {
  const GpsRun r = RunGps({"--seconds", "20", "--cmd", "5:$PNVQ605", "--cmd", "10:$PNVQ999"});
  const auto lines = Lines(r.nmea);
  EXPECT_EQ(Count(lines, "$PNVQ705,Q-core_2.1,0823,KOR_VER_09062600QLM 01*"), 1);
  // The engine stopped at second 10: status 3 and no sentence sets after it.
  EXPECT_NE(r.summary.find("engine status 3"), std::string::npos) << r.summary;
  EXPECT_LE(Count(lines, "$GPGGA,"), 10);
}

TEST(GpsSubcommand, CommandEdgeCases) {
  struct Case {
    std::string cmd;    // written at second 5
    std::string reply;  // expected reply prefix, empty: none
  } cases[] = {
      {"$PNVQ000", "$PNVQ001,0,3*"},
      {"$PNVQ301,3", "$PNVQ001,301,3*"},
      {"$PNVQ301,4", "$PNVQ001,301,2*"},
      {"$PNVQ318,119", "$PNVQ001,318,2*"},
      {"$PNVQ318,138", "$PNVQ001,318,3*"},
      {"$PNVQ313,1", "$PNVQ001,313,3*"},
      {"$PNVQ313,2", "$PNVQ001,313,2*"},
      {"$PNVQ811", "$PNVQ001,811,3*"},
      {"$PNVQ291,2", ""},
      {"$PNVQ30,1", ""},                  // two-digit command number
      {"$PNVQ301,1*3a", ""},              // lower-case checksum letter
      {"$PNVQ299,1", ""},                 // known to the parser, not to the handler
      {"$PNVQ710,1", "$PNVQ001,710,2*"},  // an ephemeris without its 24 words
      // The baseband answers item i with i ^ 0x5A00; an item is a whole number in 0-65535.
      {"$PNVQ601,4660", "$PNVQ701,1234,4834*"},
      {"$PNVQ601,65535", "$PNVQ701,FFFF,A5FF*"},
      {"$PNVQ601,12345678901234567890", "$PNVQ001,601,2*"},
      {"$PNVQ601,65536", "$PNVQ001,601,2*"},
      {"$PNVQ601,-1", "$PNVQ001,601,2*"},
      {"$PNVQ601,1.5", "$PNVQ001,601,2*"},
  };
  for (const auto& c : cases) {
    const GpsRun r = RunGps({"--seconds", "8", "--cmd", "5:" + c.cmd});
    const auto lines = Lines(r.nmea);
    int replies = 0;
    for (const auto& l : lines) replies += l.rfind("$PNVQ", 0) == 0 ? 1 : 0;
    if (c.reply.empty()) {
      EXPECT_EQ(replies, 0) << c.cmd;
    } else {
      EXPECT_EQ(Count(lines, c.reply), 1) << c.cmd;
      EXPECT_EQ(replies, 1) << c.cmd;
    }
  }
}

std::string FaultFile(const std::string& text) {
  const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("gps_faults_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
  std::ofstream(p) << text;
  return p.string();
}

TEST(GpsSubcommand, LinkLossRebootsOrEndsTheEngine) {
  struct Case {
    std::string script;
    std::string status;  // engine status at the end
    bool recovers;
  } cases[] = {
      {"mute tx t=12000 9000\n", "engine status 1", true},      // a gap: re-booted, output again
      {"mute tx t=12000 1000000\n", "engine status 2", false},  // the baseband never answers again
      {"lose tx t=0 10\n", "engine status 2", false},           // a boot over a lossy link fails for good
  };
  for (const auto& c : cases) {
    const std::string faults = FaultFile(c.script);
    const GpsRun r = RunGps({"--seconds", "90", "--faults", faults});
    std::filesystem::remove(faults);
    EXPECT_NE(r.summary.find(c.status), std::string::npos) << c.script << r.summary;
    const auto lines = Lines(r.nmea);
    // About 85 sets in 90 s without the fault; the silence and the re-boot cost some.
    const int gga = Count(lines, "$GPGGA,");
    if (c.recovers) {
      EXPECT_GE(gga, 50) << c.script;
    } else {
      EXPECT_LE(gga, 12) << c.script;
    }
  }
}

TEST(GpsSubcommand, CommandOptionFraming) {
  double t = 0;
  std::string s;
  ASSERT_TRUE(devsim::ParseGpsCommand("5:$PNVQ605", &t, &s));
  EXPECT_EQ(t, 5);
  EXPECT_EQ(s, "$PNVQ605*2A\r\n");
  ASSERT_TRUE(devsim::ParseGpsCommand("2.5:$PNVQ000*30\r\n", &t, &s));
  EXPECT_EQ(s, "$PNVQ000*30\r\n");
  for (const char* bad : {"", "5", ":$PNVQ605", "x:$PNVQ605", "-1:$PNVQ605", "5:"}) {
    EXPECT_FALSE(devsim::ParseGpsCommand(bad, &t, &s)) << bad;
  }
}

}  // namespace

namespace {

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }
// Station 0759 (stations.txt), geodetic.
constexpr char kStationLlh[] = "35.160875039,139.613837253,70.1535";

TEST(GpsSubcommand, SkyOptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--truth", "1,2"}, "--truth: wants X,Y,Z in metres"},
      {{"--truth-llh", "91,0,0"}, "--truth-llh: wants LAT,LON,H"},
      {{"--start", "2010-13-01 00:00:00"}, "--start: wants"},
      {{"--noise", "-1"}, "--noise: wants metres"},
      {{"--seed", "x"}, "--seed: wants a whole number"},
      {{"--nav", "/no/such/file.10n"}, "devsim gps: "},
      {{"--obs", "/no/such/file.10o"}, "devsim gps: "},
      // --nmea (always given here) and an outside program on the port cannot both read it.
      {{"--pty", "/tmp/gps_subcommand_test_link"}, "--pty gives the engine's port to the outside program alone"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--seconds", "1"});
    const GpsRun r = RunGps(args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_NE(r.summary.find(c.message), std::string::npos) << r.summary;
    EXPECT_TRUE(r.nmea.empty()) << c.args[0];
  }
}

TEST(GpsSubcommand, SkyFromANavigationFile) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const GpsRun r = RunGps({"--nav", NavFile(), "--truth-llh", kStationLlh, "--seconds", "120"});
  ASSERT_EQ(r.code, 0) << r.summary;
  const auto lines = Lines(r.nmea);
  for (const auto& l : lines) EXPECT_TRUE(ChecksumOk(l)) << l;
  EXPECT_GE(Count(lines, "$GPGGA,"), 100);
}

// The per-epoch report of a run on the station sky.
std::vector<devsim::GgaFix> RunReport(std::vector<std::string> extra) {
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / ("gps_subcommand_report_" + std::to_string(::getpid()) + ".csv");
  extra.insert(extra.end(), {"--nav", NavFile(), "--truth-llh", kStationLlh, "--report", report.string()});
  const GpsRun r = RunGps(extra);
  EXPECT_EQ(r.code, 0) << r.summary;
  std::ifstream in(report);
  std::ostringstream text;
  text << in.rdbuf();
  std::filesystem::remove(report);
  return devsim::GpsFix_Read_Csv(text.str());
}

int FixesBetween(const std::vector<devsim::GgaFix>& rows, double from, double to, int* sets) {
  int fixes = 0;
  *sets = 0;
  for (const devsim::GgaFix& r : rows) {
    if (r.device_s < from || r.device_s >= to) continue;
    ++*sets;
    if (r.quality != 0) ++fixes;
  }
  return fixes;
}

// "$PNVQ291,1" puts the baseband to sleep (no epochs, no sentences); "$PNVQ291,0" wakes it with
// a hot restart and the fixes come back within seconds. A wake while it runs (a client opening
// the port sends one) leaves it running: no gap in the fixes.
TEST(GpsSubcommand, SleepAndWakeByCommand) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  int sets = 0;
  {
    const auto rows = RunReport({"--seconds", "120", "--cmd", "60:$PNVQ291,1", "--cmd", "80:$PNVQ291,0"});
    EXPECT_GE(FixesBetween(rows, 50, 60, &sets), 8);
    EXPECT_EQ(FixesBetween(rows, 63, 80, &sets), 0);
    EXPECT_LE(sets, 1) << "no epochs while asleep";
    EXPECT_GE(FixesBetween(rows, 90, 120, &sets), 29) << "fixing again after the wake";
  }
  {
    const auto rows = RunReport({"--seconds", "90", "--cmd", "60:$PNVQ291,0"});
    EXPECT_GE(FixesBetween(rows, 55, 75, &sets), 19) << "a wake while running changes nothing";
  }
}

// One byte in a hundred from the baseband lost from the first minute on: frames fail their
// checks and whole epochs go missing, but the engine keeps fixing, and its fixes stay good.
TEST(GpsSubcommand, KeepsFixingWhenOneByteInAHundredIsLost) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const std::string faults = FaultFile("lose tx t=60000 10\n");
  const auto rows = RunReport({"--seconds", "240", "--noise", "0.5", "--faults", faults});
  std::filesystem::remove(faults);
  int sets = 0;
  ASSERT_GE(FixesBetween(rows, 45, 60, &sets), 12) << "fixing before the fault";
  for (double from = 60; from < 240; from += 20) {
    const int fixes = FixesBetween(rows, from, from + 20, &sets);
    EXPECT_GE(sets, 10) << "epochs from " << from << " s";
    EXPECT_GE(fixes, sets * 2 / 3) << "fixes from " << from << " s";
  }
  std::vector<double> errors;
  for (const devsim::GgaFix& r : rows)
    if (r.device_s >= 60 && r.quality != 0 && r.has_error) errors.push_back(std::hypot(r.north_m, r.east_m));
  ASSERT_FALSE(errors.empty());
  std::sort(errors.begin(), errors.end());
  const double p95 = errors[errors.size() * 95 / 100];
  std::printf("1%% of the bytes lost: %zu fixes, horizontal 95%% %.2f m\n", errors.size(), p95);
  EXPECT_LT(p95, 5.0);
}

// A link loss of 9 s while fixing: the engine re-boots the baseband, restarts hot and fixes again
// within seconds of the link's return.
TEST(GpsSubcommand, FixesAgainSoonAfterALinkLoss) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const std::string faults = FaultFile("mute tx t=60000 9000\n");
  const auto rows = RunReport({"--seconds", "120", "--noise", "0.5", "--faults", faults});
  std::filesystem::remove(faults);
  int sets = 0;
  EXPECT_GE(FixesBetween(rows, 45, 60, &sets), 12);
  EXPECT_EQ(FixesBetween(rows, 62, 69, &sets), 0) << "nothing while the link is silent";
  double first_again = -1;
  for (const devsim::GgaFix& r : rows)
    if (r.device_s >= 69 && r.quality != 0 && first_again < 0) first_again = r.device_s;
  ASSERT_GT(first_again, 0) << "no fix after the link came back";
  std::printf("link back at 69 s: fixing again at %.1f s\n", first_again);
  EXPECT_LT(first_again, 85.0);
  EXPECT_GE(FixesBetween(rows, 90, 120, &sets), 29);
}

// The satellites the sky shows the station (elevation above 5 degrees at 2010-07-01 01:00 GPS
// and tracked within the first minute) appear in GSV with their signal levels.
TEST(GpsSubcommand, SkySatellitesInViewWithLevels) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const GpsRun r = RunGps({"--nav", NavFile(), "--truth-llh", kStationLlh, "--seconds", "120"});
  ASSERT_EQ(r.code, 0) << r.summary;
  const auto lines = Lines(r.nmea);
  std::string last;
  for (const auto& l : lines)
    if (l.rfind("$GPGSV,", 0) == 0) last = l;
  ASSERT_FALSE(last.empty()) << "no GSV in " << lines.size() << " lines";
  // "$GPGSV,n,k,count,sv,elev,azim,level,...": at least 6 in view, and the first with a level.
  std::vector<std::string> f;
  std::stringstream ss(last.substr(0, last.find('*')));
  for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
  ASSERT_GE(f.size(), 8u) << last;
  EXPECT_GE(std::atoi(f[3].c_str()), 6) << last;
  EXPECT_GE(std::atoi(f[7].c_str()), 30) << last;
}

// Without a navigation file the built-in sky issues a new data set every two hours; a run across
// a change (here ten minutes in: the set of 00:00 gives way to that of 02:00 at 01:00) fixes in
// every minute after its first fix. The day-long run is the benchmark bench_gps_day.
TEST(GpsSubcommand, BuiltInSkyFixesAcrossAChangeOfDataSets) {
  const GpsRun r = RunGps({"--start", "2018-05-10 00:50:00", "--seconds", "1200"});
  ASSERT_EQ(r.code, 0) << r.summary;
  std::vector<int> per_minute(20, 0);
  int first = -1;
  for (const auto& l : Lines(r.nmea)) {
    devsim::GgaFix g;
    if (!devsim::GpsFix_Parse_Gga(l, 0, &g) || !g.has_time || g.quality == 0) continue;
    const int minute = static_cast<int>(std::fmod(g.utc_s - (50 * 60 - 18) + 86400.0, 86400.0) / 60.0);
    if (minute < 0 || minute >= 20) continue;
    ++per_minute[minute];
    if (first < 0) first = minute;
  }
  ASSERT_GE(first, 0) << r.summary;
  EXPECT_LT(first, 5);
  for (int m = first + 1; m < 19; ++m) EXPECT_GE(per_minute[m], 55) << "minute " << m << ": " << r.summary;
}

// Virtual time runs one guest thread at a time in a fixed order, so a scenario is a function of
// its options: two runs (noise, a lossy link, commands and the first fixes included) write the
// same bytes.
TEST(GpsSubcommand, SameScenarioSameBytes) {
  const std::string faults = FaultFile("lose tx t=45000 10\n");
  const std::vector<std::string> options = {"--seconds", "70",   "--noise", "2",          "--seed", "11",
                                            "--faults",  faults, "--cmd",   "10:PNVQ605", "--cmd",  "50:PNVQ605"};
  const GpsRun first = RunGps(options);
  const GpsRun second = RunGps(options);
  std::filesystem::remove(faults);
  ASSERT_EQ(first.code, 0) << first.summary;
  ASSERT_EQ(second.code, 0) << second.summary;
  EXPECT_GT(Count(Lines(first.nmea), "$GPGGA,"), 50);
  std::smatch fixes;
  ASSERT_TRUE(std::regex_search(first.summary, fixes, std::regex("(\\d+) with a fix"))) << first.summary;
  EXPECT_GT(std::stoi(fixes[1]), 20) << first.summary;
  ASSERT_EQ(first.nmea.size(), second.nmea.size());
  EXPECT_TRUE(first.nmea == second.nmea)
      << "the runs part at byte "
      << std::mismatch(first.nmea.begin(), first.nmea.end(), second.nmea.begin()).first - first.nmea.begin();
}

int NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// With --nav the device gets an orbit model of the data's date: a morning's run archives the
// broadcast ephemerides and predicts from them, and a warm start seven hours later, when no
// stored broadcast ephemeris is usable, starts on the predictions.
TEST(GpsSubcommand, TheOrbitExtensionPredictsAndAWarmStartTakesItsEphemerides) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const auto root = std::filesystem::temp_directory_path() / ("gps_subcommand_orb_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  GpsRun r =
      RunGps({"--nav", NavFile(), "--start", "2010-07-01 00:00:00", "--seconds", "7200", "--root", root.string()});
  ASSERT_EQ(r.code, 0) << r.summary;
  EXPECT_NE(r.summary.find("orbit extension: model issued 2010-06-27"), std::string::npos) << r.summary;
  EXPECT_GE(NumberAfter(r.summary, "predictions stored for "), 8) << r.summary;
  r = RunGps({"--nav", NavFile(), "--start", "2010-07-01 07:00:00", "--seconds", "60", "--root", root.string()});
  ASSERT_EQ(r.code, 0) << r.summary;
  EXPECT_GE(NumberAfter(r.summary, "predicted ephemerides taken by the engine: "), 3) << r.summary;
  EXPECT_GT(NumberAfter(r.summary, "TTFF "), 0) << r.summary;
  std::filesystem::remove_all(root);
}

}  // namespace

}  // namespace gps_subcommand_test
