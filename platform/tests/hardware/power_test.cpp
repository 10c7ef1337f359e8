// Battery and charger scripts, suspend and wake, power notification queues, activity.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ce/msgqueue.h"
#include "ce/power.h"
#include "ce/registry.h"
#include "ce/sim/power.h"
#include "ce/systime.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

// These tests drive simulated power and time: the host scripts the battery or the length of a
// suspend, and guest code sleeps, suspends and reads the results through the device API. Waiting
// moves the device's own clock, which is why times can be compared exactly. The suspend test also
// passes power notices through a message queue, whose limits and timeouts are tested separately.
// Registry and activity state stay with the device between guest processes, so the host can check
// them afterwards.
TEST(Battery, ScriptedDrainAndChargerUnplugAsAProgramReadsThem) {
  ce::test::TempDevice device;
  // On the charger until 10 s, unplugged, then drained from 100 % to 10 % over 90 s.
  ce::sim::SetBatteryScript(
      *device,
      {{0, 1, 60, true, {}}, {10000, 0, 100, false, {}}, {100000, 0, 10, false, {}}, {200000, 0, 3, false, {}}});
  struct Reading {
    int64_t atMs;
    uint8_t ac, flag, percent;
  };
  // On battery the charge runs in a straight line between script entries, and halves round up. At
  // 55500 ms, 45500 of 90000 ms have passed, so 100 - 45.5 = 54.5 reads as 55. On the charger the
  // level stays at 60 and does not climb towards the next entry; after the last entry it stays at
  // 3.
  const Reading expected[] = {
      {1500, 1, ce::BATTERY_FLAG_CHARGING, 60},  {9000, 1, ce::BATTERY_FLAG_CHARGING, 60},
      {10500, 0, ce::BATTERY_FLAG_HIGH, 100},    {55500, 0, ce::BATTERY_FLAG_HIGH, 55},
      {91500, 0, ce::BATTERY_FLAG_LOW, 19},      {150000, 0, ce::BATTERY_FLAG_LOW, 7},
      {201000, 0, ce::BATTERY_FLAG_CRITICAL, 3},
  };
  std::vector<Reading> seen;
  RunGuest(*device, [&] {
    for (const Reading& r : expected) {
      // Sleeps only for what remains until the reading. The rows must be in ascending time order,
      // as a negative difference would turn into a very long unsigned sleep.
      ce::Sleep(static_cast<DWORD>(r.atMs - ce::GetTickCount()));
      ce::SYSTEM_POWER_STATUS_EX2 s{};
      // The call returns the number of bytes filled in. A failure here ends the guest lambda
      // early, which the size check below then reports.
      ASSERT_EQ(ce::GetSystemPowerStatusEx2(&s, sizeof s, TRUE), sizeof s);
      seen.push_back({static_cast<int64_t>(ce::GetTickCount()), s.ACLineStatus, s.BatteryFlag, s.BatteryLifePercent});
    }
  });
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].atMs, expected[i].atMs);
    EXPECT_EQ(seen[i].ac, expected[i].ac) << "at " << expected[i].atMs;
    EXPECT_EQ(seen[i].flag, expected[i].flag) << "at " << expected[i].atMs;
    EXPECT_EQ(seen[i].percent, expected[i].percent) << "at " << expected[i].atMs;
  }
}

TEST(Battery, ShortRecordGetsOnlyWhatFits) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    uint8_t three[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // With room for 3 bytes the call fills 3 and returns 3. The fourth byte keeps its 9, which
    // shows that the limit is respected.
    EXPECT_EQ(ce::GetSystemPowerStatusEx2(reinterpret_cast<ce::SYSTEM_POWER_STATUS_EX2*>(three), 3, TRUE), 3u);
    EXPECT_EQ(three[0], ce::AC_LINE_ONLINE);
    EXPECT_EQ(three[3], 9);
    // A null record gives 0 even though the stated size is large enough.
    EXPECT_EQ(ce::GetSystemPowerStatusEx2(nullptr, 56, TRUE), 0u);
  });
}

// Empties the queue without waiting: the timeout is 0, so the first failed read ends the loop.
// Only the header of each notice is kept, in order of arrival.
std::vector<ce::POWER_BROADCAST_HEADER> DrainNotices(ce::HANDLE queue) {
  std::vector<ce::POWER_BROADCAST_HEADER> out;
  // Matches the 216-byte message limit of the queue in the suspend test. A buffer smaller than a
  // message would make the read fail and end the loop with notices still queued.
  uint8_t buffer[216];
  DWORD read = 0;
  DWORD flags = 0;
  while (ce::ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags)) {
    ce::POWER_BROADCAST_HEADER h{};
    // Copying avoids reading the header through a byte buffer that may not be aligned for it.
    std::memcpy(&h, buffer, sizeof h);
    out.push_back(h);
  }
  return out;
}

TEST(Suspend, WakeSetsTheRegisteredEventNotifiesQueuesAndJumpsTheClock) {
  ce::test::TempDevice device;
  // One hour in milliseconds, which explains the hour step and the equal minutes below.
  ce::sim::SetSuspendDuration(*device, 3600000);
  RunGuest(*device, [&] {
    // The event resets itself when a wait succeeds. The wait after the first wake therefore clears
    // it, and the timeout after the second wake proves that it was not set again.
    ce::HANDLE wake = ce::CreateEvent(nullptr, FALSE, FALSE, u"SYSWAKEUPEVENT");
    ASSERT_TRUE(
        ce::CeRunAppAtEvent(u"\\\\.\\Notifications\\NamedEvents\\SYSWAKEUPEVENT", ce::NOTIFICATION_EVENT_WAKEUP));
    // Room for 3 messages of up to 216 bytes, opened for reading. One suspend and wake produces
    // exactly 3 notices.
    ce::MSGQUEUEOPTIONS options{sizeof(ce::MSGQUEUEOPTIONS), 0, 3, 216, TRUE};
    ce::HANDLE queue = ce::CreateMsgQueue(nullptr, &options);
    ce::HANDLE notifications = ce::RequestPowerNotifications(queue, ce::POWER_NOTIFY_ALL);
    ASSERT_TRUE(notifications);

    ce::SYSTEMTIME before{}, after{};
    ce::GetSystemTime(&before);
    const DWORD tick = ce::GetTickCount();
    // The call returns only after the wake, so the lines below already see the resumed device.
    ce::GwesPowerOffSystem();
    ce::GetSystemTime(&after);
    // The tick count stands still during the suspend, while the system time moves on by the full
    // hour.
    EXPECT_EQ(ce::GetTickCount(), tick);
    // The remainder covers a suspend that starts at 23 hours and ends at 0.
    EXPECT_EQ(after.wHour, (before.wHour + 1) % 24);
    EXPECT_EQ(after.wMinute, before.wMinute);
    EXPECT_EQ(ce::WaitForSingleObject(wake, 0), ce::WAIT_OBJECT_0);

    const auto notices = DrainNotices(queue);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].Message, ce::PBT_TRANSITION);
    EXPECT_EQ(notices[0].Flags, ce::POWER_STATE_SUSPEND);
    EXPECT_EQ(notices[1].Message, ce::PBT_RESUME);
    EXPECT_EQ(notices[2].Message, ce::PBT_TRANSITION);
    EXPECT_EQ(notices[2].Flags, ce::POWER_STATE_ON);

    // Unregistered and stopped: the next wake leaves both alone.
    ASSERT_TRUE(ce::CeRunAppAtEvent(u"\\\\.\\Notifications\\NamedEvents\\SYSWAKEUPEVENT", ce::NOTIFICATION_EVENT_NONE));
    EXPECT_EQ(ce::StopPowerNotifications(notifications), 0u);
    ce::GwesPowerOffSystem();
    EXPECT_EQ(ce::WaitForSingleObject(wake, 0), ce::WAIT_TIMEOUT);
    EXPECT_TRUE(DrainNotices(queue).empty());
  });
  const auto events = ce::sim::PowerEvents(*device);
  // Two suspends leave two events each. The second pair is recorded although the guest had stopped
  // its notifications by then.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, ce::sim::PowerEventKind::Suspend);
  EXPECT_EQ(events[1].utcMs - events[0].utcMs, 3600000);
}

TEST(MessageQueue, BoundedQueueReadsInOrderAndTimesOutInDeviceTime) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    ce::MSGQUEUEOPTIONS readOptions{sizeof(ce::MSGQUEUEOPTIONS), 0, 2, 8, TRUE};
    ce::MSGQUEUEOPTIONS writeOptions{sizeof(ce::MSGQUEUEOPTIONS), 0, 2, 8, FALSE};
    ce::HANDLE reader = ce::CreateMsgQueue(u"q", &readOptions);
    ce::HANDLE writer = ce::CreateMsgQueue(u"q", &writeOptions);
    // The second handle opens the same named queue. The error only says that it existed; the
    // handle still works.
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(ce::WriteMsgQueue(writer, "one", 3, 0, 0));
    EXPECT_TRUE(ce::WriteMsgQueue(writer, "two!", 4, 0, 0));
    const DWORD start = ce::GetTickCount();
    // Two unread messages fill the queue, so this write waits its full 250 ms and then gives up.
    EXPECT_FALSE(ce::WriteMsgQueue(writer, "full", 4, 250, 0));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_TIMEOUT);
    EXPECT_EQ(ce::GetTickCount() - start, 250u);
    // The queue is still full here, yet 9 bytes against a limit of 8 reports the size error, so
    // the length is judged before the lack of room.
    EXPECT_FALSE(ce::WriteMsgQueue(writer, "too long!", 9, 0, 0));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INSUFFICIENT_BUFFER);

    char buffer[8] = {};
    DWORD read = 0, flags = 0;
    EXPECT_FALSE(ce::ReadMsgQueue(reader, buffer, 2, &read, 0, &flags));  // the message stays
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(ce::ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    // Messages carry no terminating null, so the string is built from the returned length.
    EXPECT_EQ(std::string(buffer, read), "one");
    EXPECT_TRUE(ce::ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(std::string(buffer, read), "two!");
    EXPECT_FALSE(ce::ReadMsgQueue(reader, buffer, sizeof buffer, &read, 400, &flags));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_TIMEOUT);
    // 250 ms from the blocked write plus 400 ms from the empty read make 650, so the other calls
    // take no device time.
    EXPECT_EQ(ce::GetTickCount() - start, 650u);
    EXPECT_FALSE(ce::ReadMsgQueue(writer, buffer, sizeof buffer, &read, 0, &flags));  // wrong direction
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
  });
}

TEST(Activity, IdleTimeoutsFollowTheRegistryAndTheLastActivity) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    ce::HKEY key;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts", 0,
                                 nullptr, 0, 0, nullptr, &key, nullptr),
              ce::ERROR_SUCCESS);
    // The values count in seconds: after the 40000 ms sleep below, 40 is past the idle limit of 30
    // but short of the suspend limit of 120.
    const DWORD idle = 30, suspend = 120;
    ce::RegSetValueEx(key, u"ACUserIdle", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&idle), 4);
    ce::RegSetValueEx(key, u"ACSuspend", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&suspend), 4);
    ce::RegCloseKey(key);
    ce::Sleep(40000);
  });
  auto state = ce::sim::GetActivityState(*device);
  EXPECT_TRUE(state.userIdle);
  EXPECT_FALSE(state.suspendDue);
  // The reset comes from a new process, yet it clears the idle time of the whole device.
  RunGuest(*device, [] { ce::SystemIdleTimerReset(); });
  state = ce::sim::GetActivityState(*device);
  EXPECT_FALSE(state.userIdle);
  // No device time passes between the reset and this reading, so the idle time is exactly 0.
  EXPECT_EQ(state.idleMs, 0);
}

}  // namespace
