/*
 * Runs OrbThread inside a simulated device on a virtual clock and watches it from outside. At
 * start the thread stores in the registry whether the module came up, then sleeps until the event
 * is signalled. Each wake-up steps the module until it returns non-zero, and after that the stop
 * flag can end the thread. The tests signal the event directly or let Orb_Hand_Over do it, and
 * they count steps to see how many passes ran.
 */
#include "engine/store/orb_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "engine/base/le_bytes.h"
#include "engine/store/orb_exchange.h"
#include "engine/store/tests/test_engine.h"
#include "platform/tests/test_device.h"

namespace {

// HKLM\NVQGPS "ORB", or -1 when missing.
int64_t Orb_Value() {
  ce::HKEY key{};
  // All failures give -1. A stored value is widened from unsigned 32 bits, so it can never be
  // mistaken for -1.
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", 0, ce::KEY_READ, &key) != ce::ERROR_SUCCESS) return -1;
  uint8_t data[4] = {};
  ce::DWORD type = 0, size = sizeof data;
  const ce::LONG r = ce::RegQueryValueEx(key, u"ORB", nullptr, &type, data, &size);
  ce::RegCloseKey(key);
  if (r != ce::ERROR_SUCCESS || type != ce::REG_DWORD || size != 4) return -1;
  return Le_Get_U32(data);
}

// A module that starts, counts its steps and ends each pass after three steps.
struct Counting {
  // Module functions receive no context pointer, so the active counter object is reached through
  // this static. Set it before the thread starts and clear it only after the thread has ended,
  // since the callbacks use it without a null check.
  static Counting*& Current() {
    static Counting* c = nullptr;
    return c;
  }
  // Atomic because the module's thread writes these while the test thread reads them.
  std::atomic<int> steps{0};
  std::atomic<int> due{0};
  std::atomic<int> last_week{-1};
  char path[64] = {};
};

const OrbModule kCounting{
    [](const char* dir) {
      std::snprintf(Counting::Current()->path, 64, "%s", dir);
      return 1;
    },
    [] { return 1; },
    [](int, const RawEphWords*) { return 0; },
    [](int, int) { return Counting::Current()->due.load(); },
    [](int week, int) {
      Counting::Current()->last_week = week;
      // Steps 1 and 2 return 0 and step 3 returns 1, so a pass adds three to the count. The count
      // runs on, and the next pass ends at 6.
      return ++Counting::Current()->steps % 3 == 0 ? 1 : 0;
    },
    [](int, int, uint8_t a[32]) {
      std::memset(a, 0, 32);
      return 1;
    },
    [](int, int, int, uint8_t r[48]) {
      std::memset(r, 0, 48);
      return 0;
    },
};

class OrbThreadTest : public ::testing::Test {
 protected:
  OrbThreadTest() : device_(ce::test::Options(dir_, ce::sim::ClockMode::Virtual)) {}
  // Must stay declared before device_: members are built in this order and the device's options
  // use the directory. Destruction runs the other way, so the device goes first.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
};

}  // namespace

TEST_F(OrbThreadTest, AbsentModuleStartsAndStops) {
  std::atomic<uint32_t> stop{0};
  OrbThreadArgs args{Orb_Absent_Module(), "\\ORB\\", 251, &stop, nullptr, nullptr};
  // Orb_Value never returns -2, so a leftover -2 would show that the body did not get as far as
  // reading it.
  int64_t orb = -2;
  ce::DWORD wait = 0, exit_code = 99;
  int64_t started = 0, ended = 0;
  device_.NewProcess(u"positor")->Run([&] {
    // args and stop live on the test's stack, so the thread has to be waited for before this
    // function returns.
    const ce::HANDLE t = ce::CreateThread(nullptr, 0, OrbThread, &args, 0, nullptr);
    ASSERT_TRUE(t);
    ce::Sleep(100);  // the thread writes "ORB" and waits
    orb = Orb_Value();
    // CreateThread is given no priority, so 251 must have been applied from args.
    EXPECT_EQ(ce::CeGetThreadPriority(t), 251);
    // Without a wake-up the thread keeps waiting, stop flag or not.
    stop = 1;
    EXPECT_EQ(ce::WaitForSingleObject(t, 2048), ce::WAIT_TIMEOUT);
    started = device_.NowMs();
    // The flag is set before the signal, so the thread finds it when it wakes. In the opposite
    // order it could finish its pass, see no stop and go back to sleep.
    Orb_Signal_Event();
    wait = ce::WaitForSingleObject(t, 1000);
    ended = device_.NowMs();
    ce::GetExitCodeThread(t, &exit_code);
    ce::CloseHandle(t);
  });
  // 0 is what Orb_Start gives for the absent module; a module that starts leaves 1, as the next
  // test shows.
  EXPECT_EQ(orb, 0);
  EXPECT_EQ(wait, ce::WAIT_OBJECT_0);
  EXPECT_EQ(exit_code, 0u);
  EXPECT_EQ(ended, started);  // no time passes: the pass ends at once
}

TEST_F(OrbThreadTest, PassRunsOnEachWakeUpWithTheCurrentTime) {
  Counting counting;
  Counting::Current() = &counting;
  std::atomic<uint32_t> stop{0};
  // Returning 0 reports a known time. The week 2300 must then arrive in the module's step call.
  auto now = [](void*, int* week, uint32_t* sow) {
    *week = 2300;
    *sow = 5000;
    return 0;
  };
  OrbThreadArgs args{&kCounting, "\\SDMMC\\orb\\", 251, &stop, now, nullptr};
  int64_t orb = -2;
  int after_first = -1, after_idle = -1;
  device_.NewProcess(u"positor")->Run([&] {
    const ce::HANDLE t = ce::CreateThread(nullptr, 0, OrbThread, &args, 0, nullptr);
    ce::Sleep(10);
    orb = Orb_Value();
    Orb_Signal_Event();
    ce::Sleep(10);
    after_first = counting.steps;
    // A minute of virtual time with no signal: the count must not move, so the thread has no
    // periodic wake-up of its own.
    ce::Sleep(60000);
    after_idle = counting.steps;
    stop = 1;
    Orb_Signal_Event();
    EXPECT_EQ(ce::WaitForSingleObject(t, 1000), ce::WAIT_OBJECT_0);
    ce::CloseHandle(t);
  });
  EXPECT_EQ(orb, 1);
  EXPECT_STREQ(counting.path, "\\SDMMC\\orb\\");
  EXPECT_EQ(after_first, 3);     // one pass: steps until non-zero
  EXPECT_EQ(after_idle, 3);      // asleep until the next wake-up
  EXPECT_EQ(counting.steps, 6);  // the stop wake-up still runs its pass
  EXPECT_EQ(counting.last_week, 2300);
  // Cleared only here, after the wait above has shown that the thread ended.
  Counting::Current() = nullptr;
}

TEST_F(OrbThreadTest, HandOverWakesTheThreadWhenWorkIsDue) {
  Counting counting;
  Counting::Current() = &counting;
  // Makes the module report that work is due, which is what lets the hand-over signal the event.
  counting.due = 1;
  std::atomic<uint32_t> stop{0};
  OrbThreadArgs args{&kCounting, "\\ORB\\", 251, &stop, nullptr, nullptr};
  int steps = -1;
  device_.NewProcess(u"positor")->Run([&] {
    const ce::HANDLE t = ce::CreateThread(nullptr, 0, OrbThread, &args, 0, nullptr);
    ce::Sleep(10);
    TestEngine e;
    e.ctx.orb_module = &kCounting;
    e.fake.eph_state[3] = 1;
    // Bit 3 is SV 4, the one SV with an ephemeris, so the batch is used up by the second call.
    e.fake.masks[0] = 1u << 3;
    Orb_Hand_Over(&e.ctx);  // forms the batch
    Orb_Hand_Over(&e.ctx);  // hands SV 4 over, work is due
    EXPECT_EQ(e.orb.event_set, 1);
    ce::Sleep(10);
    // Read before the stop signal, because that wake-up runs a further pass and would make the
    // count 6.
    steps = counting.steps;
    stop = 1;
    Orb_Signal_Event();
    EXPECT_EQ(ce::WaitForSingleObject(t, 1000), ce::WAIT_OBJECT_0);
    ce::CloseHandle(t);
  });
  EXPECT_EQ(steps, 3);
  // The counter object starts at -1, so a 0 proves that a step ran and was given week 0.
  EXPECT_EQ(counting.last_week, 0);  // time unknown: 0, 0
  Counting::Current() = nullptr;
}
