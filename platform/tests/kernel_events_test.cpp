/*
 * Checks what setting and pulsing do to manual-reset and auto-reset events, and how named events
 * are shared. The parameterised test blocks a given number of threads on one event, performs the
 * operation, joins the threads, then compares the number woken and the state left behind. The
 * named test follows one name through creation, a second open, a clash with a mutex and release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ce/kernel.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

enum class Op { Set, Pulse };

struct EventCase {
  bool manual;
  Op op;
  int waiters;
  int expected_woken;
  bool expected_signalled_after;
};

class EventTest : public ::testing::TestWithParam<EventCase> {};

struct WaiterArgs {
  HANDLE event;
  std::atomic<int>* woken;
};

// Counts only real wake-ups: a waiter the operation passes over times out after 1000 ms and ends
// uncounted, so the joins in the test still finish.
DWORD Waiter(LPVOID p) {
  auto* args = static_cast<WaiterArgs*>(p);
  if (WaitForSingleObject(args->event, 1000) == WAIT_OBJECT_0) ++*args->woken;
  return 0;
}

// In virtual time the signaller's first Sleep ends only once every waiter is blocked in its
// wait, so the operation always meets exactly the given number of waiters.
TEST_P(EventTest, WakesTheRightNumberOfWaitersAndLeavesTheRightState) {
  const EventCase c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto process = device.NewProcess(u"events");
  process->Run([&] {
    const HANDLE event = CreateEvent(nullptr, c.manual, FALSE, nullptr);
    ASSERT_TRUE(event);
    std::atomic<int> woken{0};
    // All waiters share this one object on the stack, which is sound because they are joined
    // before it goes out of scope.
    WaiterArgs args{event, &woken};
    std::vector<HANDLE> threads;
    for (int i = 0; i < c.waiters; ++i) threads.push_back(CreateThread(nullptr, 0, Waiter, &args, 0, nullptr));
    Sleep(100);
    ASSERT_TRUE(c.op == Op::Set ? SetEvent(event) : PulseEvent(event));
    for (HANDLE t : threads) {
      EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
      CloseHandle(t);
    }
    // Read only after the joins, when no waiter can still add to it.
    EXPECT_EQ(woken.load(), c.expected_woken);
    // A zero wait probes the state without blocking. On an auto-reset event a successful probe
    // also consumes the signal, so it can be made only once.
    EXPECT_EQ(WaitForSingleObject(event, 0) == WAIT_OBJECT_0, c.expected_signalled_after);
    CloseHandle(event);
  });
}

// A set manual event wakes everyone and stays signalled. A set auto event releases one waiter and
// is used up by it, so with two waiters one wakes, and with none the signal remains. A pulse
// leaves the event unsignalled in each row, even when nobody was waiting.
INSTANTIATE_TEST_SUITE_P(
    ManualAutoSetPulse, EventTest,
    ::testing::Values(EventCase{true, Op::Set, 0, 0, true}, EventCase{true, Op::Set, 1, 1, true},
                      EventCase{true, Op::Set, 2, 2, true}, EventCase{true, Op::Pulse, 0, 0, false},
                      EventCase{true, Op::Pulse, 1, 1, false}, EventCase{true, Op::Pulse, 2, 2, false},
                      EventCase{false, Op::Set, 0, 0, true}, EventCase{false, Op::Set, 1, 1, false},
                      EventCase{false, Op::Set, 2, 1, false}, EventCase{false, Op::Pulse, 0, 0, false},
                      EventCase{false, Op::Pulse, 1, 1, false}, EventCase{false, Op::Pulse, 2, 1, false}),
    [](const auto& info) {
      const EventCase& c = info.param;
      return std::string(c.manual ? "Manual" : "Auto") + (c.op == Op::Set ? "Set" : "Pulse") +
             std::to_string(c.waiters) + "Waiters";
    });

TEST(Event, NamedEventIsOpenedNotCreatedTwice) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    const HANDLE a = CreateEvent(nullptr, TRUE, FALSE, u"vcom_event");
    EXPECT_EQ(GetLastError(), 0u);
    // Asks for auto-reset and signalled, the opposite of the first call; both are ignored because
    // the name exists.
    const HANDLE b = CreateEvent(nullptr, FALSE, TRUE, u"vcom_event");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(a, b);
    // The second create did not change the first's kind or state.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    // Setting through one handle shows on the other, so the two differing handles name the same
    // event.
    SetEvent(b);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // manual reset
    // A name held by another kind is refused.
    EXPECT_FALSE(CreateMutex(nullptr, FALSE, u"vcom_event"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(a);
    CloseHandle(b);
    // Once every handle is closed the name is free again.
    const HANDLE c = CreateEvent(nullptr, FALSE, FALSE, u"vcom_event");
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(c);
  });
}

}  // namespace
}  // namespace ce
