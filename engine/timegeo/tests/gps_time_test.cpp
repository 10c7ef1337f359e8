#include "engine/timegeo/gps_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The clock's offset is taken against its reading at the epoch's whole second: a clock set from a
// fix runs tens of milliseconds behind GPS time, and its whole seconds alone put the offset, and the
// next start's time, a second off half the time.
TEST(GpsTime, DeviceClockAtAWholeSecondRoundsItsMilliseconds) {
  const struct {
    const char* what;
    int64_t s;
    double ms, fraction;
    int64_t at_whole;
  } cases[] = {
      {"on the second", 1731746560, 1.0, 0.001, 1731746560},
      {"2 ms behind, across the second", 1731746559, 999.0, 0.001, 1731746560},
      {"52 ms behind", 1731746559, 950.0, 0.001, 1731746560},
      {"47 ms ahead", 1731746560, 48.0, 0.001, 1731746560},
      {"epoch 0.4 s past its second, clock on it", 1731746560, 400.0, 0.4, 1731746560},
      {"0.6 s behind: the second before", 1731746559, 401.0, 0.001, 1731746559},
  };
  for (const auto& c : cases) EXPECT_EQ(Time_Device_At_Whole_Second(c.s, c.ms, c.fraction), c.at_whole) << c.what;
}

#ifdef NAV_HAVE_ERFA
#include <erfa.h>
#endif

namespace {

struct CalCase {
  int y, mo, d, h, mi;
  double s;
  int week;
  double sow;
};

}  // namespace

TEST(GpsTime, CalendarToGpsKnownDates) {
  const CalCase cases[] = {
      {1980, 1, 6, 0, 0, 0.0, 0, 0.0},
      {2000, 3, 1, 0, 0, 0.0, 1051, 259200.0},      // a Wednesday
      {1999, 8, 21, 23, 59, 59.0, 1023, 604799.0},  // last second before the first rollover
      {1999, 8, 22, 0, 0, 0.0, 1024, 0.0},
      {2019, 4, 6, 23, 59, 59.5, 2047, 604799.5},
      {2019, 4, 7, 0, 0, 0.0, 2048, 0.0},
      {2010, 7, 1, 0, 0, 0.0, 1590, 345600.0},
      {2100, 3, 1, 0, 0, 0.0, 6269, 86400.0},  // 2100 is not a leap year
      {2038, 1, 19, 3, 14, 8.0, 3028, 184448.0},
  };
  for (const CalCase& c : cases) {
    int16_t week = -1;
    double sow = -1;
    Time_Calendar_To_GPS(c.y, c.mo, c.d, c.h, c.mi, c.s, &week, &sow);
    EXPECT_EQ(week, c.week) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_DOUBLE_EQ(sow, c.sow) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(GpsTime, UnixConversionsAre64Bit) {
  EXPECT_EQ(Time_GPS_To_Unix(0, 0), 315964800);
  EXPECT_EQ(Time_GPS_To_Unix(2048, 0), 1554595200);  // 2019-04-07
  // 2038-01-19 03:14:08 UTC overflows 32-bit seconds; 18 leap seconds.
  EXPECT_EQ(Time_GPS_To_Unix_UTC(3028, 184448 + 18, 18), 2147483648LL);
  EXPECT_EQ(Time_GPS_To_Unix(5000, 1), 315964800LL + 5000LL * 604800 + 1);
  int16_t w;
  int32_t s;
  Time_Unix_To_GPS(Time_GPS_To_Unix(4000, 12345), &w, &s);
  EXPECT_EQ(w, 4000);
  EXPECT_EQ(s, 12345);
  Time_Unix_To_GPS(315964800 - 10, &w, &s);  // truncation toward zero
  EXPECT_EQ(w, 0);
  EXPECT_EQ(s, -10);
}

TEST(GpsTime, AddSecondsKeepsWeekConsistent) {
  struct Case {
    double tow, add;
    int16_t week;
    double tow_out;
    int16_t week_out;
  } cases[] = {
      {604799.5, 1.0, 100, 0.5, 101},
      {0.2, -0.5, 100, 604799.7, 99},
      {1000.0, 3 * 604800.0 + 5, 100, 1005.0, 103},
      {1000.0, -5 * 604800.0, 100, 1000.0, 95},
      {0.0, 0.0, 2047, 0.0, 2047},
  };
  for (const Case& c : cases) {
    double t = c.tow;
    int16_t w = c.week;
    Time_Add_Sec_To_TOW(c.add, &t, &w);
    EXPECT_NEAR(t, c.tow_out, 1e-9);
    EXPECT_EQ(w, c.week_out);
  }
  double t = 5.0;
  int16_t w = 7;
  Time_Add_Sec_To_TOW(std::numeric_limits<double>::infinity(), &t, &w);  // no endless loop, no change
  EXPECT_EQ(t, 5.0);
  EXPECT_EQ(w, 7);
  Time_Add_Sec_To_TOW(std::nan(""), &t, &w);
  EXPECT_EQ(t, 5.0);
}

TEST(GpsTime, WeekTowChoosesBetterOfReceiverAndAid) {
  struct Case {
    uint8_t valid;
    int32_t cls;
    bool have_aid;
    float var;
    int expect_result;
    int16_t expect_week;
  } cases[] = {
      {1, 3, true, 1.0f, 1, 1590},      // receiver class 3 kept even with good aiding
      {1, 2, true, 8.5f, 1, 1591},      // class 2 takes aiding of grade 3
      {1, 2, true, 10.0f, 1, 1590},     // grade 2 is not better than class 2
      {0, 0, true, 40000.0f, 1, 1591},  // variance 40000 still counts (grade 1)
      {0, 0, true, 40000.5f, 0, 1590},  // 40000.5 does not
      {0, 5, false, 0.0f, 0, 1590},     // invalid, no aiding
      {1, 0, false, 0.0f, 0, 1590},     // valid but class 0
  };
  for (const Case& c : cases) {
    TimeRxSample rx{c.valid, 1590, 345600.9, c.cls};
    TimeAidSample aid{1591, 100.7, c.var};
    int16_t w;
    int32_t s;
    EXPECT_EQ(Time_Get_Week_TOW(&rx, c.have_aid ? &aid : nullptr, &w, &s), c.expect_result) << c.var;
    EXPECT_EQ(w, c.expect_week);
    EXPECT_EQ(s, c.expect_week == 1590 ? 345600 : 100);
  }
  EXPECT_EQ(Time_Grade_Aid_Variance(1.9f), 4);
  EXPECT_EQ(Time_Grade_Aid_Variance(2.0f), 3);
  EXPECT_EQ(Time_Grade_Aid_Variance(399.0f), 2);
  EXPECT_EQ(Time_Grade_Aid_Variance(400.0f), 1);
  EXPECT_EQ(Time_Grade_Aid_Variance(std::nanf("")), 0);
}

TEST(GpsTime, WeekResolutionAcrossRollovers) {
  struct Case {
    int w10, ref, full;
  } cases[] = {
      {566, 1590, 1590}, {0, 2048, 2048}, {1023, 2048, 2047}, {2, 2047, 2050},    {10, 2100, 2058}, {1023, 1024, 1023},
      {0, 1023, 1024},   {511, 0, 511},   {0, 3071, 3072},    {1023, 3072, 3071}, {57, 3182, 3129}, {110, 3180, 3182},
  };
  for (const Case& c : cases) EXPECT_EQ(Time_Resolve_Week(c.w10, c.ref), c.full) << c.w10 << " ref " << c.ref;

  const int build = Time_Get_Build_Week();
  EXPECT_GT(build, 2300);                                                      // built after 2024
  EXPECT_EQ(Time_Get_Reference_Week(build + 3, build + 9, build), build + 3);  // stored week first
  EXPECT_EQ(Time_Get_Reference_Week(0, build + 9, build), build + 9);          // then the clock
  EXPECT_EQ(Time_Get_Reference_Week(1500, build + 9, build), 1500);            // a stored week before the build
  EXPECT_EQ(Time_Get_Reference_Week(0, 1023, build), 1023);                    // a clock before the build
  // Neither: weeks from the build date on resolve forward, never 1024 weeks early.
  const int ref = Time_Get_Reference_Week(0, 0, build);
  EXPECT_EQ(Time_Resolve_Week(build % 1024, ref), build);
  EXPECT_EQ(Time_Resolve_Week((build + 1000) % 1024, ref), build + 1000);
  EXPECT_EQ(Time_Resolve_Week((build - 1) % 1024, ref), build - 1);
}

TEST(GpsTime, CivilAndClockOffset) {
  CivilTime c{2019, 4, 7, 12, 30, 15, 0};
  const int64_t u = Time_Civil_To_Unix(&c);
  EXPECT_EQ(u, 1554640215);
  CivilTime back{};
  Time_Unix_To_Civil(u, &back);
  EXPECT_EQ(back.year, 2019);
  EXPECT_EQ(back.month, 4);
  EXPECT_EQ(back.day, 7);
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.minute, 30);
  EXPECT_EQ(back.second, 15);
  EXPECT_EQ(back.weekday, 0);               // Sunday
  Time_Unix_To_Civil(4102444800LL, &back);  // 2100-01-01, a Friday
  EXPECT_EQ(back.year, 2100);
  EXPECT_EQ(back.weekday, 5);

  // Receiver says 2019-04-07 14:30:15 local at UTC+2; the device clock is 100 s slow.
  TimeClockState clk{0};
  const uint32_t date = 19u | (4u << 8) | (7u << 16) | (0u << 24);
  const uint32_t time = 14u | (30u << 8) | (15u << 16);
  EXPECT_EQ(Time_Set_Clock_Offset(&clk, date, time, 7200, u - 100), 1);
  EXPECT_EQ(clk.clock_offset, 100);
  UtcCalendar cal{};
  EXPECT_EQ(Time_Get_UTC_Calendar(&clk, u - 100 + 60, 250.0, &cal), 1);
  EXPECT_EQ(cal.year2000, 19);
  EXPECT_EQ(cal.month, 4);
  EXPECT_EQ(cal.day, 7);
  EXPECT_EQ(cal.weekday, 0);
  EXPECT_EQ(cal.hour, 12);
  EXPECT_EQ(cal.minute, 31);
  EXPECT_EQ(cal.second, 15);
  EXPECT_EQ(cal.millis, 250.0);
  EXPECT_EQ(Time_Get_UTC_Calendar(&clk, u, 0.0, nullptr), 0);
}

#ifdef NAV_HAVE_ERFA
// UTC dates around leap seconds and week rollovers, checked against the SOFA/ERFA
// calendar and leap-second table: GPS = TAI - 19 s.
TEST(GpsTime, AgreesWithErfaAroundLeapSecondsAndRollovers) {
  struct Utc {
    int y, mo, d, h, mi, s;
  } dates[] = {
      {1998, 12, 31, 23, 59, 59}, {1999, 1, 1, 0, 0, 0},     {1999, 8, 21, 23, 59, 46},  {1999, 8, 21, 23, 59, 47},
      {2005, 12, 31, 23, 59, 59}, {2006, 1, 1, 0, 0, 0},     {2008, 12, 31, 23, 59, 59}, {2009, 1, 1, 0, 0, 0},
      {2010, 7, 1, 12, 0, 0},     {2015, 6, 30, 23, 59, 59}, {2015, 7, 1, 0, 0, 0},      {2016, 12, 31, 23, 59, 59},
      {2017, 1, 1, 0, 0, 0},      {2019, 4, 6, 23, 59, 41},  {2019, 4, 6, 23, 59, 42},   {2024, 2, 29, 6, 0, 0},
  };
  for (const Utc& u : dates) {
    double dat = 0;
    ASSERT_EQ(eraDat(u.y, u.mo, u.d, 0.0, &dat), 0);
    const int leap = static_cast<int>(dat) - 19;  // GPS - UTC
    double djm0 = 0, djm = 0;
    ASSERT_EQ(eraCal2jd(u.y, u.mo, u.d, &djm0, &djm), 0);
    // GPS seconds since 1980-01-06 (MJD 44244) from ERFA's day number.
    const double gps_s = (djm - 44244.0) * 86400.0 + u.h * 3600 + u.mi * 60 + u.s + leap;
    const int erfa_week = static_cast<int>(std::floor(gps_s / 604800.0));
    const double erfa_sow = gps_s - erfa_week * 604800.0;

    int16_t week;
    double sow;
    Time_Calendar_To_GPS(u.y, u.mo, u.d, u.h, u.mi, static_cast<double>(u.s), &week, &sow);
    Time_Add_Sec_To_TOW(leap, &sow, &week);
    EXPECT_EQ(week, erfa_week) << u.y << "-" << u.mo << "-" << u.d;
    EXPECT_DOUBLE_EQ(sow, erfa_sow) << u.y << "-" << u.mo << "-" << u.d;

    const int64_t unix_erfa = static_cast<int64_t>((djm - 40587.0) * 86400.0) + u.h * 3600 + u.mi * 60 + u.s;
    EXPECT_EQ(Time_GPS_To_Unix_UTC(week, static_cast<int32_t>(sow), leap), unix_erfa);
  }
  // The first rollover: 1999-08-21 23:59:47 UTC (13 leap seconds) is week 1024 second 0.
  int16_t w;
  double s;
  Time_Calendar_To_GPS(1999, 8, 21, 23, 59, 47.0, &w, &s);
  Time_Add_Sec_To_TOW(13.0, &s, &w);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(s, 0.0);
}
#else
TEST(GpsTime, AgreesWithErfaAroundLeapSecondsAndRollovers) {
  GTEST_SKIP() << "liberfa (Debian liberfa-dev) not found at configure time";
}
#endif
