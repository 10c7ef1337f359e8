// Dates and UTC times of the RMC sentences from 1999 to 2035, on both sides of the GPS week
// rollovers of 1999-08-22 and 2019-04-07: the broadcast carries the week modulo 1024 only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/timegeo/gps_time.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_subcommand.h"
#include "tools/devsim/nmea_contract.h"
#include "tools/devsim/nmea_fields.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/devsim/tests/week_turn_starts.h"
#include "tools/testsupport/row_sample.h"

namespace gps_week_rollover_test {

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 90;

struct Expect {
  const char* start;  // GPS time of the sky's start
  const char* date;   // RMC ddmmyy
  const char* time;   // RMC hhmmss of the last fix: start + 90 s - leap seconds of that date
};

std::string SourceNav() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

fs::path TempDir(const std::string& tag) {
  const fs::path d = fs::temp_directory_path() / ("gps_week_rollover_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// The last RMC sentence of a run with the given extra options.
std::string LastRmc(const fs::path& dir, const char* start, const std::vector<std::string>& extra) {
  const std::string nmea = (dir / "out.nmea").string();
  std::vector<std::string> args = {
      "gps", "--root", (dir / "dev").string(), "--start", start, "--seconds", std::to_string(kSeconds), "--nmea", nmea};
  args.insert(args.end(), extra.begin(), extra.end());
  const devsim::test::DevsimOutput r = devsim::test::RunDevsim(args);
  EXPECT_EQ(r.code, 0) << r.err;
  std::istringstream text(devsim::test::ReadFileText(nmea));
  std::string last;
  for (std::string line; std::getline(text, line);)
    if (line.rfind("$GPRMC,", 0) == 0) last = line;
  return last;
}

void CheckRmc(const std::string& rmc, const Expect& e) {
  ASSERT_FALSE(rmc.empty());
  const std::vector<std::string> f = devsim::Nmea_Split_Fields(rmc.substr(1, rmc.find('*') - 1));
  ASSERT_GE(f.size(), 10u) << rmc;
  EXPECT_EQ(f[2], "A") << rmc;
  EXPECT_EQ(f[9], e.date) << rmc;
  EXPECT_EQ(f[1].substr(0, 6), e.time) << rmc;
}

int64_t GpsSeconds(const char* text) {
  CivilTime c{};
  EXPECT_EQ(std::sscanf(text, "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second), 6);
  return Time_Civil_To_Unix(&c) - 315964800;
}

// The broadcast file moved by whole weeks, its week numbers written modulo 1024 and its
// leap seconds those of the new date.
void WriteShiftedNav(const fs::path& out_path, int shift_weeks, int leap) {
  std::ifstream in(SourceNav());
  std::ofstream out(out_path);
  std::string line;
  bool header = true;
  int record_line = 0;
  while (std::getline(in, line)) {
    if (header) {
      if (line.find("DELTA-UTC: A0,A1,T,W") != std::string::npos) {
        const int w = std::stoi(line.substr(50, 9));  // already modulo 1024 in this file
        char buf[16];
        std::snprintf(buf, sizeof buf, "%9d", (w + 1024 + shift_weeks % 1024) % 1024);
        line.replace(50, 9, buf);
      } else if (line.find("LEAP SECONDS") != std::string::npos) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%6d", leap);
        line.replace(0, 6, buf);
      }
      if (line.find("END OF HEADER") != std::string::npos) header = false;
      out << line << '\n';
      continue;
    }
    if (record_line == 0) {
      CivilTime c{};
      c.year = 2000 + std::stoi(line.substr(2, 3));
      c.month = std::stoi(line.substr(5, 3));
      c.day = std::stoi(line.substr(8, 3));
      Time_Unix_To_Civil(Time_Civil_To_Unix(&c) + int64_t{shift_weeks} * 604800, &c);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%3d%3d%3d", c.year % 100, c.month, c.day);
      line.replace(2, 9, buf);
    } else if (record_line == 5) {
      std::string field = line.substr(41, 19);
      field[15] = 'E';  // the file's exponent letter D
      const double week = std::stod(field);
      char buf[24];
      std::snprintf(buf, sizeof buf, "%19.12E", static_cast<double>((static_cast<int>(week) + shift_weeks) % 1024));
      line.replace(41, 19, buf);
    }
    record_line = (record_line + 1) % 8;
    out << line << '\n';
  }
}

TEST(GpsWeekRollover, BuiltInConstellation) {
  const Expect cases[] = {
      {"1999-08-21 10:00:00", "210899", "100117"},  // week 1023, 13 leap seconds
      {"1999-08-22 10:00:00", "220899", "100117"},  // week 1024
      {"2005-06-15 10:00:00", "150605", "100117"}, {"2016-06-15 10:00:00", "150616", "100113"},  // 17
      {"2019-04-06 10:00:00", "060419", "100112"},                                               // week 2047, 18
      {"2019-04-07 10:00:00", "070419", "100112"},                                               // week 2048
      {"2024-05-06 10:00:00", "060524", "100112"}, {"2026-12-12 10:00:00", "121226", "100112"},
      {"2035-06-01 10:00:00", "010635", "100112"},  // no leap second announced after 2016
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.start);
    const fs::path dir = TempDir("sky");
    CheckRmc(LastRmc(dir, e.start, {}), e);
    fs::remove_all(dir);
  }
}

// The built-in sky across the turn of the GPS week, on a plain week and on the week of the
// 1024-week rollover: from 22:55 GPS time on a Saturday to 00:05 on the Sunday, over the change of
// data set at 23:00 (the set of 22:00 gives way to the next week's set of 00:00) and the week's
// turn at 00:00. Every second after the first fix has a fix (the one exception: the epoch
// after the first fix, in which the engine moves its output to the whole second), each within 2 m
// of the truth, and the date turns. The three hours from 22:10 are the benchmark bench_gps_day.
TEST(GpsWeekRollover, BuiltInSkyFixesEverySecondAcrossTheWeeksTurn) {
  const struct {
    Expect e;
    const char* saturday;  // RMC ddmmyy before midnight
  } turns[] = {
      {{"2018-05-12 22:55:00", "130518", "000442"}, "120518"},  // week 1996 to 1997
      {{"2019-04-06 22:55:00", "070419", "000442"}, "060419"},  // week 2047 to 2048
  };
  constexpr int kRunSeconds = 4200;
  for (const auto& turn : turns) {
    const Expect& e = turn.e;
    SCOPED_TRACE(e.start);
    const fs::path dir = TempDir("turn");
    const std::string report = (dir / "fixes.csv").string();
    const std::string nmea = (dir / "out.nmea").string();
    const devsim::test::DevsimOutput r =
        devsim::test::RunDevsim({"gps", "--root", (dir / "dev").string(), "--start", e.start, "--seconds",
                                 std::to_string(kRunSeconds), "--report", report, "--nmea", nmea});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<devsim::GgaFix> rows = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
    ASSERT_GE(rows.size(), static_cast<size_t>(kRunSeconds)) << r.err;
    double first = -1;
    int missing = 0;
    for (const devsim::GgaFix& g : rows) {
      if (g.quality > 0 && first < 0) first = g.device_s;
      if (first < 0 || g.device_s < first + 2.0) continue;
      if (g.quality == 0) {
        if (++missing <= 3) ADD_FAILURE() << "no fix at device second " << g.device_s;
        continue;
      }
      ASSERT_TRUE(g.has_error);
      EXPECT_LT(std::hypot(g.north_m, g.east_m), 2.0) << "at device second " << g.device_s;
    }
    ASSERT_GT(first, 0) << r.err;
    EXPECT_LT(first, 60.0) << r.err;
    EXPECT_EQ(missing, 0) << r.err;
    // Every stamped RMC carries its own day: Saturday's before midnight, Sunday's after (the
    // navigation message sent before the turn for a set after it still says the old week).
    std::istringstream text(devsim::test::ReadFileText(nmea));
    std::string last;
    int wrongDates = 0;
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("$GPRMC,", 0) != 0) continue;
      last = line;
      const std::vector<std::string> f = devsim::Nmea_Split_Fields(line.substr(1, line.find('*') - 1));
      if (f.size() < 10 || f[1].size() < 6 || f[9].empty()) continue;
      const std::string want = f[1].compare(0, 2, "12") >= 0 ? turn.saturday : e.date;
      if (f[9] != want && ++wrongDates <= 3)
        ADD_FAILURE() << "RMC at " << f[1] << " dated " << f[9] << ", not " << want;
    }
    EXPECT_EQ(wrongDates, 0);
    CheckRmc(last, e);
    fs::remove_all(dir);
  }
}

// A drive across the leap second at the end of 2016 (17 s into week 1930), before the satellites'
// UTC page has come and after it (it names the leap second ahead): the sets read 23:59:59,
// 23:59:60 and 00:00:00 of the new day, one a second as the sentence contract holds them, and
// every fix lies where the receiver was at its stamp's GPS time.
TEST(GpsWeekRollover, DriveAcrossTheLeapSecond) {
  const struct {
    const char* start;  // GPS time
    int seconds;
  } runs[] = {{"2016-12-31 23:59:00", 150}, {"2016-12-31 23:46:00", 930}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.start);
    const fs::path dir = TempDir("leap");
    const std::string report = (dir / "fixes.csv").string(), nmea = (dir / "out.nmea").string();
    const devsim::test::DevsimOutput r = devsim::test::RunDevsim(
        {"gps", "--root", (dir / "dev").string(), "--start", run.start, "--seconds", std::to_string(run.seconds),
         "--truth-llh", "35.1,139.6,50", "--velocity", "0,30,0", "--report", report, "--nmea", nmea});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<devsim::GgaFix> rows = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
    devsim::NmeaContractOptions options;
    for (const devsim::GgaFix& g : rows) options.gga_device_s.push_back(g.device_s);
    const std::string text = devsim::test::ReadFileText(nmea);
    const devsim::NmeaContractResult contract = devsim::Nmea_Check_Contract(text, options);
    EXPECT_TRUE(contract.Ok()) << contract.breaches.front();
    const struct {
      const char* time;
      const char* date;
    } marks[] = {{"235959.000", "311216"}, {"235960.000", "311216"}, {"000000.000", "010117"}};
    for (const auto& m : marks) {
      const size_t at = text.find(std::string("$GPRMC,") + m.time + ",A,");
      ASSERT_NE(at, std::string::npos) << m.time;
      EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(std::string(",") + m.date + ","), std::string::npos)
          << m.time;
    }
    int fixes = 0;
    for (const devsim::GgaFix& g : rows) {
      if (g.quality != 1) continue;
      ++fixes;
      ASSERT_TRUE(g.has_error);
      EXPECT_LT(std::hypot(g.north_m, g.east_m), 5.0) << "at device second " << g.device_s;
    }
    EXPECT_GT(fixes, run.seconds - 60);
    fs::remove_all(dir);
  }
}

// Cold, warm and hot starts around the turn of the week, a plain one and the 1024-week rollover:
// no date before the engine knows its week, stamps only increasing. The hard places: a cold start
// between 23:59:30 and 23:59:40, where counting the unknown week on into week 1 would date the
// sets 13 January 1980 and then step back 17 s to the true date, and a hot start at the turn's
// second, where a time of week taken across the turn without its week would date the sets a
// week early. The starts here are those around that window, the turn's own second and ones after
// it; bench_gps_week_turn runs every second of the two minutes.
TEST(GpsWeekRollover, StartsAtTheTurnOfTheWeekShowNoDateBeforeTheWeekIsKnown) {
  const struct {
    devsim::test::StartKind kind;
    std::vector<int> offsets;
  } starts[] = {
      {devsim::test::StartKind::kCold, {-36, -30, -25, -20, -14, -1, 0, 30}},
      {devsim::test::StartKind::kWarm, {-30, -1, 0}},
      // A hot start 48 s or more after the turn took one epoch's time 10 min ahead, and the port
      // then stepped back to the true time.
      {devsim::test::StartKind::kHot, {-30, -1, 0, 50}},
  };
  struct Row {
    const devsim::test::WeekTurn* turn;
    devsim::test::StartKind kind;
    int offset;
  };
  std::vector<Row> rows;
  for (const devsim::test::WeekTurn& turn : devsim::test::kWeekTurns)
    for (const auto& s : starts)
      for (const int offset : s.offsets) rows.push_back({&turn, s.kind, offset});
  // The sanitizer builds: each turn, each kind of start and each second of the starts.
  rows = rowsample::Sample(rows, [](const Row& r) {
    return rowsample::Classes{r.turn->sunday, std::to_string(static_cast<int>(r.kind)), std::to_string(r.offset)};
  });
  const fs::path dir = TempDir("turn_starts");
  for (const devsim::test::WeekTurn& turn : devsim::test::kWeekTurns) {
    const fs::path warm = dir / "warm", hot = dir / "hot";
    devsim::test::PrepareStore(turn, devsim::test::kWarmStoreAgeS, warm);
    devsim::test::PrepareStore(turn, devsim::test::kHotStoreAgeS, hot);
    for (const Row& row : rows) {
      if (row.turn != &turn) continue;
      const fs::path& store = row.kind == devsim::test::StartKind::kWarm ? warm : hot;
      for (const std::string& f : devsim::test::WeekTurnStart(turn, row.kind, row.offset, store)) ADD_FAILURE() << f;
    }
  }
  fs::remove_all(dir);
}

TEST(GpsWeekRollover, BroadcastFileWithTenBitWeeks) {
  if (!fs::exists(SourceNav())) GTEST_SKIP() << "missing data file " << SourceNav();
  // The file's day (a Thursday) moved by whole weeks; the sky starts at 01:00 GPS time.
  const struct {
    Expect e;
    int leap;
  } cases[] = {
      {{"1999-08-19 01:00:00", "190899", "010117"}, 13},  // week 1023
      {{"1999-08-26 01:00:00", "260899", "010117"}, 13},  // week 1024
      {{"2010-07-01 01:00:00", "010710", "010115"}, 15},  // the file's own week 1590
      {{"2019-04-04 01:00:00", "040419", "010112"}, 18},  // week 2047
      {{"2019-04-11 01:00:00", "110419", "010112"}, 18},  // week 2048
      {{"2026-12-10 01:00:00", "101226", "010112"}, 18}, {{"2035-06-07 01:00:00", "070635", "010112"}, 18},
  };
  const int64_t own = GpsSeconds("2010-07-01 01:00:00");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e.start);
    const int64_t shift = GpsSeconds(c.e.start) - own;
    ASSERT_EQ(shift % 604800, 0);
    const fs::path dir = TempDir("nav");
    const fs::path nav = dir / "shifted.10n";
    WriteShiftedNav(nav, static_cast<int>(shift / 604800), c.leap);
    CheckRmc(LastRmc(dir, c.e.start, {"--nav", nav.string()}), c.e);
    fs::remove_all(dir);
  }
}

}  // namespace

}  // namespace gps_week_rollover_test
