#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/process_local.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

sim::ProcessLocal<int> g_instance_count;  // a library global, one per process
sim::ProcessLocal<int> g_start_value{42};
sim::SharedSection<int> g_shared_counter;  // a shared data section

TEST(GuestProcesses, ShareNamedObjectsAndRegistryButNotProcessLocalState) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto engine = device.NewProcess(u"Positor");
  auto client = device.NewProcess(u"Startdeck");
  HANDLE engine_event{};
  engine->Run([&] {
    engine_event = CreateEvent(nullptr, FALSE, FALSE, u"vcom_read_event");
    const HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8384, u"vcom_cb");
    auto* block = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    block[0] = 1;
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"NVQGPS", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    const DWORD status = 1;
    RegSetValueEx(key, u"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), 4);
    RegCloseKey(key);
    *g_instance_count = 1;
    *g_shared_counter = 10;
    EXPECT_EQ(*g_start_value, 42);
    *g_start_value = 7;
  });
  client->Run([&] {
    const HANDLE e = CreateEvent(nullptr, FALSE, FALSE, u"vcom_read_event");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    const HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8384, u"vcom_cb");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* block = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(block[0], 1);
    HKEY key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"nvqgps", 0, 0, &key), ERROR_SUCCESS);
    DWORD status = 0;
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(key, u"STATUS", nullptr, nullptr, reinterpret_cast<BYTE*>(&status), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(status, 1u);
    RegCloseKey(key);
    EXPECT_EQ(*g_instance_count, 0);  // its own copy
    EXPECT_EQ(*g_start_value, 42);
    EXPECT_EQ(*g_shared_counter, 10);
    ++*g_shared_counter;
    SetEvent(e);  // wakes the engine's handle to the same event
  });
  engine->Run([&] {
    EXPECT_EQ(WaitForSingleObject(engine_event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(*g_instance_count, 1);
    EXPECT_EQ(*g_start_value, 7);
    EXPECT_EQ(*g_shared_counter, 11);
  });
}

DWORD HoldMutexAndWait(LPVOID) {
  CreateMutex(nullptr, TRUE, u"vcom_mtx");
  const HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);  // unwinds from here when the process ends
  return 0;
}

TEST(GuestProcesses, TerminatedProcessUnwindsItsThreadsAndAbandonsMutexes) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto victim = device.StartProcess(u"victim", [] {
    const HANDLE t = CreateThread(nullptr, 0, HoldMutexAndWait, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    return DWORD{0};
  });
  auto observer = device.NewProcess(u"observer");
  HANDLE m{};
  observer->Run([&] {
    Sleep(100);  // lets the victim take the mutex
    m = CreateMutex(nullptr, FALSE, u"vcom_mtx");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  });
  victim->Terminate(9);
  EXPECT_EQ(victim->WaitForExit(), 9u);
  EXPECT_TRUE(victim->HasExited());
  observer->Run([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
  });
}

// A thread that ends its process (code 9, every thread asked to end) once *go is set.
HANDLE StartEnder(HANDLE* go) {
  return CreateThread(
      nullptr, 0,
      [](LPVOID event) -> DWORD {
        WaitForSingleObject(*static_cast<HANDLE*>(event), INFINITE);
        TerminateProcess(GetCurrentProcess(), 9);
        return 0;
      },
      go, 0, nullptr);
}

// A thread whose process is ended while it runs (not waits) leaves its scopes normally: the
// clean-up calls in its destructors must not unwind it (that would end the device); its next
// wait does.
TEST(GuestProcesses, AThreadAskedToEndRunsItsDestructorsUntilItsNextWait) {
  struct CloseOnExit {
    HANDLE h;
    ~CloseOnExit() { CloseHandle(h); }
  };
  std::atomic<int> stage{0};
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto p = device.StartProcess(u"ending", [&stage] {
    HANDLE go = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const HANDLE ender = StartEnder(&go);
    {
      CloseOnExit guard{CreateEvent(nullptr, TRUE, FALSE, nullptr)};
      SetEvent(go);
      Sleep(0);  // the ender runs and ends the process
      stage = 1;
    }
    stage = 2;  // the guard's CloseHandle returned
    Sleep(10);  // unwinds here
    stage = 3;
    CloseHandle(ender);
    return DWORD{0};
  });
  EXPECT_EQ(p->WaitForExit(), 9u);
  EXPECT_EQ(stage.load(), 2);
}

// A thread asked to end whose destructor joins a worker of its own process (ended already, or
// still waiting and so ending with the process) gets the join, not an unwind thrown out of the
// destructor (which would end the host program); its next wait unwinds.
TEST(GuestProcesses, ADestructorJoiningItsWorkerAfterTheEndIsAskedJoinsIt) {
  struct Joiner {
    HANDLE worker;
    DWORD* joined;
    ~Joiner() { *joined = WaitForSingleObject(worker, INFINITE); }
  };
  for (const bool workerEndedFirst : {true, false}) {
    SCOPED_TRACE(workerEndedFirst ? "the worker ended before the join" : "the worker ends with the process");
    std::atomic<int> stage{0};
    DWORD joined = WAIT_FAILED;
    test::TempDir dir;
    sim::Device device(test::Options(dir));
    auto p = device.StartProcess(u"joining", [&] {
      const HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
      const HANDLE worker = CreateThread(
          nullptr, 0,
          [](LPVOID wait_for) -> DWORD {
            if (wait_for != nullptr) WaitForSingleObject(*static_cast<HANDLE*>(wait_for), INFINITE);
            return 0;
          },
          workerEndedFirst ? nullptr : const_cast<HANDLE*>(&never), 0, nullptr);
      if (workerEndedFirst) WaitForSingleObject(worker, INFINITE);
      HANDLE go = CreateEvent(nullptr, FALSE, FALSE, nullptr);
      const HANDLE ender = StartEnder(&go);
      {
        Joiner joiner{worker, &joined};
        SetEvent(go);
        Sleep(0);  // the ender runs and ends the process while this thread runs
        stage = 1;
      }
      stage = 2;  // the destructor's join returned
      Sleep(10);  // unwinds here
      stage = 3;
      CloseHandle(ender);
      return DWORD{0};
    });
    EXPECT_EQ(p->WaitForExit(), 9u);
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(joined, WAIT_OBJECT_0);
  }
}

// A process ended from outside while its main thread joins a worker that is running: the join
// is woken to see the end, and the worker ends before the main thread runs again. The main thread
// takes the ended worker and ends too (it waited for ever: the device could not be shut down).
TEST(GuestProcesses, AJoinWokenByTheEndTakesAWorkerThatEndedBeforeItRanAgain) {
  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      std::fprintf(stderr, "the ended process never exited: its main thread still joins its ended worker\n");
      std::_Exit(1);
    }
  });
  std::atomic<bool> spinning{false};
  test::TempDir dir;
  {
    sim::Device device(test::Options(dir));
    auto p = device.StartProcess(u"joining", [&spinning] {
      const HANDLE worker = CreateThread(
          nullptr, 0,
          [](LPVOID flag) -> DWORD {
            static_cast<std::atomic<bool>*>(flag)->store(true);
            for (;;) Sleep(0);  // runs until the end is asked; unwinds at its next call
          },
          &spinning, 0, nullptr);
      WaitForSingleObject(worker, INFINITE);
      CloseHandle(worker);
      return DWORD{0};
    });
    while (!spinning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    p->Terminate(7);
    EXPECT_EQ(p->WaitForExit(), 7u);
  }
  done = true;
  watchdog.join();
}

TEST(GuestProcesses, MainReturnEndsTheProcessAndClosesItsHandles) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto p = device.StartProcess(u"short", [] {
    CreateEvent(nullptr, TRUE, FALSE, u"left_open");
    const HANDLE t = CreateThread(nullptr, 0, HoldMutexAndWait, nullptr, 0, nullptr);
    CloseHandle(t);
    Sleep(10);
    return DWORD{3};
  });
  EXPECT_EQ(p->WaitForExit(), 3u);
  device.NewProcess(u"after")->Run([] {
    CreateEvent(nullptr, TRUE, FALSE, u"left_open");
    EXPECT_EQ(GetLastError(), 0u) << "the ended process's handles were closed";
  });
}

// The processor time of a process's ended threads is kept by its name: the spinning one has
// used about what it spun, the sleeping one next to nothing.
TEST(GuestProcesses, ProcessorTimeOfEndedThreads) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto busy = device.StartProcess(u"busy", [] {
    timespec start{}, now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    volatile uint64_t x = 0;
    do {
      for (int i = 0; i < 100000; ++i) x = x + static_cast<uint64_t>(i);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 50000000L);
    return DWORD{0};
  });
  auto idle = device.StartProcess(u"idle", [] {
    Sleep(200);
    return DWORD{0};
  });
  busy->WaitForExit();
  idle->WaitForExit();
  EXPECT_GE(device.GuestCpuSeconds(u"busy"), 0.05);
  EXPECT_LT(device.GuestCpuSeconds(u"busy"), 5.0);
  EXPECT_LT(device.GuestCpuSeconds(u"idle"), 0.02);
  EXPECT_EQ(device.GuestCpuSeconds(u"never"), 0.0);
}

TEST(GuestProcesses, ExitThreadAndExitProcessEndCleanly) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto p = device.StartProcess(u"quitter", [] {
    ExitProcess(5);
    return DWORD{0};
  });
  EXPECT_EQ(p->WaitForExit(), 5u);
  EXPECT_NE(p->MainThreadId(), 0u);
  device.NewProcess(u"p")->Run([&] {
    const HANDLE process = p->OpenHandle();
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
    DWORD process_code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &process_code));
    EXPECT_EQ(process_code, 5u);
    CloseHandle(process);
    const HANDLE t = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { ExitThread(4); }, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 4u);
    CloseHandle(t);
  });
}

TEST(GuestProcesses, RunRethrowsTheTestCodesException) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto p = device.NewProcess(u"p");
  EXPECT_THROW(p->Run([] { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_FALSE(p->HasExited());
}

}  // namespace
size_t MappingCount() {
  std::ifstream maps("/proc/self/maps");
  size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// A long-lived device whose guest threads are host threads gives each ended thread back: its
// stack does not stay mapped until the device ends.
TEST(GuestProcesses, EndedHostThreadsAreJoinedWhileTheDeviceRuns) {
  test::TempDir dir;
  sim::DeviceOptions options = test::Options(dir);
  options.guest_fibers = false;
  sim::Device device(options);
  auto process = device.NewProcess(u"worker");
  for (int i = 0; i < 20; ++i) process->Run([] {});
  const size_t before = MappingCount();
  constexpr int kRuns = 400;
  for (int i = 0; i < kRuns; ++i) process->Run([] {});
  EXPECT_LT(MappingCount(), before + kRuns / 4);
}

}  // namespace ce
