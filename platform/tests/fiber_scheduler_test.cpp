// Guest threads under virtual time run as fibers, one at a time: the order in which they run,
// yielding, exceptions in flight across switches, wake-ups from host threads, and the clock
// held by a host.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ce/kernel.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

struct OrderLog {
  HANDLE go = nullptr;
  std::vector<int> entries;
};

struct OrderArg {
  OrderLog* log;
  int index;
};

DWORD LogTwice(LPVOID p) {
  auto* a = static_cast<OrderArg*>(p);
  a->log->entries.push_back(a->index);
  WaitForSingleObject(a->log->go, INFINITE);
  a->log->entries.push_back(a->index);
  return 0;
}

// Threads run first come, first run: in the order they were started, and after a manual-reset
// event, in the order they began to wait for it. The same every time.
TEST(Fibers, ReadyThreadsRunInTheOrderTheyBecameReady) {
  for (int run = 0; run < 3; ++run) {
    test::TempDir dir;
    sim::Device device(test::Options(dir));
    OrderLog log;
    device.NewProcess(u"order")->Run([&] {
      log.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
      std::vector<OrderArg> args(5);
      std::vector<HANDLE> threads;
      for (int i = 0; i < 5; ++i) {
        args[i] = {&log, i};
        threads.push_back(CreateThread(nullptr, 0, LogTwice, &args[i], 0, nullptr));
      }
      Sleep(10);
      SetEvent(log.go);
      for (HANDLE t : threads) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
      }
      CloseHandle(log.go);
    });
    EXPECT_EQ(log.entries, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4})) << "run " << run;
  }
}

// Sleep(0) lets the other ready threads run first; the clock does not move meanwhile.
TEST(Fibers, SleepZeroLetsTheOtherReadyThreadsRun) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  int spins = 0;
  DWORD seen_at = 1;
  device.NewProcess(u"yield")->Run([&] {
    bool flag = false;
    const HANDLE setter = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          *static_cast<bool*>(p) = true;
          return 0;
        },
        &flag, 0, nullptr);
    while (!flag) {
      ++spins;
      Sleep(0);
    }
    seen_at = GetTickCount();
    WaitForSingleObject(setter, INFINITE);
    CloseHandle(setter);
  });
  EXPECT_EQ(spins, 1);
  EXPECT_EQ(seen_at, 0u);
}

// A thread switched out inside a handler still has its own exception to rethrow, although
// another thread caught one meanwhile and is still inside its handler.
TEST(Fibers, EachThreadKeepsItsOwnExceptionInFlight) {
  struct Result {
    std::string rethrown;
    int uncaught_in_handler = -1;
  };
  struct Arg {
    const char* what;
    DWORD sleep_ms;
    Result result;
  };
  auto body = [](LPVOID p) -> DWORD {
    auto* a = static_cast<Arg*>(p);
    try {
      throw std::runtime_error(a->what);
    } catch (const std::exception&) {
      Sleep(a->sleep_ms);  // the other thread throws and catches meanwhile
      a->result.uncaught_in_handler = std::uncaught_exceptions();
      try {
        throw;
      } catch (const std::exception& again) {
        a->result.rethrown = again.what();
      }
    }
    return 0;
  };
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  Arg first{"first", 5, {}};
  Arg second{"second", 10, {}};
  device.NewProcess(u"exceptions")->Run([&] {
    const HANDLE a = CreateThread(nullptr, 0, body, &first, 0, nullptr);
    const HANDLE b = CreateThread(nullptr, 0, body, &second, 0, nullptr);
    WaitForSingleObject(a, INFINITE);
    WaitForSingleObject(b, INFINITE);
    CloseHandle(a);
    CloseHandle(b);
  });
  EXPECT_EQ(first.result.rethrown, "first");
  EXPECT_EQ(second.result.rethrown, "second");
  EXPECT_EQ(first.result.uncaught_in_handler, 0);
  EXPECT_EQ(second.result.uncaught_in_handler, 0);
}

// Every guest thread waits without a time-out: a host thread's request to end the process
// still reaches them.
TEST(Fibers, HostThreadReachesThreadsThatWaitForEver) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto p = device.StartProcess(u"forever", [] {
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const HANDLE helper = CreateThread(
        nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(*static_cast<HANDLE*>(e), INFINITE); }, &never,
        0, nullptr);
    WaitForSingleObject(never, INFINITE);
    CloseHandle(helper);
    return DWORD{0};
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(p->HasExited());
  p->Terminate(7);
  EXPECT_EQ(p->WaitForExit(), 7u);
}

// A deep call chain fits on a guest thread's stack as on a host thread's.
TEST(Fibers, DeepCallChainFits) {
  struct Deep {
    static int Down(int n) {
      volatile char frame[4096];
      frame[0] = 1;
      return n == 0 ? 0 : Down(n - 1) + frame[0];
    }
  };
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  int depth = 0;
  device.NewProcess(u"deep")->Run([&] {
    Sleep(1);  // on the fiber's own stack after a switch
    depth = Deep::Down(1000);
  });
  EXPECT_EQ(depth, 1000);
}

// While a host holds the clock, guest threads that wait with time-outs wait; when it lets go,
// the clock moves on at once.
TEST(VirtualTime, HeldClockStandsStillForTheHost) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.HoldClock();
  DWORD woke_at = 0;
  auto p = device.StartProcess(u"sleeper", [&] {
    Sleep(1000);
    woke_at = GetTickCount();
    return DWORD{0};
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(device.NowMs(), 0);
  EXPECT_FALSE(p->HasExited());
  device.ReleaseClock();
  p->WaitForExit();
  EXPECT_EQ(woke_at, 1000u);
}

// A process that wakes first (a host's observer) runs before the other threads due at the same
// millisecond, the one whose own wait moved the clock there included: what it sees at its time
// is the device as it stood when that time came, however the threads' waits began.
TEST(VirtualTime, AProcessThatWakesFirstRunsFirstAtItsTime) {
  for (const bool first : {false, true}) {
    test::TempDir dir;
    sim::Device device(test::Options(dir));
    std::vector<std::string> order;  // the fibers run one at a time
    // Held until the program runs, so the clock cannot move on with the observer alone asleep.
    device.HoldClock();
    auto observer = device.NewProcess(u"observer");
    if (first) observer->WakeFirst();
    observer->StartThread([&] {
      Sleep(100);
      order.push_back("observer");
      return DWORD{0};
    });
    // Its wait begins last and moves the clock to 100 ms.
    auto device_program = device.StartProcess(u"program", [&] {
      device.ReleaseClock();  // the observer's wait began before: the fibers run in turn
      Sleep(100);
      order.push_back("program");
      Sleep(50);
      return DWORD{0};
    });
    device_program->WaitForExit();
    observer->Terminate(0);
    observer->WaitForExit();
    EXPECT_EQ(order, first ? (std::vector<std::string>{"observer", "program"})
                           : (std::vector<std::string>{"program", "observer"}));
  }
}

}  // namespace
}  // namespace ce
