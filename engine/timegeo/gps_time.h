// GPS time: week/seconds-of-week arithmetic, Unix and calendar conversions,
// week-number resolution against a reference week, and the clock offset
// learnt from the receiver.
#pragma once
#include <cstdint>

#include "engine/base/engine_constants.h"

constexpr int64_t kGpsEpochUnix = 315964800;                                           // 1980-01-06 00:00:00 UTC
constexpr int64_t kGpsEpochDays = kGpsEpochUnix / 86400;                               // days from 1970-01-01
constexpr int64_t kGpsRolloverSeconds = 1024 * static_cast<int64_t>(kSecondsPerWeek);  // 1024 weeks

// UTC calendar filled by Time_Get_UTC_Calendar.
struct UtcCalendar {
  uint8_t year2000;  // year - 2000
  uint8_t month;     // 1-12
  uint8_t day;       // 1-31
  uint8_t weekday;   // 0-6, 0 = Sunday
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  double millis;
  double reserved;  // always 0
};

// Broken-down civil time (proleptic Gregorian, no time zone).
struct CivilTime {
  int32_t year;   // full year
  int32_t month;  // 1-12
  int32_t day;    // 1-31
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t weekday;  // 0-6, 0 = Sunday (output only)
};

// Engine-wide clock correction: receiver time minus device clock, seconds.
struct TimeClockState {
  int32_t clock_offset;
};

// Aided time as the assistance store gives it at a tick.
struct TimeAidSample {
  int16_t week;
  double tow;      // s
  float variance;  // s^2
};

// Receiver time as far as week/TOW selection needs it.
struct TimeRxSample {
  uint8_t valid;
  int16_t week;
  double tow;
  int32_t uncertainty_class;  // 0-11, higher is better
};

int64_t Time_GPS_To_Unix(int32_t week, int32_t sow);
void Time_Unix_To_GPS(int64_t unix_s, int16_t* week, int32_t* sow);
int64_t Time_GPS_To_Unix_UTC(int32_t week, int32_t sow, int32_t leap_seconds);
void Time_Add_Sec_To_TOW(double add_s, double* tow, int16_t* week);
void Time_Calendar_To_GPS(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double seconds,
                          int16_t* week, double* tow);

// Civil calendar <-> seconds since 1970 (UTC, 64-bit, no leap seconds).
int64_t Time_Civil_To_Unix(const CivilTime* c);
void Time_Unix_To_Civil(int64_t unix_s, CivilTime* out);

// Clock offset: date word bytes (low first) year-2000, month, day, weekday;
// time word bytes hour, minute, second. The packed time is local time, offset
// local_offset_s east of UTC; device_utc_s is the device's UTC clock. Returns 1.
int32_t Time_Set_Clock_Offset(TimeClockState* clk, uint32_t date_word, uint32_t time_word, int32_t local_offset_s,
                              int64_t device_utc_s);
// The device's UTC clock (seconds and milliseconds) read fraction_s after a whole GPS second: its
// reading at that whole second, rounded to a second. An offset taken against it stays whole
// seconds whether the clock runs a few milliseconds ahead of that second or behind it.
int64_t Time_Device_At_Whole_Second(int64_t device_utc_s, double device_millis, double fraction_s);
// Device UTC clock corrected by the clock offset. Returns 0 for a null record.
int32_t Time_Get_UTC_Calendar(const TimeClockState* clk, int64_t device_utc_s, double device_millis, UtcCalendar* out);

// Grade of aided time by its variance (s^2): 0 unusable, 1-4 better.
int32_t Time_Grade_Aid_Variance(float variance);
// Receiver time, or aided time when it is better. aid may be null. 1 when usable.
int32_t Time_Get_Week_TOW(const TimeRxSample* rx, const TimeAidSample* aid, int16_t* week, int32_t* sow);

// Full GPS week for a week count modulo 1024, the one in [ref - 512, ref + 512).
int32_t Time_Resolve_Week(int32_t week_mod1024, int32_t ref_week);
// Reference week for week resolution (0: not known): the stored week, else the
// device clock's week, else a week derived from the build date, placed so that
// weeks from the build up to ~19 years after it resolve correctly.
int32_t Time_Get_Reference_Week(int32_t stored_week, int32_t clock_week, int32_t build_week);
// GPS week of the program's build date.
int32_t Time_Get_Build_Week();

// GPS - UTC (whole seconds) in force at a GPS time (seconds since the GPS epoch), from the
// history of leap seconds up to the 18 s of 2017; no time (week 0, negative or not a number) gets
// the latest value (an unknown time is most likely a recent one).
int32_t Time_Get_Leap_Seconds(double gps_seconds);
