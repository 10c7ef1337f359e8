/*
 * Walks the sentence stream once and records each broken timing rule in words. Each timed GGA is
 * compared with the timed one before it, while RMC times are followed on their own. Only the
 * stamps inside the sentences count, not when they were read, and checksums are not looked at.
 */
#include "tools/devsim/gps_nmea_contract.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace devsim {
namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  const size_t star = line.find('*');
  std::string body = line.substr(0, star);
  std::string field;
  std::istringstream in(body);
  while (std::getline(in, field, ',')) out.push_back(field);
  // getline yields nothing after a final comma, so the empty last field is added by hand.
  if (!body.empty() && body.back() == ',') out.emplace_back();
  return out;
}

// Seconds of the day of "hhmmss.sss"; -1 when empty or malformed.
double SecondsOfDay(const std::string& f) {
  if (f.size() < 6) return -1;
  for (size_t i = 0; i < 6; ++i)
    if (f[i] < '0' || f[i] > '9') return -1;
  // "123519.500" gives 43200 + 2100 + 19.5 = 45319.5; Stamp turns that back into the same text.
  return std::atoi(f.substr(0, 2).c_str()) * 3600.0 + std::atoi(f.substr(2, 2).c_str()) * 60.0 +
         std::atof(f.substr(4).c_str());
}

std::string Stamp(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%02d%02d%06.3f", static_cast<int>(s / 3600), static_cast<int>(s / 60) % 60,
                s - 60.0 * static_cast<int>(s / 60));
  return b;
}

struct Set {
  double t;
  bool fix;
};

}  // namespace

NmeaContractReport Nmea_Check_Contract(const std::string& text, double interval_s) {
  NmeaContractReport r;
  std::vector<Set> sets;
  double last_rmc = -1;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 7 || line[0] != '$') continue;
    const std::string type = line.substr(3, 3);
    const std::vector<std::string> f = Fields(line);
    if (type == "GGA" && f.size() > 6) {
      ++r.gga;
      const bool fix = f[6] != "0" && !f[6].empty();
      if (fix) ++r.gga_fix;
      const double t = SecondsOfDay(f[1]);
      if (t < 0) {
        // Untimed sets are allowed until the first timed one. They count in `gga` but take no part
        // in the step checks.
        if (!sets.empty()) r.faults.push_back("GGA without a time after " + Stamp(sets.back().t));
        continue;
      }
      if (!sets.empty()) {
        double step = t - sets.back().t;
        // From 86399 to 0 the step is -86399, which becomes 1; a smaller step back stays negative
        // and is a fault.
        if (step < -43200) step += 86400;  // midnight
        if (step <= 0) {
          r.faults.push_back((step == 0 ? "GGA time repeated at " : "GGA time runs backwards at ") + Stamp(t));
        } else {
          if (step > r.largest_gap_s) r.largest_gap_s = step;
          // At 1 s intervals a step of 2 s is a missing set, while one of up to 1.5 s passes.
          if (step > 1.5 * interval_s)
            r.faults.push_back("no set for " + std::to_string(step) + " s before " + Stamp(t));
          // A no-fix set within an interval of a fix: fabricated.
          if (step < 0.9 * interval_s && fix != sets.back().fix)
            r.faults.push_back("no-fix and fix sets " + std::to_string(step) + " s apart at " + Stamp(t));
        }
      }
      // Kept even after a faulty step, so one jump back is reported once and not again for each
      // set that follows.
      sets.push_back({t, fix});
    } else if (type == "RMC" && f.size() > 9) {
      const double t = SecondsOfDay(f[1]);
      // A drop of half a day or more is taken for midnight, not for time running backwards.
      if (t >= 0 && last_rmc >= 0 && t <= last_rmc && t - last_rmc > -43200)
        r.faults.push_back("RMC time not increasing at " + Stamp(t));
      if (t >= 0) last_rmc = t;
      // The date is ddmmyy, so the last two digits are the year.
      if (f[9].size() == 6 && f[9].substr(4) == "80") r.faults.push_back("RMC date " + f[9] + " at " + f[1]);
    }
  }
  return r;
}

}  // namespace devsim
