#include "tools/devsim/nmea_contract.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ce/civil_date.h"
#include "tools/devsim/nmea_fields.h"

namespace devsim {
namespace {

// A step shorter than this share of the interval puts two sets in one interval (the stamps of
// epochs an interval apart differ by the clock's drift and steps of a millisecond). A step of two
// intervals (less the stamps' millisecond and the clock's drift) leaves one without its set;
// shorter ones are the engine's moves of its epochs onto the whole second, which lengthen an
// interval by up to one.
constexpr double kShortStep = 0.95;
constexpr double kStampSlackS = 0.005;
// Before the engine knows the time the sets carry no stamp: the count of sets read by each
// device time is held to the intervals passed since the first, give or take the sets of
// intervals without an epoch, which follow two seconds behind (and an interval's own time).
constexpr double kUntimedLagS = 3.0;

// The grid the stamps stand on once the time is known: whole intervals within the second, or whole
// seconds for an interval that does not divide one.
int64_t GridMs(double interval_s) {
  const int64_t ms = std::llround(interval_s * 1000.0);
  return ms <= 0 || ms >= 1000 || 1000 % ms != 0 ? 1000 : ms;
}

// "ddmmyy" -> days since 1970 (years 80-99 in the 1900s).
bool ParseDate(const std::string& f, long* days) {
  if (f.size() != 6) return false;
  int d = 0, m = 0, y = 0;
  if (!Nmea_Parse_Int(f.substr(0, 2), 1, 31, &d) || !Nmea_Parse_Int(f.substr(2, 2), 1, 12, &m) ||
      !Nmea_Parse_Int(f.substr(4, 2), 0, 99, &y)) {
    return false;
  }
  *days = civil::DaysFromCivil(y < 80 ? 2000 + y : 1900 + y, m, d);
  return true;
}

// The fields of a sentence that a reader takes for a fix: position, altitude, satellites used and
// dilutions (GGA 2-5 and 7-9, GSA 3-17, RMC 3-6). A set without a fix leaves them empty (GGA's used
// count is 0). An estimated set (quality 6) says what it is and keeps its position.
std::string FixFieldsHeld(const std::string& type, const std::vector<std::string>& f) {
  std::vector<size_t> at;
  if (type == "GGA") at = {2, 3, 4, 5, 8, 9};
  if (type == "GSA") at = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  if (type == "RMC") at = {3, 4, 5, 6};
  std::string held;
  const auto hold = [&held](size_t i) {
    if (!held.empty()) held += ',';
    held += std::to_string(i);
  };
  for (size_t i : at) {
    if (i < f.size() && !f[i].empty()) hold(i);
  }
  if (type == "GGA" && f.size() > 7 && f[7].find_first_not_of('0') != std::string::npos) hold(7);
  return held.empty() ? held : type + " field " + held;
}

struct Set {
  std::string gga_time;
  int quality = 0;
  std::string fix_fields;  // the fix's fields a set without a fix still holds
  int rmc_count = 0;
  std::string rmc_time, rmc_date;
  bool bad = false;  // a sentence of the set could not be read
};

std::string Name(const Set& s, size_t index) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "set %zu (%s%s%s)", index + 1, s.rmc_date.empty() ? "no date" : s.rmc_date.c_str(),
                s.gga_time.empty() ? "" : " ", s.gga_time.c_str());
  return buf;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", s);
  return buf;
}

}  // namespace

NmeaContractResult Nmea_Check_Contract(const std::string& port_text, const NmeaContractOptions& options) {
  NmeaContractResult r;
  std::vector<Set> sets;
  size_t pos = 0;
  while (pos < port_text.size()) {
    const size_t end = port_text.find('\n', pos);
    if (end == std::string::npos) break;  // the run ended inside this line
    std::string line = port_text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.compare(0, 5, "$PNVQ") == 0) continue;
    size_t star = 0;
    if (!Nmea_Checksum_Ok(line, &star)) {
      r.breaches.push_back("unreadable line \"" + line.substr(0, 80) + "\"");
      continue;
    }
    const std::vector<std::string> f = Nmea_Split_Fields(line.substr(1, star - 1));
    const std::string type = f[0].size() == 5 ? f[0].substr(2) : f[0];
    if (type == "GGA") {
      Set s;
      s.bad = f.size() < 15 || !Nmea_Parse_Int(f[6], 0, 8, &s.quality);
      if (!s.bad) s.gga_time = f[1];
      if (!s.bad && s.quality == 0) s.fix_fields = FixFieldsHeld(type, f);
      sets.push_back(s);
      continue;
    }
    if (sets.empty()) {
      r.breaches.push_back("\"" + line.substr(0, 80) + "\" before the first GGA");
      continue;
    }
    Set& set = sets.back();
    if (!set.bad && set.quality == 0 && set.fix_fields.empty()) set.fix_fields = FixFieldsHeld(type, f);
    if (type == "RMC") {
      Set& s = sets.back();
      ++s.rmc_count;
      if (f.size() < 12) {
        s.bad = true;
      } else {
        s.rmc_time = f[1];
        s.rmc_date = f[9];
      }
    }
  }

  // The run may end between a set's GGA and its RMC: a last set without its RMC is not judged
  // (its GGA was still read: it counts for the port's quiet times).
  bool last_set_cut = false;
  if (!sets.empty() && sets.back().rmc_count == 0 && !sets.back().bad) {
    sets.pop_back();
    last_set_cut = true;
  }

  r.sets = sets.size();
  bool timed_seen = false;
  double last_stamp = 0;
  size_t last_index = 0;
  for (size_t i = 0; i < sets.size(); ++i) {
    const Set& s = sets[i];
    const std::string name = Name(s, i);
    if (s.quality > 0) ++r.fix_sets;
    if (s.bad) {
      r.breaches.push_back(name + ": a sentence without its fields");
      continue;
    }
    if (!s.fix_fields.empty()) {
      r.breaches.push_back(name + ": no fix, but " + s.fix_fields + " holds one");
      continue;
    }
    if (s.rmc_count != 1) {
      r.breaches.push_back(name + ": " + std::to_string(s.rmc_count) + " RMC sentences");
      continue;
    }
    if (s.gga_time != s.rmc_time) {
      r.breaches.push_back(name + ": GGA time \"" + s.gga_time + "\", RMC time \"" + s.rmc_time + "\"");
      continue;
    }
    if (s.gga_time.empty() != s.rmc_date.empty()) {
      r.breaches.push_back(name + ": a time without a date or a date without a time");
      continue;
    }
    if (s.gga_time.empty()) {
      ++r.untimed_sets;
      if (timed_seen) r.breaches.push_back(name + ": the time went empty again");
      if (s.quality > 0) r.breaches.push_back(name + ": a fix without a time");
      continue;
    }
    double tod = 0;
    long days = 0;
    if (!Nmea_Parse_Utc(s.gga_time, &tod) || !ParseDate(s.rmc_date, &days)) {
      r.breaches.push_back(name + ": unreadable time or date");
      continue;
    }
    const int64_t grid_ms = GridMs(options.interval_s);
    if (std::llround(tod * 1000.0) % grid_ms != 0) {
      r.breaches.push_back(name + (grid_ms == 1000 ? ": a stamp off the whole second" : ": a stamp off the interval"));
    }
    // On GPS time: a leap second inserted into UTC (23:59:60) is a second of its own.
    const double stamp = Nmea_Stamp_On_Gps_Time(static_cast<double>(days) * 86400.0 + tod, tod);
    if (timed_seen) {
      const double step = stamp - last_stamp;
      const std::string after = " after " + Name(sets[last_index], last_index);
      if (step <= 0) {
        r.breaches.push_back(name + (step == 0 ? ": the same stamp" : ": a stamp earlier") + after);
      } else if (step < kShortStep * options.interval_s) {
        r.breaches.push_back(name + ": " + Seconds(step) + after + ", two sets in one interval");
      } else if (step >= 2 * options.interval_s - kStampSlackS) {
        r.breaches.push_back(name + ": " + Seconds(step) + after + ", intervals without a set");
      }
      if (step > r.longest_step_s) r.longest_step_s = step;
    }
    timed_seen = true;
    last_stamp = stamp;
    last_index = i;
  }

  const std::vector<double>& device = options.gga_device_s;
  if (!device.empty()) {
    const size_t ggas = sets.size() + (last_set_cut ? 1 : 0);
    if (device.size() != ggas) {
      r.breaches.push_back(std::to_string(device.size()) + " device times for " + std::to_string(ggas) +
                           " GGA sentences");
    } else {
      // The sets without a time, and the first with one: one an interval by the device's clock.
      const double slack = kUntimedLagS / options.interval_s + 1.0;
      for (size_t i = 0; i < sets.size(); ++i) {
        const double due = (device[i] - device.front()) / options.interval_s;
        const double have = static_cast<double>(i);
        if (have < due - slack) {
          r.breaches.push_back(Name(sets[i], i) + ": " + std::to_string(i + 1) + " sets in " +
                               Seconds(device[i] - device.front()) +
                               " before the time was known, intervals without a set");
        } else if (have > due + slack) {
          r.breaches.push_back(Name(sets[i], i) + ": " + std::to_string(i + 1) + " sets in " +
                               Seconds(device[i] - device.front()) +
                               " before the time was known, two sets in one interval");
        }
        if (!sets[i].gga_time.empty() || sets[i].bad) break;
      }
    }
    if (device.size() == ggas && options.max_quiet_s > 0) {
      for (size_t i = 1; i < device.size(); ++i) {
        if (device[i] - device[i - 1] > options.max_quiet_s) {
          const std::string name = i < sets.size() ? Name(sets[i], i) : "the last GGA";
          r.breaches.push_back(name + ": read " + Seconds(device[i] - device[i - 1]) + " after the set before it");
        }
      }
      if (options.start_s >= 0 && device.front() - options.start_s > options.max_quiet_s) {
        r.breaches.push_back("no set in the first " + Seconds(device.front() - options.start_s) + " of the run");
      }
      if (options.run_end_s > 0 && options.run_end_s - device.back() > options.max_quiet_s) {
        r.breaches.push_back("no set in the last " + Seconds(options.run_end_s - device.back()) + " of the run");
      }
    }
  }
  return r;
}

}  // namespace devsim
