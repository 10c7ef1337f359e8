/*
 * Converts between GPS week and seconds of week, Unix seconds and calendar fields. It also
 * resolves a 10-bit week against a reference, chooses between receiver and aided time, and looks
 * up leap seconds. The only lasting state is the caller's TimeClockState: Time_Set_Clock_Offset
 * writes the correction and Time_Get_UTC_Calendar adds it to the device clock.
 */
#include "engine/timegeo/gps_time.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "ce/civil_date.h"
#include "engine/base/engine_constants.h"

namespace {

// Plain division cuts towards zero; this rounds down, so FloorDiv(-1, 86400) is -1 and not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Saturates, because a plain cast of a week beyond 16 bits could come out with the wrong sign.
int16_t ClampWeek(int64_t w) {
  if (w > INT16_MAX) return INT16_MAX;
  if (w < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(w);
}

}  // namespace

// Leap seconds stay in, so the result runs ahead of UTC by the GPS - UTC difference, which
// Time_GPS_To_Unix_UTC takes off.
int64_t Time_GPS_To_Unix(int32_t week, int32_t sow) {
  return static_cast<int64_t>(week) * kSecondsPerWeek + sow + kGpsEpochUnix;
}

void Time_Unix_To_GPS(int64_t unix_s, int16_t* week, int32_t* sow) {
  const int64_t g = unix_s - kGpsEpochUnix;
  *week = ClampWeek(g / kSecondsPerWeek);
  *sow = static_cast<int32_t>(g % kSecondsPerWeek);
}

int64_t Time_GPS_To_Unix_UTC(int32_t week, int32_t sow, int32_t leap_seconds) {
  return static_cast<int64_t>(week) * kSecondsPerWeek + sow - leap_seconds + kGpsEpochUnix;
}

void Time_Add_Sec_To_TOW(double add_s, double* tow, int16_t* week) {
  double t = *tow + add_s;
  if (!std::isfinite(t)) return;  // leave the time as it was
  int64_t w = *week;
  // Whole weeks at once, then the exact step-wise fix-up.
  const double k = std::floor(t / kSecondsPerWeek);
  // Keeps the loops below short for a large step: t = 1500000 has k = 2, leaving 290400 and two
  // weeks more. A step beyond 100000 weeks returns with time and week unchanged.
  if (std::fabs(k) > 1.0) {
    if (std::fabs(k) > 100000.0) return;
    t -= k * kSecondsPerWeek;
    w += static_cast<int64_t>(k);
  }
  while (t >= kSecondsPerWeek) {
    t -= kSecondsPerWeek;
    ++w;
  }
  while (t < 0) {
    t += kSecondsPerWeek;
    --w;
  }
  *tow = t;
  *week = ClampWeek(w);
}

void Time_Calendar_To_GPS(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double seconds,
                          int16_t* week, double* tow) {
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  // The epoch was a Sunday, so whole sevens of days are weeks: 1980-01-13 has d = 7, which is week
  // 1 with 0 seconds.
  const int64_t d = civil::DaysFromCivil(year, month, day) - kGpsEpochDays;
  *week = ClampWeek(d / 7);
  double s = static_cast<double>((d % 7) * 86400);
  s += static_cast<double>(hour * 3600);
  s += static_cast<double>(minute * 60);
  s += seconds;
  *tow = s;
}

int64_t Time_Civil_To_Unix(const CivilTime* c) {
  return civil::DaysFromCivil(c->year, c->month, c->day) * 86400 + static_cast<int64_t>(c->hour) * 3600 +
         static_cast<int64_t>(c->minute) * 60 + c->second;
}

void Time_Unix_To_Civil(int64_t unix_s, CivilTime* out) {
  // Rounding down keeps rem within 0 to 86399 before 1970 as well: -1 gives day -1 and 23:59:59.
  const int64_t days = FloorDiv(unix_s, 86400);
  const int64_t rem = unix_s - days * 86400;
  const civil::Date date = civil::CivilFromDays(days);
  out->year = static_cast<int32_t>(date.year);
  out->month = static_cast<int32_t>(date.month);
  out->day = static_cast<int32_t>(date.day);
  out->hour = static_cast<int32_t>(rem / 3600);
  out->minute = static_cast<int32_t>((rem / 60) % 60);
  out->second = static_cast<int32_t>(rem % 60);
  // days % 7 can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 11 % 7 = 4,
  // Thursday.
  out->weekday = static_cast<int32_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

int32_t Time_Set_Clock_Offset(TimeClockState* clk, uint32_t date_word, uint32_t time_word, int32_t local_offset_s,
                              int64_t device_utc_s) {
  CivilTime c{};
  c.year = 2000 + static_cast<int32_t>(date_word & 0xFF);
  c.month = static_cast<int32_t>((date_word >> 8) & 0xFF);
  c.day = static_cast<int32_t>((date_word >> 16) & 0xFF);
  c.hour = static_cast<int32_t>(time_word & 0xFF);
  c.minute = static_cast<int32_t>((time_word >> 8) & 0xFF);
  c.second = static_cast<int32_t>((time_word >> 16) & 0xFF);
  // Local time 12:00:05 at 3600 s east, with the device at 11:00:00 UTC, gives an offset of 5. The
  // weekday byte plays no part.
  int64_t off = Time_Civil_To_Unix(&c) - local_offset_s - device_utc_s;
  if (off > INT32_MAX) off = INT32_MAX;
  if (off < INT32_MIN) off = INT32_MIN;
  clk->clock_offset = static_cast<int32_t>(off);
  return 1;
}

int64_t Time_Device_At_Whole_Second(int64_t device_utc_s, double device_millis, double fraction_s) {
  // Read 0.005 s after the second, a clock at 99 s 990 ms rounds 0.985 up and one at 100 s 10 ms
  // rounds 0.005 down; both give 100.
  return device_utc_s + std::llround(device_millis / 1000.0 - fraction_s);
}

int32_t Time_Get_UTC_Calendar(const TimeClockState* clk, int64_t device_utc_s, double device_millis, UtcCalendar* out) {
  if (out == nullptr || clk == nullptr) return 0;
  CivilTime c{};
  Time_Unix_To_Civil(device_utc_s + clk->clock_offset, &c);
  out->year2000 = static_cast<uint8_t>(c.year - 2000);
  out->month = static_cast<uint8_t>(c.month);
  out->day = static_cast<uint8_t>(c.day);
  out->weekday = static_cast<uint8_t>(c.weekday);
  out->hour = static_cast<uint8_t>(c.hour);
  out->minute = static_cast<uint8_t>(c.minute);
  out->second = static_cast<uint8_t>(c.second);
  out->millis = device_millis;
  out->reserved = 0.0;
  return 1;
}

int32_t Time_Grade_Aid_Variance(float variance) {
  if (!(variance <= 40000.0f)) return 0;  // also refuses NaN
  // Negative values have to leave before the cast, since converting -1 or less to unsigned is
  // undefined.
  if (variance < 0.0f) return 4;
  // The fraction is dropped before grading, so 8.9 still counts as 8 and gets grade 3, while 9
  // gets grade 2.
  const uint32_t u = static_cast<uint32_t>(variance);
  if (u < 2) return 4;
  if (u < 9) return 3;
  if (u < 400) return 2;
  return 1;
}

int32_t Time_Get_Week_TOW(const TimeRxSample* rx, const TimeAidSample* aid, int16_t* week, int32_t* sow) {
  int16_t w = rx->week;
  // The range test comes before the cast because converting NaN or an oversized double to an
  // integer is undefined; such a time becomes 0.
  int32_t s = std::isfinite(rx->tow) && std::fabs(rx->tow) < 1e9 ? static_cast<int32_t>(rx->tow) : 0;
  int32_t g = rx->uncertainty_class;
  bool valid = rx->valid != 0;
  if ((g < 3 || !valid) && aid != nullptr) {
    const int32_t ag = Time_Grade_Aid_Variance(aid->variance);
    // Aided time has to beat the receiver's class outright, even when the receiver is not valid; a
    // tie keeps the receiver's time.
    if (ag > g && std::isfinite(aid->tow) && std::fabs(aid->tow) < 1e9) {
      w = aid->week;
      s = static_cast<int32_t>(aid->tow);
      g = ag;
      valid = true;
    }
  }
  *week = w;
  *sow = s;
  return (g > 0 && valid) ? 1 : 0;
}

// With week 200 and reference 2300, low is 1788 and k is 2611 / 1024 = 2, giving 2248. FloorDiv
// keeps this right when low - w10 + 1023 is negative.
int32_t Time_Resolve_Week(int32_t week_mod1024, int32_t ref_week) {
  const int32_t w10 = week_mod1024 & 0x3FF;
  const int32_t low = ref_week - 512;
  // Smallest week >= low with the given residue.
  const int32_t k = static_cast<int32_t>(FloorDiv(low - w10 + 1023, 1024));
  return w10 + 1024 * k;
}

int32_t Time_Get_Reference_Week(int32_t stored_week, int32_t clock_week, int32_t build_week) {
  if (stored_week > 0) return stored_week;
  if (clock_week > 0) return clock_week;
  // No trusted time: the device cannot run before its build, so resolve into
  // [build - 1, build + 1023).
  return build_week + 511;
}

int32_t Time_Get_Build_Week() {
  // __DATE__ is "Mmm dd yyyy".
  const char* date = __DATE__;
  int32_t month = 1;
  for (int32_t i = 0; i < 12; ++i) {
    if (std::strncmp(date, kMonths + 3 * i, 3) == 0) month = i + 1;
  }
  // A day below 10 is padded with a space, not a zero, so the tens place counts as 0 then.
  const int32_t day = (date[4] == ' ' ? 0 : (date[4] - '0') * 10) + (date[5] - '0');
  const int32_t year = (date[7] - '0') * 1000 + (date[8] - '0') * 100 + (date[9] - '0') * 10 + (date[10] - '0');
  CivilTime c{year, month, day, 0, 0, 0, 0};
  const int64_t g = Time_Civil_To_Unix(&c) - kGpsEpochUnix;
  return static_cast<int32_t>(g / kSecondsPerWeek);
}

int32_t Time_Get_Leap_Seconds(double gps_seconds) {
  // GPS second from which each value holds.
  static constexpr struct {
    // Counted in GPS seconds, so each start includes the leap seconds up to and including its own:
    // 1981-07-01 is day 542, and 542 * 86400 + 1 = 46828801.
    int64_t from;
    int32_t leap;
  } kLeaps[] = {{46828801, 1},    {78364802, 2},    {109900803, 3},  {173059204, 4},  {252028805, 5},
                {315187206, 6},   {346723207, 7},   {393984008, 8},  {425520009, 9},  {457056010, 10},
                {504489611, 11},  {551750412, 12},  {599184013, 13}, {820108814, 14}, {914803215, 15},
                {1025136016, 16}, {1119744017, 17}, {1167264018, 18}};
  // No time (week 0, negative or not a number): the latest value.
  if (!(gps_seconds >= kWeekSeconds)) return kLeaps[std::size(kLeaps) - 1].leap;
  int32_t leap = 0;
  // The rows ascend, so the last one reached holds and a new one belongs at the end. A time before
  // the first row keeps 0.
  for (const auto& l : kLeaps)
    if (gps_seconds >= static_cast<double>(l.from)) leap = l.leap;
  return leap;
}
