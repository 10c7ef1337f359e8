// Host services on a simulated device: mutex slots, calendar conversions, text conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/systime.h"
#include "engine/link_host/host_services_ce.h"
#include "platform/tests/test_device.h"

TEST(HostServices, MutexSlots) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  device.NewProcess(u"positor")->Run([] {
    HostServices host;
    // Slots run from 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(Host_Create_Mutex(&host, 3), -1);
    EXPECT_EQ(Host_Create_Mutex(&host, kHostMutexBinQ), 0);
    EXPECT_EQ(Host_Create_Mutex(&host, kHostMutexBinQ), -1);  // already holds a handle
    Host_Lock_Mutex(&host, kHostMutexBinQ);
    Host_Unlock_Mutex(&host, kHostMutexBinQ);
    EXPECT_EQ(Host_Close_Mutex(&host, kHostMutexBinQ), 0);
    // The first close emptied the slot, so a second one is refused.
    EXPECT_EQ(Host_Close_Mutex(&host, kHostMutexBinQ), -1);
    EXPECT_EQ(Host_Close_Mutex(&host, 1), -1);
  });
}

TEST(HostServices, CalendarConversions) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  device.NewProcess(u"positor")->Run([] {
    HostCalRecord r{};
    // 2010-07-01 12:34:56 UTC = 1277987696 (a Thursday, day 181 of the year).
    Host_Split_Time(1277987696, &r);
    // Years count from 1900 and months from 0, so 110 and 6 mean July 2010.
    EXPECT_EQ(r.year, 110);
    EXPECT_EQ(r.month, 6);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 12);
    EXPECT_EQ(r.minute, 34);
    EXPECT_EQ(r.second, 56);
    EXPECT_EQ(r.weekday, 4);
    EXPECT_EQ(r.yearday, 181);
    EXPECT_EQ(r.daylight, 0);
    // Local time one hour east of UTC.
    ce::TIME_ZONE_INFORMATION tz{};
    // Bias is in minutes and is added to local time to get UTC, so -60 puts local time an hour
    // ahead: 12:34:56 becomes 13:34:56.
    tz.Bias = -60;
    ce::SetTimeZoneInformation(&tz);
    Host_Local_Time(1277987696, &r);
    EXPECT_EQ(r.hour, 13);
    // Converting the local record back must undo the same shift and return the starting seconds.
    EXPECT_EQ(Host_Make_Time(&r), 1277987696);
    HostCalTime now{};
    // Starts nonzero so that the check below proves the call wrote it.
    uint32_t word = 7;
    EXPECT_EQ(Host_Get_UTC_Time(&now, &word), 0);
    EXPECT_EQ(word, 0u);
    EXPECT_GE(now.year, 100);
  });
}

TEST(HostServices, TextConversionCapacity) {
  char16_t wide[6];
  // Five characters and the terminator fill the six places exactly.
  EXPECT_EQ(Host_To_Wide("COM3:", wide, 6), 1);
  EXPECT_EQ(std::u16string(wide), u"COM3:");
  wide[0] = u'x';
  // Six characters need seven places, so the call must refuse before writing anything.
  EXPECT_EQ(Host_To_Wide("COM12:", wide, 6), 0);
  EXPECT_EQ(wide[0], u'x');  // untouched
  char narrow[4];
  // The accented letter is outside ASCII and becomes a question mark; three characters and the
  // terminator just fit.
  EXPECT_EQ(Host_To_Narrow(u"a\u00e9b", narrow, 4), 1);
  EXPECT_STREQ(narrow, "a?b");
  EXPECT_EQ(Host_To_Narrow(u"abcd", narrow, 4), 0);
}
