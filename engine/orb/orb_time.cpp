/*
 * Converts between GPS week and second counts, Modified Julian Dates and calendar dates, prints
 * epochs and computes sidereal angles. A double MJD is the common form: module time and calendar
 * dates are turned into one, and weeks, dates, text and angles are derived from it. Printing adds
 * its rounding first and then runs the calendar conversion and the sexagesimal split, so a carry
 * reaches the date. Both sidereal formulas end in the same reduction to one turn. Nothing is kept
 * between calls.
 */
#include "engine/orb/orb_time.h"

#include <cmath>
#include <cstdio>

#include "ce/civil_date.h"
#include "engine/orb/orb_constants.h"

namespace {

// The Modified Julian Date of 1970-01-01: MJD 0 is 1858-11-17.
constexpr int64_t kMjdOf1970 = -civil::DaysFromCivil(1858, 11, 17);
// Bias that keeps a value just below a unit boundary from showing as 59.999...
constexpr double kSplitBias = 1e-6;
// 0.1 s in days, added before an epoch is printed.
constexpr double kPrintRoundingDays = 1.1574074074074074e-6;

double ReduceTurn(double angle) {
  // fmod keeps the sign of its input, so a negative angle needs one more turn: -1 becomes 2*pi -
  // 1.
  double a = std::fmod(angle, orb::kTwoPi);
  if (a < 0.0) {
    a += orb::kTwoPi;
  }
  return a;
}

}  // namespace

double Orb_Gps_To_Mjd(int week, int seconds) {
  return orb::kMjdModuleWeek0 + 7.0 * week + seconds / orb::kSecondsPerDay;
}

double Orb_Seconds_To_Mjd(int32_t t) {
  // For a negative t the quotient and the remainder both truncate towards zero, so they still add
  // up to t.
  return orb::kMjdModuleWeek0 + 7.0 * (t / orb::kSecondsPerWeek) + (t % orb::kSecondsPerWeek) / orb::kSecondsPerDay;
}

void Orb_Mjd_To_Gps(double mjd, int* week, int* seconds) {
  // This week number has a different origin from that of MjdToGpsTime; the two must not be mixed.
  const double days = mjd - orb::kMjdModuleWeek0;
  *week = static_cast<int>(std::trunc(days / 7.0));
  const double sow = std::fmod(days * orb::kSecondsPerDay, static_cast<double>(orb::kSecondsPerWeek));
  *seconds = static_cast<int>(std::floor(sow + 0.5));
}

int32_t MjdToGpsTime(double mjd, int32_t* seconds, int32_t* week) {
  const double days = mjd - orb::kMjdGpsWeek0;
  int32_t w = static_cast<int32_t>(std::trunc(days / 7.0));
  int32_t s = static_cast<int32_t>(std::trunc((days - 7.0 * w) * orb::kSecondsPerDay + 0.5));
  // Rounding can complete the week: 604799.6 s becomes 604800, which is second 0 of the next week.
  if (s == orb::kSecondsPerWeek) {
    s = 0;
    ++w;
  }
  *week = w;
  *seconds = s;
  return s;
}

void MjdToCalendar(double mjd, int32_t* year, int32_t* month, double* day) {
  // floor keeps the day fraction non-negative before MJD 0 too: -0.25 is day -1 plus 0.75.
  const double whole = std::floor(mjd);
  const civil::Date date = civil::CivilFromDays(static_cast<int64_t>(whole) - kMjdOf1970);
  *year = static_cast<int32_t>(date.year);
  *month = static_cast<int32_t>(date.month);
  *day = static_cast<double>(date.day) + (mjd - whole);
}

double CalendarToMjd(int32_t year, int32_t month, double day) {
  // Counting starts a day before the first of the month because days are numbered from 1:
  // 2000-01-01.5 gives 51543 + 1.5 = 51544.5.
  return static_cast<double>(civil::DaysFromCivil(year, month, 1) - 1 + kMjdOf1970) + day;
}

int SplitDayFraction(int kind, double value, char* sign, int32_t* first, int32_t* second, double* third) {
  double x = 0.0;
  double major = 3600.0;
  double minor = 60.0;
  // Kinds 0-2 scale radians to the smallest unit. Grads divide by 100 twice, so pi/2 gives 1000000
  // units, split into 100, 0, 0.
  switch (kind) {
    case 0:
      x = std::fabs(value) * 13750.987083139727;
      break;
    case 1:
      x = std::fabs(value) * 206264.8062470959;
      break;
    case 2:
      x = std::fabs(value) * 636619.77236758;
      major = 10000.0;
      minor = 100.0;
      break;
    default:
      x = std::fmod(value, 1.0) * orb::kSecondsPerDay;
      break;
  }
  // With the bias 59.9999995 s splits as 1 minute; taking the bias off again leaves -0.0000005 s,
  // which is set to 0.
  x += kSplitBias;
  const double whole = std::trunc(x / major);
  double rest = x - whole * major;
  const double mid = std::trunc(rest / minor);
  double last = rest - minor * mid - kSplitBias;
  const bool last_negative = last < 0.0;
  if (last_negative) {
    last = 0.0;
  }
  *first = static_cast<int32_t>(whole);
  *second = static_cast<int32_t>(mid);
  *third = last;
  // Kind 3 leaves *sign untouched, and its return value tells only whether the last part was set
  // to 0.
  if (kind >= 0 && kind <= 2) {
    *sign = value < 0.0 ? '-' : ' ';
    return value < 0.0 ? 1 : 0;
  }
  return last_negative ? 1 : 0;
}

void FormatEpoch(double mjd, char* text, size_t size) {
  if (text == nullptr || size == 0) {
    return;
  }
  int32_t year = 0;
  int32_t month = 0;
  double day = 0.0;
  // The seconds are truncated when printed, so 23:59:59.95 shows as 00:00:00 of the next day.
  MjdToCalendar(mjd + kPrintRoundingDays, &year, &month, &day);
  char sign = ' ';
  int32_t hours = 0;
  int32_t minutes = 0;
  double seconds = 0.0;
  SplitDayFraction(3, day, &sign, &hours, &minutes, &seconds);
  std::snprintf(text, size, "%02d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year % 100), static_cast<int>(month),
                static_cast<int>(day), static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds));
}

void FormatEpochs(int count, const double* mjds, char* text, size_t size) {
  for (int i = 0; i < count; ++i) {
    FormatEpoch(mjds[i], text, size);
  }
}

// IAU 1982 GMST (Aoki et al. 1982), seconds of time.
double GmstIau1982(double ut1_mjd) {
  const double t = (ut1_mjd - orb::kMjdJ2000) / orb::kDaysPerCentury;
  // UT1 seconds of the day: t counts from noon, hence the added half day. Dropping whole days
  // drops whole turns only.
  const double s = std::fmod(t * 3155760000.0 + 43200.0, orb::kSecondsPerDay);
  const double gmst =
      (24110.54841 + 8640184.812866 * t + 0.093104 * t * t - 0.0000062 * t * t * t + s) * 7.272205216643056e-5;
  return ReduceTurn(gmst);
}

// IAU 2000 GMST: Earth rotation angle (IERS Conventions 2003 eq. 5.15) plus the
// accumulated precession in right ascension (Capitaine et al. 2003), arcseconds.
double GmstIau2000(double ut1_mjd, double tt_mjd) {
  const double du = ut1_mjd - orb::kMjdJ2000;
  // Whole days of du are whole turns, so they are removed before the sum to keep digits; only the
  // small excess rate needs the full du.
  const double era = orb::kTwoPi * std::fmod(std::fmod(du, 1.0) + 0.779057273264 + 0.00273781191135448 * du, 1.0);
  const double t = (tt_mjd - orb::kMjdJ2000) / orb::kDaysPerCentury;
  const double poly = 0.014506 + t * (4612.15739966 + t * (1.39667721 + t * (-0.00009344 + t * 0.00001882)));
  return ReduceTurn(era + poly * orb::kArcsecToRad);
}
