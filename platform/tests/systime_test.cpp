/*
 * Checks the device's calendar and clock: conversion between SYSTEMTIME and FILETIME, setting the
 * time, and the day count behind the civil date helpers. Conversions run in both directions over
 * known values, and dates that do not exist or lie before 1601 are refused. The clock test sets
 * the time inside a device process and reads the host clock before and after, since the host must
 * be left alone.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ce/civil_date.h"
#include "ce/kernel.h"
#include "ce/systime.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

struct DateCase {
  // Filled in the order year, month, weekday, day, hour, minute, second, milliseconds. The third
  // number is thus the weekday, with 0 for Sunday.
  SYSTEMTIME st;
  uint64_t filetime;
};

// FILETIME values: (Unix seconds + 11644473600) * 10^7 + 100-ns units.
TEST(SystemTime, ConvertsBothWaysWithKnownValues) {
  // For the 2000-02-29 row, (951868799 + 11644473600) * 10^7 = 125963423990000000, and 999 ms add
  // 9990000 units of 100 ns.
  const DateCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{1980, 1, 0, 6, 0, 0, 0, 0}, 119604384000000000ull},  // GPS epoch, a Sunday
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},
      {{2024, 1, 1, 1, 0, 0, 0, 0}, 133485408000000000ull},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.filetime) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
  }
  // 29 February in a common year, month 13, hour 24, and the last day before the FILETIME range
  // begins.
  const SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0},
                            {2024, 13, 0, 1, 0, 0, 0, 0},
                            {2024, 1, 0, 1, 24, 0, 0, 0},
                            {1600, 12, 0, 31, 0, 0, 0, 0}};
  for (const auto& st : bad) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  }
}

TEST(SystemTime, SettingTheTimeMovesTheDeviceClockOnly) {
  test::TempDir dir;
  auto options = test::Options(dir);
  sim::Device device(options);
  const auto host_before = std::chrono::system_clock::now();
  device.NewProcess(u"p")->Run([] {
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2024);  // virtual devices boot at 2024-01-01
    const SYSTEMTIME fix{2009, 7, 0, 19, 12, 30, 15, 250};
    ASSERT_TRUE(SetSystemTime(&fix));
    // Moves the device clock on by one second, from 12:30:15.250 to 12:30:16.250.
    Sleep(1000);
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2009);
    EXPECT_EQ(st.wMonth, 7);
    EXPECT_EQ(st.wDay, 19);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 16);
    EXPECT_EQ(st.wMilliseconds, 250);

    TIME_ZONE_INFORMATION tz{};
    // The bias is in minutes and local time is UTC minus the bias, so 12:30 becomes 13:30.
    tz.Bias = -60;  // UTC+1
    EXPECT_TRUE(SetTimeZoneInformation(&tz));
    GetLocalTime(&st);
    EXPECT_EQ(st.wHour, 13);
    const SYSTEMTIME bad{2009, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(SetSystemTime(&bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  });
  const auto host_after = std::chrono::system_clock::now();
  EXPECT_GE(host_after, host_before) << "the host clock was not set back to 2009";
  // 24 * 365 * 50 hours after 1970 falls in late 2019. A host clock set to 2009 would show about
  // 39 years and fail.
  EXPECT_GT(std::chrono::duration_cast<std::chrono::hours>(host_after.time_since_epoch()).count(), 24 * 365 * 50);
}

// The shared calendar helper against `date -u -d DATE +%s` / 86400: the century rules, the days
// around a leap day, dates before 1970 and the ends of the four-digit years.
TEST(CivilDate, DaysSince1970BothWays) {
  struct Case {
    int64_t year, month, day, days;
  } const cases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},   {1980, 1, 6, 3657},      {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
      {1900, 2, 28, -25509}, {1900, 3, 1, -25508}, {2100, 2, 28, 47540},    {2100, 3, 1, 47541},  {1601, 1, 1, -134774},
      {2026, 12, 15, 20802}, {1, 1, 1, -719162},   {9999, 12, 31, 2932896},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil::DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
    const civil::Date back = civil::CivilFromDays(c.days);
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.day, c.day);
  }
  // Every day of four centuries comes back as itself, one day after the one before.
  for (int64_t days = civil::DaysFromCivil(1900, 1, 1); days < civil::DaysFromCivil(2300, 1, 1); ++days) {
    // The 400 years of the loop are one full leap-year cycle, so both century rules occur: 2000
    // has a leap day, while 2100 and 2200 have none.
    const civil::Date d = civil::CivilFromDays(days), before = civil::CivilFromDays(days - 1);
    ASSERT_EQ(civil::DaysFromCivil(d.year, d.month, d.day), days);
    // A step is right if the day rises by one within its month, or falls back to 1 in the
    // following month, where January must follow December of the year before. For 2000-03-01 after
    // 2000-02-29 the day is 1, 3 == 2 + 1 and the year is unchanged.
    const bool next = d.day == before.day + 1 ? d.month == before.month && d.year == before.year
                      : d.day != 1            ? false
                      : d.month == 1          ? before.month == 12 && d.year == before.year + 1
                                              : d.month == before.month + 1 && d.year == before.year;
    ASSERT_TRUE(next) << days;
  }
}

}  // namespace
}  // namespace ce
