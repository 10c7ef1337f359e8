/*
 * Checks how device time moves under the two clock modes. On the virtual clock, time stands still
 * while a guest thread runs and moves on when the threads wait, so long sleeps cost little host
 * time and tick counts can be compared exactly. Processes of one device read the same clock. On
 * the real clock a wait takes host time, so only a lower bound is checked.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "ce/kernel.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

struct Ticker {
  HANDLE stop;
  int wakes = 0;
  std::vector<DWORD> ticks;
};

// One wait serves as both timer and stop signal: a time-out counts as a tick, and the set event
// ends the loop.
DWORD TickEvery2000(LPVOID p) {
  auto* t = static_cast<Ticker*>(p);
  while (WaitForSingleObject(t->stop, 2000) == WAIT_TIMEOUT) {
    ++t->wakes;
    t->ticks.push_back(GetTickCount());
  }
  return 0;
}

// 14 s of device time pass in a blink: the test asserts the count, not the wall time.
TEST(VirtualTime, ThreadWaiting2000msWakesSevenTimesIn14s) {
  test::TempDir dir;
  sim::Device device(test::Options(dir, sim::ClockMode::Virtual));
  Ticker ticker;
  device.NewProcess(u"ticker")->Run([&] {
    ticker.stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, TickEvery2000, &ticker, 0, nullptr);
    // This sleep and the seventh wait both end at 14000; the test expects that wait to time out
    // before it can see the stop event.
    Sleep(14000);
    SetEvent(ticker.stop);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(GetTickCount(), 14000u);
    CloseHandle(thread);
  });
  EXPECT_EQ(ticker.wakes, 7);
  EXPECT_EQ(ticker.ticks, (std::vector<DWORD>{2000, 4000, 6000, 8000, 10000, 12000, 14000}));
  EXPECT_EQ(device.NowMs(), 14000);
}

TEST(VirtualTime, ClockStandsStillWhileAThreadRuns) {
  test::TempDir dir;
  sim::Device device(test::Options(dir, sim::ClockMode::Virtual));
  device.NewProcess(u"p")->Run([] {
    const DWORD start = GetTickCount();
    // volatile keeps the compiler from dropping the loop.
    volatile double x = 0;
    for (int i = 0; i < 1000000; ++i) x = x + i;
    EXPECT_EQ(GetTickCount(), start);
    Sleep(250);
    EXPECT_EQ(GetTickCount(), start + 250);
  });
}

DWORD Peer(LPVOID p) {
  auto* sent = static_cast<std::vector<DWORD>*>(p);
  for (int i = 0; i < 3; ++i) {
    Sleep(1000);
    sent->push_back(GetTickCount());
  }
  return 0;
}

// Two processes (an engine and a simulated peer) share one clock.
TEST(VirtualTime, PeerProcessRunsOnTheSameClock) {
  test::TempDir dir;
  sim::Device device(test::Options(dir, sim::ClockMode::Virtual));
  std::vector<DWORD> sent;
  auto peer = device.StartProcess(u"bbsim", [&] { return Peer(&sent); });
  // Ends at 2500, between the peer's second and third entries; the peer still runs on to 3000.
  device.NewProcess(u"engine")->Run([] { Sleep(2500); });
  EXPECT_EQ(peer->WaitForExit(), 0u);
  EXPECT_EQ(sent, (std::vector<DWORD>{1000, 2000, 3000}));
}

TEST(RealTime, WaitTimesOutOnTheHostClock) {
  test::TempDir dir;
  sim::Device device(test::Options(dir, sim::ClockMode::Real));
  device.NewProcess(u"p")->Run([] {
    const HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(e, 30), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount() - start, 30u);
    CloseHandle(e);
  });
}

}  // namespace
}  // namespace ce
