/*
 * Checks how guest threads block and wake: waits on several events, mutex ownership and
 * abandonment, and critical sections. Each test runs its guest code in a process of a fresh device
 * and starts helper threads that receive a pointer to shared data or open an object by name.
 * Helpers are waited for before their data or handles go away. Elapsed ticks are compared exactly,
 * so the tests depend on a device clock that moves with sleeps and timeouts and not with computing
 * time.
 */
#include <gtest/gtest.h>

#include "ce/kernel.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

struct MultiCase {
  const char* name;
  std::vector<int> set_before;  // events set before the wait
  int set_later;                // event set by another thread at 300 ms, or -1
  DWORD timeout;
  DWORD expected;
  // Ticks the wait itself should take, counted from just before the call.
  DWORD expected_tick;
};

class WaitMultipleTest : public ::testing::TestWithParam<MultiCase> {};

// Lives on the waiting thread's stack, so the helper that reads it must end before that scope
// does.
struct Later {
  HANDLE event;
};

DWORD SetAfter300(LPVOID p) {
  Sleep(300);
  SetEvent(static_cast<Later*>(p)->event);
  return 0;
}

TEST_P(WaitMultipleTest, ReturnsLowestSignalledIndexOrTimesOut) {
  const MultiCase c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([&] {
    HANDLE events[3];
    // Auto-reset events that start unsignalled.
    for (auto& e : events) e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    for (int i : c.set_before) SetEvent(events[i]);
    Later later{c.set_later >= 0 ? events[c.set_later] : HANDLE{}};
    HANDLE thread = c.set_later >= 0 ? CreateThread(nullptr, 0, SetAfter300, &later, 0, nullptr) : HANDLE{};
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, c.timeout), c.expected);
    EXPECT_EQ(GetTickCount() - start, c.expected_tick);
    if (thread) {
      // Needed even after a timeout: in SetLaterAfterTimeout the wait ends at 200 ms while the
      // helper sets its event at 300 ms. Closing the events first would leave the helper with a
      // closed handle.
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    for (auto& e : events) CloseHandle(e);
  });
}

// The first case signals event 2 before event 1 and still expects index 1, so the order of
// signalling does not matter, just the position in the array.
INSTANTIATE_TEST_SUITE_P(Cases, WaitMultipleTest,
                         ::testing::Values(MultiCase{"LowestOfTwoSignalled", {2, 1}, -1, 1000, WAIT_OBJECT_0 + 1, 0},
                                           MultiCase{"OnlyLast", {2}, -1, 1000, WAIT_OBJECT_0 + 2, 0},
                                           MultiCase{"NoneZeroTimeout", {}, -1, 0, WAIT_TIMEOUT, 0},
                                           MultiCase{"NoneTimesOut", {}, -1, 500, WAIT_TIMEOUT, 500},
                                           MultiCase{"SetLaterWithinTimeout", {}, 2, 1000, WAIT_OBJECT_0 + 2, 300},
                                           MultiCase{"SetLaterAfterTimeout", {}, 0, 200, WAIT_TIMEOUT, 200},
                                           MultiCase{"SetLaterNoTimeout", {}, 1, INFINITE, WAIT_OBJECT_0 + 1, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaitMultiple, RefusesWaitAllAndBadHandles) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    HANDLE h[2] = {CreateEvent(nullptr, TRUE, TRUE, nullptr), HANDLE{0x12345678u}};
    // Wait-all is refused even for one handle whose event is already signalled, so the failure
    // comes from the flag and not from the event's state.
    EXPECT_EQ(WaitForMultipleObjects(1, h, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The signalled event at index 0 does not rescue the call: one bad handle makes the whole wait
    // fail.
    EXPECT_EQ(WaitForMultipleObjects(2, h, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(h[0]);
    // A closed handle is stale for good: handle values are never reused.
    EXPECT_EQ(WaitForSingleObject(h[0], 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(h[0]));
  });
}

DWORD TakeMutexAndEnd(LPVOID) {
  // This handle is not closed here, which lets the test reach the same mutex by name after the
  // thread has ended.
  const HANDLE m = CreateMutex(nullptr, TRUE, u"NVQ_MUTEX_MSG_CNT");
  WaitForSingleObject(m, INFINITE);  // re-entrant: owned twice now
  return 7;                          // ends without releasing
}

TEST(Mutex, AbandonedByEndingThreadIsReportedOnce) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    const HANDLE thread = CreateThread(nullptr, 0, TakeMutexAndEnd, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    const HANDLE m = CreateMutex(nullptr, FALSE, u"NVQ_MUTEX_MSG_CNT");
    const HANDLE other = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const HANDLE both[2] = {other, m};
    // The event at index 0 is unsignalled, so the mutex at index 1 satisfies the wait. The wait
    // also grants ownership, counted afresh: one release is enough although the ended thread had
    // taken the mutex twice.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the abandoned state is gone
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(m);
    CloseHandle(other);
    CloseHandle(thread);
  });
}

// Returns the wait result as the thread's exit code. The zero timeout keeps it from blocking on a
// held mutex.
DWORD TryTakeMutex(LPVOID p) { return WaitForSingleObject(*static_cast<HANDLE*>(p), 0); }

TEST(Mutex, IsReentrantAndHeldUntilLastRelease) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
    // Creation took the mutex once and this wait makes it two, so the release below brings the
    // count back to one.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    // The attempt needs a thread of its own, because a wait by the owner would succeed and just
    // raise the count.
    auto other_try = [&] {
      const HANDLE t = CreateThread(nullptr, 0, TryTakeMutex, &m, 0, nullptr);
      WaitForSingleObject(t, INFINITE);
      DWORD code = 0;
      GetExitCodeThread(t, &code);
      CloseHandle(t);
      return code;
    };
    EXPECT_EQ(other_try(), WAIT_TIMEOUT);  // still owned once
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(other_try(), WAIT_OBJECT_0);  // free now; the trying thread ends owning it
    // The helper took the free mutex and ended without releasing it, so the next owner is told
    // that it was abandoned.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0);
    CloseHandle(m);
  });
}

struct CsShared {
  CRITICAL_SECTION cs;
  LONG inside = 0;
  LONG overlaps = 0;
};

DWORD CsWorker(LPVOID p) {
  auto* s = static_cast<CsShared*>(p);
  for (int i = 0; i < 50; ++i) {
    EnterCriticalSection(&s->cs);
    EnterCriticalSection(&s->cs);
    // The increment returns the new value: 1 when this thread is alone inside, 2 or more when
    // another is there too. The sleep that follows gives the other threads time to get in if the
    // lock did not hold.
    if (InterlockedIncrement(&s->inside) != 1) InterlockedIncrement(&s->overlaps);
    Sleep(1);
    InterlockedDecrement(&s->inside);
    LeaveCriticalSection(&s->cs);
    // Two leaves match the two enters; with just one, the section would stay owned and the other
    // workers would wait forever.
    LeaveCriticalSection(&s->cs);
  }
  return 0;
}

TEST(CriticalSection, ExcludesOtherThreads) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    CsShared s;
    InitializeCriticalSection(&s.cs);
    HANDLE t[3];
    for (auto& h : t) h = CreateThread(nullptr, 0, CsWorker, &s, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(1, &t[0], FALSE, INFINITE), WAIT_OBJECT_0);
    WaitForSingleObject(t[1], INFINITE);
    WaitForSingleObject(t[2], INFINITE);
    EXPECT_EQ(s.overlaps, 0);
    EXPECT_EQ(GetTickCount(), 150u);  // 150 one-millisecond sleeps, one at a time
    for (auto& h : t) CloseHandle(h);
    DeleteCriticalSection(&s.cs);
  });
}

}  // namespace
}  // namespace ce
