// Time zones and the automatic daylight-saving switch. The expected local times are those of
// the IANA zones Europe/Berlin, America/New_York and Australia/Sydney (Python's zoneinfo).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ce/systime.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

// The year stays 0, which marks a rule that recurs each year, so wDay counts weeks within the
// month instead of naming a date. Rule(3, 5, 2) is the last Sunday of March at 02:00 and Rule(11,
// 1, 2) the first Sunday of November at 02:00.
ce::SYSTEMTIME Rule(WORD month, WORD week, WORD hour) {
  ce::SYSTEMTIME s{};
  s.wMonth = month;
  s.wDayOfWeek = 0;  // Sunday
  s.wDay = week;     // 5: the last one
  s.wHour = hour;
  return s;
}

// Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative.
// With Bias -60 and DaylightBias -60, the summer offset is -120: 12:00 UTC reads 14:00 in Berlin.
// StandardBias stays 0. The hour of each rule is in the local time that holds just before the
// change.
ce::TIME_ZONE_INFORMATION Zone(LONG bias, ce::SYSTEMTIME daylightStart, ce::SYSTEMTIME standardStart) {
  ce::TIME_ZONE_INFORMATION tz{};
  tz.Bias = bias;
  tz.DaylightBias = -60;
  tz.DaylightDate = daylightStart;
  tz.StandardDate = standardStart;
  return tz;
}

// The text must hold all five numbers. Seconds, milliseconds and the day of the week stay 0.
ce::SYSTEMTIME Parse(const char* text) {
  ce::SYSTEMTIME s{};
  unsigned y, mo, d, h, mi;
  std::sscanf(text, "%u-%u-%u %u:%u", &y, &mo, &d, &h, &mi);
  s.wYear = static_cast<WORD>(y);
  s.wMonth = static_cast<WORD>(mo);
  s.wDay = static_cast<WORD>(d);
  s.wHour = static_cast<WORD>(h);
  s.wMinute = static_cast<WORD>(mi);
  return s;
}

// Zero padding gives the same layout that Parse reads, so results compare directly with the
// strings in the tables.
std::string Format(const ce::SYSTEMTIME& s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute);
  return text;
}

// One instant in UTC with the local time and the zone id expected for it.
struct Case {
  const char* zone;
  const char* utc;
  const char* local;
  DWORD id;
};

TEST(TimeZone, AutomaticSwitchAcrossBothChanges) {
  const ce::TIME_ZONE_INFORMATION berlin = Zone(-60, Rule(3, 5, 2), Rule(10, 5, 3));
  const ce::TIME_ZONE_INFORMATION newYork = Zone(300, Rule(3, 2, 2), Rule(11, 1, 2));
  const ce::TIME_ZONE_INFORMATION sydney = Zone(-600, Rule(10, 1, 2), Rule(4, 1, 3));
  const DWORD S = ce::TIME_ZONE_ID_STANDARD, D = ce::TIME_ZONE_ID_DAYLIGHT;
  // Most rows come in pairs, one minute before a change and the minute of the change. Berlin at
  // 00:59 UTC is 01:59, and at 01:00 UTC it is 03:00, because the offset grows from 60 to 120
  // minutes. Sydney's daylight time starts in October and ends in April, so it must hold across
  // the new year.
  const Case cases[] = {
      {"berlin", "2024-03-31 00:59", "2024-03-31 01:59", S}, {"berlin", "2024-03-31 01:00", "2024-03-31 03:00", D},
      {"berlin", "2024-10-27 00:59", "2024-10-27 02:59", D}, {"berlin", "2024-10-27 01:00", "2024-10-27 02:00", S},
      {"berlin", "2024-07-01 12:00", "2024-07-01 14:00", D}, {"berlin", "2024-12-31 23:30", "2025-01-01 00:30", S},
      {"ny", "2024-03-10 06:59", "2024-03-10 01:59", S},     {"ny", "2024-03-10 07:00", "2024-03-10 03:00", D},
      {"ny", "2024-11-03 05:59", "2024-11-03 01:59", D},     {"ny", "2024-11-03 06:00", "2024-11-03 01:00", S},
      {"ny", "2025-03-09 07:00", "2025-03-09 03:00", D},     {"sydney", "2024-04-06 15:59", "2024-04-07 02:59", D},
      {"sydney", "2024-04-06 16:00", "2024-04-07 02:00", S}, {"sydney", "2024-10-05 15:59", "2024-10-06 01:59", S},
      {"sydney", "2024-10-05 16:00", "2024-10-06 03:00", D}, {"sydney", "2024-12-31 13:30", "2025-01-01 00:30", D},
  };
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    // Without this the rules in the zone are ignored.
    ce::SetAutoDaylightTime(TRUE);
    for (const Case& c : cases) {
      const std::string zone = c.zone;
      // Names other than "berlin" and "ny" select Sydney.
      const auto& tz = zone == "berlin" ? berlin : zone == "ny" ? newYork : sydney;
      ASSERT_TRUE(ce::SetMeridianInformation(&tz));
      const ce::SYSTEMTIME utc = Parse(c.utc);
      ASSERT_TRUE(ce::SetSystemTime(&utc));
      ce::SYSTEMTIME local{};
      ce::GetLocalTime(&local);
      EXPECT_EQ(Format(local), c.local) << c.zone << " " << c.utc;
      ce::TIME_ZONE_INFORMATION read{};
      EXPECT_EQ(ce::GetTimeZoneInformation(&read), c.id) << c.zone << " " << c.utc;
    }
  });
}

// The second row is set while the clock still stands in July. January 09:30 must become 08:30 UTC
// by the winter offset; the offset of the current clock would give 07:30.
TEST(TimeZone, SetLocalTimeUsesTheOffsetInEffectAtThatTime) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    const auto berlin = Zone(-60, Rule(3, 5, 2), Rule(10, 5, 3));
    ce::SetAutoDaylightTime(TRUE);
    ce::SetMeridianInformation(&berlin);
    const struct {
      const char* local;
      const char* utc;
    } cases[] = {{"2024-07-01 14:00", "2024-07-01 12:00"}, {"2024-01-15 09:30", "2024-01-15 08:30"}};
    for (const auto& c : cases) {
      const ce::SYSTEMTIME local = Parse(c.local);
      ASSERT_TRUE(ce::SetLocalTime(&local));
      ce::SYSTEMTIME utc{};
      ce::GetSystemTime(&utc);
      EXPECT_EQ(Format(utc), c.utc);
    }
  });
}

// The automatic switch is not turned on here, so the date alone must not move the local time.
TEST(TimeZone, WithTheSwitchOffTheDaylightCallDecides) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    const auto berlin = Zone(-60, Rule(3, 5, 2), Rule(10, 5, 3));
    ce::SetMeridianInformation(&berlin);
    const ce::SYSTEMTIME summer = Parse("2024-07-01 12:00");
    ce::SetSystemTime(&summer);
    ce::SYSTEMTIME local{};
    ce::GetLocalTime(&local);
    EXPECT_EQ(Format(local), "2024-07-01 13:00");  // rules ignored: standard time
    // The daylight bias now applies by hand: 12:00 UTC plus 120 minutes.
    ce::SetDaylightTime(1);
    ce::GetLocalTime(&local);
    EXPECT_EQ(Format(local), "2024-07-01 14:00");
    ce::TIME_ZONE_INFORMATION bad = berlin;
    // A month outside the calendar makes the whole zone invalid, and the call must refuse it.
    bad.DaylightDate.wMonth = 13;
    EXPECT_FALSE(ce::SetMeridianInformation(&bad));
    EXPECT_FALSE(ce::SetMeridianInformation(nullptr));
  });
}

}  // namespace
