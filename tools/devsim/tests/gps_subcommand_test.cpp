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
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "engine/sentences/host_sentence.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"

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

// The minutes of a GGA's or RMC's latitude and longitude ("ddmm.mmmm", "dddmm.mmmm"); none for
// other sentences or empty fields.
std::vector<double> PositionMinutes(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) f.push_back(field);
  size_t lat = 0;
  if (line.rfind("$GPGGA,", 0) == 0) lat = 2;
  if (line.rfind("$GPRMC,", 0) == 0) lat = 3;
  std::vector<double> minutes;
  if (lat == 0 || f.size() < lat + 3) return minutes;
  if (f[lat].size() > 2) minutes.push_back(std::stod(f[lat].substr(2)));
  if (f[lat + 2].size() > 3) minutes.push_back(std::stod(f[lat + 2].substr(3)));
  return minutes;
}

TEST(GpsSubcommand, NoFixSentenceSetEverySecond) {
  const GpsRun r = RunGps({"--seconds", "30"});
  ASSERT_EQ(r.code, 0) << r.summary;
  const auto lines = Lines(r.nmea);
  for (const auto& l : lines) EXPECT_TRUE(ChecksumOk(l)) << l;
  // Every position, the no-fix set the port gives on opening included, has minutes below 60.
  for (const auto& l : lines) {
    for (double m : PositionMinutes(l)) EXPECT_LT(m, 60.0) << l;
  }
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

// A reply's kind: none, an acknowledgement's verdict (3 done, 2 refused), or the reply's sentence.
std::string ReplyKind(const std::string& reply) {
  if (reply.empty()) return "none";
  if (reply.rfind("$PNVQ001,", 0) == 0) return "verdict " + reply.substr(reply.size() - 2, 1);
  return reply.substr(0, 8);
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
  // The sanitizer builds: every command number and every kind of reply (the parser itself meets
  // every form under them in host_sentence_fuzz).
  const std::vector<Case> rows =
      rowsample::Sample(std::vector<Case>(std::begin(cases), std::end(cases)), [](const Case& c) {
        return rowsample::Classes{c.cmd.substr(0, c.cmd.find(',')), ReplyKind(c.reply)};
      });
  for (const auto& c : rows) {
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

// An application may write several commands at once, or one command in parts: every sentence is
// taken once, in the order written, whatever the reads of the port cut.
TEST(GpsSubcommand, CommandsInOneWriteOrSplitAcrossWrites) {
  const std::string c000 = Host_Frame_Sentence("PNVQ000");
  const std::string c250 = Host_Frame_Sentence("PNVQ250");
  const std::string c605 = Host_Frame_Sentence("PNVQ605");
  const std::string c999 = Host_Frame_Sentence("PNVQ999");
  const std::string version = "$PNVQ705,";
  const std::string ack0 = "$PNVQ001,0,3*";
  const std::string ack250 = "$PNVQ001,250,3*";
  struct Case {
    std::vector<std::string> cmds;     // --cmd values
    std::vector<std::string> replies;  // every "$PNVQ" line, in order, by prefix
    const char* status = "engine status 1";
  } cases[] = {
      // Three options at the same second reach the port before the command thread reads.
      {{"7:$PNVQ605", "7:$PNVQ000", "7:$PNVQ250"}, {version, ack0, ack250}},
      {{"9.0:$PNVQ605", "9.1:$PNVQ250"}, {version, ack250}},
      // Two sentences and the head of a third in one write, the third's tail a second later.
      {{"7:" + c000 + c250 + c605.substr(0, 7), "8:" + c605.substr(7)}, {ack0, ack250, version}},
      // Cut inside the checksum, and a sentence without its line end followed by the next.
      {{"7:" + c250.substr(0, c250.size() - 3), "8:" + c250.substr(c250.size() - 3) + c000.substr(0, 11), "9:" + c605},
       {ack250, ack0, version}},
      // A command without a reply in the same write is taken too: the engine stops.
      {{"7:" + c000 + c999}, {ack0}, "engine status 3"},
      // An unfinished sentence is dropped by the next one's '$'; garbage without a line end is bounded.
      {{"7:$PNVQ60" + std::string(1000, 'x'), "8:" + c000}, {ack0}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--seconds", "12"};
    for (const auto& cmd : c.cmds) args.insert(args.end(), {"--cmd", cmd});
    const GpsRun r = RunGps(args);
    std::vector<std::string> replies;
    for (const auto& l : Lines(r.nmea)) {
      if (l.rfind("$PNVQ", 0) == 0) replies.push_back(l);
    }
    SCOPED_TRACE(c.cmds.front());
    EXPECT_EQ(replies.size(), c.replies.size()) << r.nmea;
    for (size_t i = 0; i < std::min(replies.size(), c.replies.size()); ++i)
      EXPECT_EQ(replies[i].rfind(c.replies[i], 0), 0u) << replies[i];
    EXPECT_NE(r.summary.find(c.status), std::string::npos) << r.summary;
  }
}

std::string FaultFile(const std::string& text) {
  const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("gps_faults_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
  std::ofstream(p) << text;
  return p.string();
}

// --rules holds a run to the search's rules: a clean run keeps them; a run without a fix in its
// first two minutes breaks one, named after the summary, and exits 1; a silence in the --faults
// script excuses the minutes without a fix it causes (judged without its span, the two-minute
// silence leaves a gap of over a minute between fixes).
TEST(GpsSubcommand, RulesJudgeTheRunWithItsFaults) {
  const struct {
    const char* name;
    int seconds;
    const char* faults;  // empty: none
    int code;
    const char* broken;  // the rule named, empty: none
  } cases[] = {
      {"a clean run", 200, "", 0, ""},
      {"30 % of the baseband's bytes lost from power-on", 150, "lose tx t=0 300\n", 1, "first fix"},
      {"a silence of two minutes after the first fix", 240, "mute tx t=60000 120000\n", 0, ""},
  };
  for (const auto& c : cases) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("gps_rules_cli_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> args = {"gps",
                                     "--seconds",
                                     std::to_string(c.seconds),
                                     "--nmea",
                                     (dir / "out.nmea").string(),
                                     "--report",
                                     (dir / "fixes.csv").string(),
                                     "--rules"};
    if (c.faults[0] != '\0') {
      std::ofstream(dir / "faults.txt") << c.faults;
      args.insert(args.end(), {"--faults", (dir / "faults.txt").string()});
    }
    const devsim::test::DevsimOutput o = devsim::test::RunDevsim(args);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(o.code, c.code) << c.name << "\n" << o.err;
    if (c.broken[0] == '\0') {
      EXPECT_EQ(o.err.find("rule broken"), std::string::npos) << c.name << "\n" << o.err;
    } else {
      EXPECT_NE(o.err.find(std::string("rule broken at 120.0 s, ") + c.broken), std::string::npos) << c.name << "\n"
                                                                                                   << o.err;
    }
  }
}

TEST(GpsSubcommand, LinkLossRebootsTheEngine) {
  struct Case {
    std::string script;
    std::string status;  // engine status at the end
    bool recovers;
  } cases[] = {
      {"mute tx t=12000 9000\n", "engine status 1", true},  // a gap: re-booted, output again
      // The baseband never answers again: the engine keeps trying, and its port goes on with
      // a no-fix set every second.
      {"mute tx t=12000 1000000\n", "engine status 1", false},
      {"lose tx t=0 10\n", "engine status 1", true},  // a boot over a lossy link, retried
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
      EXPECT_GE(gga, 85) << c.script;
      int fixes = 0;
      for (const std::string& l : lines) {
        if (l.rfind("$GPGGA,", 0) != 0) continue;
        size_t at = 0;
        for (int comma = 0; comma < 6 && at != std::string::npos; ++comma) at = l.find(',', at + 1);
        fixes += at != std::string::npos && l[at + 1] != '0' ? 1 : 0;
      }
      EXPECT_EQ(fixes, 0) << c.script;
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
      // The rules are judged from the run's files: without --report there is nothing to judge.
      {{"--rules"}, "--rules judges the run from its files: it needs --nmea FILE and --report FILE"},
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
// checks and whole epochs go missing (each still gets a GGA, without a fix), but the engine
// keeps fixing, and its fixes stay good.
TEST(GpsSubcommand, KeepsFixingWhenOneByteInAHundredIsLost) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const std::string faults = FaultFile("lose tx t=60000 10\n");
  const auto rows = RunReport({"--seconds", "240", "--noise", "0.5", "--faults", faults});
  std::filesystem::remove(faults);
  int sets = 0;
  ASSERT_GE(FixesBetween(rows, 45, 60, &sets), 12) << "fixing before the fault";
  for (double from = 60; from < 240; from += 20) {
    const int fixes = FixesBetween(rows, from, from + 20, &sets);
    EXPECT_GE(sets, 19) << "a GGA every second from " << from << " s";
    EXPECT_GE(fixes, 6) << "fixes from " << from << " s";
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

// With --nav the device gets an orbit model of the data's date: a quarter of an hour at the station
// archives the broadcast ephemerides and predicts from them, and a start at 23:30, when no stored
// broadcast ephemeris is usable but nearly the same satellites are up, fixes on the predictions well
// before the same start on a copy of the root without the extension's stores (the README's pair).
TEST(GpsSubcommand, TheOrbitExtensionPredictsAndAWarmStartTakesItsEphemerides) {
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const auto root = std::filesystem::temp_directory_path() / ("gps_subcommand_orb_" + std::to_string(::getpid()));
  const auto none = std::filesystem::path(root.string() + "_none");
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(none);
  const std::string truth = "-3976219.5082,3382372.5671,3652512.9849";
  GpsRun r = RunGps({"--nav", NavFile(), "--truth", truth, "--start", "2010-07-01 00:00:00", "--seconds", "900",
                     "--root", root.string()});
  ASSERT_EQ(r.code, 0) << r.summary;
  EXPECT_NE(r.summary.find("orbit extension: model issued 2010-06-27"), std::string::npos) << r.summary;
  EXPECT_GE(NumberAfter(r.summary, "predictions stored for "), 8) << r.summary;
  std::filesystem::copy(root, none, std::filesystem::copy_options::recursive);
  for (const char* store : {"ARC.BIN", "ORB.BIN"}) std::filesystem::remove(none / "fs" / store);
  const auto first_fix = [](const std::string& summary) {
    const size_t at = summary.find("(first fix ");
    return at == std::string::npos ? -1.0 : std::strtod(summary.c_str() + at + 11, nullptr);
  };
  r = RunGps({"--nav", NavFile(), "--truth", truth, "--start", "2010-07-01 23:30:00", "--seconds", "40", "--root",
              root.string()});
  ASSERT_EQ(r.code, 0) << r.summary;
  EXPECT_GE(NumberAfter(r.summary, "predicted ephemerides taken by the engine: "), 6) << r.summary;
  const double with = std::strtod(r.summary.c_str() + r.summary.find("TTFF ") + 5, nullptr);
  const double with_error = first_fix(r.summary);
  r = RunGps({"--nav", NavFile(), "--truth", truth, "--start", "2010-07-01 23:30:00", "--seconds", "40", "--root",
              none.string()});
  ASSERT_EQ(r.code, 0) << r.summary;
  EXPECT_EQ(NumberAfter(r.summary, "predicted ephemerides taken by the engine: "), 0) << r.summary;
  const double without = std::strtod(r.summary.c_str() + r.summary.find("TTFF ") + 5, nullptr);
  std::printf("start at 23:30: TTFF %.1f s with the predictions (first fix %.1f m off), %.1f s without (%.1f m)\n",
              with, with_error, without, first_fix(r.summary));
  EXPECT_GT(with, 0.0);
  EXPECT_LT(with, 15.0);
  EXPECT_LT(with + 5.0, without);
  EXPECT_GT(with_error, 0.0);
  EXPECT_LT(with_error, 50.0);
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(none);
}

// A root made by "devsim boot" holds the image's model and stores made under it; "--nav" puts an
// older model of the data's date there, which the module refuses against those stores: devsim
// starts the stores anew. Where the module stays off, the summary says why.
TEST(GpsSubcommand, TheOrbitExtensionRunsOnABootedRootOrSaysWhyNot) {
  namespace fs = std::filesystem;
  const std::string obs = std::string(NAV_DATA_DIR) + "/gnss/07590920.05o";
  const std::string nav05 = std::string(NAV_DATA_DIR) + "/gnss/07590920.05n";
  if (!fs::exists(NavFile()) || !fs::exists(obs)) GTEST_SKIP() << "needs " << NavFile() << " and " << obs;
  const fs::path dir = fs::temp_directory_path() / ("gps_subcommand_boot_orb_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const devsim::test::DevsimOutput boot =
      devsim::test::RunDevsim({"boot", "--root", (dir / "booted").string(), "--seconds", "20"});
  ASSERT_EQ(boot.code, 0) << boot.err;
  ASSERT_TRUE(fs::exists(dir / "booted/fs/ORB.BIN"));
  // A model of 2005 (the 0759 data's date), older than the 2010 one "--nav" would put there.
  const GpsRun old_model = RunGps({"--obs", obs, "--nav", nav05, "--seconds", "1", "--root", (dir / "r05").string()});
  ASSERT_TRUE(fs::exists(dir / "r05/fs/ORBT000A")) << old_model.summary;
  const struct Case {
    const char* name;
    void (*damage)(const fs::path& fs_root, const fs::path& dir);
    const char* says;
    bool predicts;
  } cases[] = {
      {"booted root", [](const fs::path&, const fs::path&) {},
       "model issued 2010-06-27 (the root's stores, made under a newer model, started anew); predictions stored for ",
       true},
      {"the root's own model older than its stores",
       [](const fs::path& root, const fs::path& d) {
         fs::copy_file(d / "r05/fs/ORBT000A", root / "ORBT000A", fs::copy_options::overwrite_existing);
       },
       "the root's own model; off: the model ORBT000A (2005 week 12) is older than the one its stores were made "
       "under (",
       false},
      {"stores that cannot be opened",
       [](const fs::path& root, const fs::path&) {
         fs::remove(root / "ARC.BIN");
         fs::create_directory(root / "ARC.BIN");
       },
       "model issued 2010-06-27; off: the module cannot open its stores", false},
  };
  for (const Case& c : cases) {
    const fs::path root = dir / "case";
    fs::remove_all(root);
    fs::copy(dir / "booted", root, fs::copy_options::recursive);
    c.damage(root / "fs", dir);
    const GpsRun r =
        RunGps({"--nav", NavFile(), "--start", "2010-07-01 00:00:00", "--seconds", "300", "--root", root.string()});
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.summary;
    EXPECT_NE(r.summary.find("orbit extension: " + std::string(c.says)), std::string::npos)
        << c.name << ": " << r.summary;
    if (c.predicts) {
      EXPECT_GE(NumberAfter(r.summary, "predictions stored for "), 6) << c.name << ": " << r.summary;
    }
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace gps_subcommand_test
