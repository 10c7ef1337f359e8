// Threads created suspended and resumed, and threads ended by another one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

std::atomic<int> g_ran{0};

HANDLE g_release;

DWORD CountAndWait(LPVOID) {
  ++g_ran;
  WaitForSingleObject(g_release, INFINITE);  // deaf to everything else
  return 7;
}

struct Case {
  const char* name;
  bool suspended;
  int resumes;     // ResumeThread calls before the check
  bool terminate;  // TerminateThread(…, 42) after the check
  int ranAtCheck;  // whether the body had started by then
  DWORD exitCode;  // once it has ended (the event set at the end)
};

class ThreadControlTest : public ::testing::TestWithParam<Case> {};

TEST_P(ThreadControlTest, SuspendedThreadsWaitForResumeAndTerminatedOnesEndAtTheirWait) {
  const Case& c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  g_ran = 0;
  device.NewProcess(u"app")->Run([&] {
    const HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    g_release = release;
    const HANDLE t = CreateThread(nullptr, 0, CountAndWait, nullptr, c.suspended ? CREATE_SUSPENDED : 0, nullptr);
    ASSERT_TRUE(t);
    for (int i = 0; i < c.resumes; ++i) EXPECT_EQ(ResumeThread(t), c.suspended && i == 0 ? 1u : 0u);
    Sleep(100);
    EXPECT_EQ(g_ran.load(), c.ranAtCheck);
    if (c.terminate) {
      EXPECT_TRUE(TerminateThread(t, 42));
      EXPECT_EQ(WaitForSingleObject(t, 1000), WAIT_OBJECT_0);
    }
    if (c.suspended && c.resumes == 0 && !c.terminate) ResumeThread(t);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(t, 1000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, c.exitCode);
    CloseHandle(t);
    CloseHandle(release);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadControlTest,
                         ::testing::Values(Case{"Running", false, 0, false, 1, 7},
                                           Case{"ResumingARunningThreadDoesNothing", false, 1, false, 1, 7},
                                           Case{"SuspendedUntilResumed", true, 0, false, 0, 7},
                                           Case{"Resumed", true, 1, false, 1, 7},
                                           Case{"TerminatedInItsWait", false, 0, true, 1, 42},
                                           Case{"TerminatedBeforeItRan", true, 0, true, 0, 42}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ThreadControl, BadHandlesAreRefused) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([] {
    EXPECT_EQ(ResumeThread(HANDLE{}), 0xFFFFFFFFu);
    EXPECT_FALSE(TerminateThread(HANDLE{}, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  });
}

// A process ended from outside: the clean-up of its main thread waits for a thread of its own
// that is still on its way out, so it never frees what that thread uses.
TEST(ThreadControl, AnEndingThreadWaitsForTheEndOfItsEndingSiblings) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  static std::atomic<bool> siblingGone{false};
  std::atomic<bool> waiting{false}, sawSiblingGone{false};
  std::atomic<DWORD> joined{0};
  siblingGone = false;
  auto p = device.StartProcess(u"app", [&]() -> DWORD {
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          struct Leaving {
            ~Leaving() {
              for (int i = 0; i < 20; ++i) Sleep(0);  // lets the main thread run meanwhile
              siblingGone = true;
            }
          } leaving;
          Sleep(INFINITE);
          return 0;
        },
        nullptr, 0, nullptr);
    struct Join {
      HANDLE thread;
      std::atomic<DWORD>& result;
      std::atomic<bool>& sawGone;
      ~Join() {
        result = WaitForSingleObject(thread, INFINITE);
        sawGone = siblingGone.load();
      }
    } join{worker, joined, sawSiblingGone};
    Sleep(10);
    waiting = true;
    Sleep(INFINITE);
    return 0;
  });
  while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p->Terminate(0);
  p->WaitForExit();
  EXPECT_EQ(joined.load(), WAIT_OBJECT_0);
  EXPECT_TRUE(sawSiblingGone);
}

}  // namespace
}  // namespace ce
