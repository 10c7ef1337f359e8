// Starts of the engine at the turn of the GPS week: cold (a new device), warm (its store written
// six hours before) and hot (a quarter of an hour before), at each second of the last minute of a
// week and the first of the next, on a plain week and on the 1024-week rollover. What the port
// says is read as an application reads it: no date before the engine knows its week (every
// stamped set lies within the run's true UTC time), stamps only increase and never go empty
// again, and the run ends with a fix.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/timegeo/gps_time.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/nmea_contract.h"
#include "tools/devsim/nmea_fields.h"
#include "tools/devsim/tests/devsim_run.h"

namespace devsim::test {

enum class StartKind { kCold, kWarm, kHot };

struct WeekTurn {
  const char* sunday;  // GPS date of the week's first day, "YYYY-MM-DD"
  int leap_seconds;    // GPS - UTC on that date
};

// The plain turn from week 2311 to 2312 and the rollover from week 2047 to 2048.
inline const WeekTurn kWeekTurns[] = {{"2024-04-28", 18}, {"2019-04-07", 18}};

constexpr int kWeekTurnRunSeconds = 60;
// Store ages of the warm and the hot start.
constexpr int kWarmStoreAgeS = 6 * 3600;
constexpr int kHotStoreAgeS = 15 * 60;

inline const char* StartKindName(StartKind k) {
  return k == StartKind::kCold ? "cold" : k == StartKind::kWarm ? "warm" : "hot";
}

// GPS seconds since 1980-01-06 of a GPS date at midnight plus `offset_s`.
inline int64_t TurnGpsSeconds(const WeekTurn& turn, int offset_s) {
  CivilTime c{};
  std::sscanf(turn.sunday, "%d-%d-%d", &c.year, &c.month, &c.day);
  return Time_Civil_To_Unix(&c) - 315964800 + offset_s;
}

// "YYYY-MM-DD hh:mm:ss" of GPS seconds.
inline std::string GpsText(int64_t gps_s) {
  CivilTime c{};
  Time_Unix_To_Civil(gps_s + 315964800, &c);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

// A device whose store a short run wrote `age_s` before the turn, for warm and hot starts at
// the turn (copied for each start).
inline void PrepareStore(const WeekTurn& turn, int age_s, const std::filesystem::path& root) {
  std::filesystem::remove_all(root);
  RunDevsim({"gps", "--root", root.string(), "--start", GpsText(TurnGpsSeconds(turn, -age_s)), "--seconds", "90",
             "--nmea", "/dev/null"});
}

// Runs one start `offset_s` seconds from the turn (negative: before it) and returns what breaks
// the rules, one line each. `store` is the prepared device of a warm or hot start.
inline std::vector<std::string> WeekTurnStart(const WeekTurn& turn, StartKind kind, int offset_s,
                                              const std::filesystem::path& store) {
  Scratch scratch("week_turn");
  const std::filesystem::path root = scratch.File("dev");
  if (kind != StartKind::kCold) std::filesystem::copy(store, root, std::filesystem::copy_options::recursive);
  const int64_t start = TurnGpsSeconds(turn, offset_s);
  const std::string nmea = scratch.File("out.nmea"), report = scratch.File("fixes.csv");
  const DevsimOutput r = RunDevsim({"gps", "--root", root.string(), "--start", GpsText(start), "--seconds",
                                    std::to_string(kWeekTurnRunSeconds), "--nmea", nmea, "--report", report});
  const std::string name = std::string(StartKindName(kind)) + " start at " + GpsText(start) + ": ";
  std::vector<std::string> faults;
  if (r.code != 0) faults.push_back(name + "devsim ended with " + std::to_string(r.code) + ": " + r.err);
  const std::string text = ReadFileText(nmea);
  const std::vector<GgaFix> rows = GpsFix_Read_Csv(ReadFileText(report));
  NmeaContractOptions options;
  for (const GgaFix& f : rows) options.gga_device_s.push_back(f.device_s);
  for (const std::string& b : Nmea_Check_Contract(text, options).breaches) faults.push_back(name + b);
  // Each stamped set within the run's true time (UTC days since 1970 and seconds of the day).
  const double first_utc = static_cast<double>(start + 315964800 - turn.leap_seconds) - 1.0;
  const double last_utc = first_utc + kWeekTurnRunSeconds + 2.0;
  bool fix = false;
  std::string last_rmc;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (line.rfind("$GPGGA,", 0) == 0) {
      const std::vector<std::string> f = Nmea_Split_Fields(line.substr(1, line.find('*') - 1));
      fix = fix || (f.size() > 6 && (f[6] == "1" || f[6] == "2"));
    }
    if (line.rfind("$GPRMC,", 0) != 0) continue;
    last_rmc = line;
    const std::vector<std::string> f = Nmea_Split_Fields(line.substr(1, line.find('*') - 1));
    if (f.size() < 10 || f[9].empty()) continue;
    int d = 0, m = 0, y = 0;
    double tod = 0;
    if (f[9].size() != 6 || std::sscanf(f[9].c_str(), "%2d%2d%2d", &d, &m, &y) != 3 || !Nmea_Parse_Utc(f[1], &tod)) {
      faults.push_back(name + "unreadable stamp in " + line);
      continue;
    }
    CivilTime c{};
    c.year = 2000 + y;
    c.month = m;
    c.day = d;
    const double utc = static_cast<double>(Time_Civil_To_Unix(&c)) + tod;
    if (utc < first_utc || utc > last_utc) faults.push_back(name + "a stamp outside the run's time: " + line);
  }
  if (!fix) faults.push_back(name + "no fix in " + std::to_string(kWeekTurnRunSeconds) + " s");
  if (last_rmc.empty() || last_rmc.rfind("$GPRMC,,", 0) == 0) faults.push_back(name + "no time at the end");
  return faults;
}

}  // namespace devsim::test
