#include "tools/bbsim/scenario_leap.h"

#include <cmath>
#include <cstdint>

#include "engine/timegeo/gps_time.h"

namespace bbsim {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kAnnounced = 183 * kDay;  // a leap second is in the page this long before it
constexpr int kYearsBack = 50;              // how far back the last leap second is looked for

// GPS minus UTC on the UTC day that starts at utc_day (seconds since 1970): taken at its noon,
// far from any leap second.
int LeapOnDay(int64_t utc_day) {
  const double noon = static_cast<double>(utc_day - kGpsEpochUnix + kDay / 2);
  return Time_Get_Leap_Seconds(noon + Time_Get_Leap_Seconds(noon));
}

// UTC midnight (seconds since 1970) of 1 January or 1 July of a year; a leap second falls only
// just before one of them.
int64_t HalfYearStart(int year, bool july) {
  CivilTime c{};
  c.year = year;
  c.month = july ? 7 : 1;
  c.day = 1;
  return Time_Civil_To_Unix(&c);
}

// The page's week and day of the leap second just before a UTC midnight.
void Name(int64_t midnight, SimLeapFields* f) {
  // The day that ends with the leap second, counted in days from the GPS epoch.
  const int64_t day = (midnight - kDay - kGpsEpochUnix) / kDay;
  f->wn_lsf = static_cast<int>(day / 7);
  f->dn = static_cast<int>(day % 7) + 1;
}

}  // namespace

SimLeapFields Sim_Leap_Fields(double gps_s) {
  SimLeapFields f;
  f.dt_ls = Time_Get_Leap_Seconds(gps_s);
  f.dt_lsf = f.dt_ls;
  const int64_t utc = static_cast<int64_t>(std::floor(gps_s)) - f.dt_ls + kGpsEpochUnix;
  f.wn_lsf = static_cast<int>(std::floor(gps_s / kSecondsPerWeek));
  f.dn = 1;
  CivilTime now{};
  Time_Unix_To_Civil(utc, &now);
  // Half-year starts from the next one backwards: the first ahead within the announcement, else
  // the latest behind, where GPS minus UTC steps.
  for (int k = 0; k < 2 * kYearsBack; ++k) {
    const int year = now.year + 1 - k / 2;
    const bool july = k % 2 == 0;
    const int64_t midnight = HalfYearStart(year, july);
    if (midnight > utc + kAnnounced) continue;
    const int after = LeapOnDay(midnight);
    if (LeapOnDay(midnight - kDay) == after) continue;
    Name(midnight, &f);
    // Ahead until the first second counted with the new value (the inserted second is still
    // counted with the old one).
    if (static_cast<double>(midnight - kGpsEpochUnix + after) > gps_s) f.dt_lsf = after;
    return f;
  }
  return f;
}

void Sim_Page_Leap_Counts(const RinexNavHeader& header, double gps_s, NavEncIonoUtc* p) {
  if (header.has_leap) return;
  const SimLeapFields f = Sim_Leap_Fields(gps_s);
  p->dt_ls = f.dt_ls;
  p->dt_lsf = f.dt_lsf;
  p->wn_lsf = f.wn_lsf % 256;
  p->dn = f.dn;
}

}  // namespace bbsim
