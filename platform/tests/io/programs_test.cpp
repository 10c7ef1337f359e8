/*
 * Checks that programs can be started by path or bare name, waited for, terminated and asked for
 * their exit code. One function serves as the program, and its exit code tells which path it took:
 * 7 for a normal run, 5 when another instance is already running, 9 when its path or module handle
 * is wrong. A shell process starts it and looks at the process handles. Named events link the
 * processes, both for the single-instance check and for asking a stub program to quit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/process.h"
#include "ce/sim/catalogue.h"
#include "platform/tests/io/io_test_support.h"

namespace {

// Counts runs that got past the single-instance check, over all processes.
std::atomic<int> g_runs{0};

int SingleInstanceMain(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR commandLine, int) {
  // The usual single-instance check: a named event that the first instance creates.
  ce::HANDLE mine = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Tool_running");
  // CreateEvent returns a usable handle even when the event exists, so only the last error tells
  // the two cases apart. It must be read before any other call can change it.
  if (ce::GetLastError() == ce::ERROR_ALREADY_EXISTS) {
    ce::CloseHandle(mine);
    return 5;
  }
  // The event handle stays open from here on, which keeps the name taken while this instance runs.
  ++g_runs;
  char16_t path[64] = {};
  ce::GetModuleFileName(nullptr, path, 64);
  if (std::u16string(path) != u"\\Windows\\Tool.exe" || ce::GetModuleHandle(nullptr) != instance) return 9;
  // No test sets this quit event, so an instance started with "wait" stays until it is terminated.
  if (std::u16string(commandLine) == u"wait") {
    ce::HANDLE quit = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Tool_quit");
    ce::WaitForSingleObject(quit, ce::INFINITE);
  }
  return 7;
}

TEST(Programs, CreateProcessWaitAndExitCode) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallProgram(*device, u"\\Windows\\Tool.exe", {"Tool.exe", &SingleInstanceMain}));
  auto shell = device->NewProcess(u"shell");
  // Another test may have raised the count earlier in the same run.
  g_runs = 0;
  shell->Run([&] {
    ce::PROCESS_INFORMATION pi;
    ASSERT_TRUE(
        ce::CreateProcess(u"\\Windows\\Tool.exe", u"", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_NE(pi.dwThreadId, 0u);
    EXPECT_EQ(ce::WaitForSingleObject(pi.hProcess, 5000), ce::WAIT_OBJECT_0);
    ce::DWORD code = 0;
    EXPECT_TRUE(ce::GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    ce::CloseHandle(pi.hProcess);
  });
  // Read after the wait above, when the program has finished.
  EXPECT_EQ(g_runs, 1);
}

TEST(Programs, SingleInstanceAndTermination) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallProgram(*device, u"\\Windows\\Tool.exe", {"Tool.exe", &SingleInstanceMain}));
  auto shell = device->NewProcess(u"shell");
  shell->Run([&] {
    ce::SHELLEXECUTEINFO first;
    // Asks for the process handle in hProcess, which the waits below need.
    first.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
    first.lpFile = u"\\Windows\\Tool.exe";
    first.lpParameters = u"wait";
    ASSERT_TRUE(ce::ShellExecuteEx(&first));
    // By the ShellExecute convention, values above 32 mean success and lower ones are errors.
    EXPECT_GT(first.hInstApp.value, 32u);
    // Gives the first instance time to create its event. If the second came sooner, it could take
    // the name and wait as well.
    ce::Sleep(100);
    // A timeout of 0 only looks at the state: the process is still running.
    EXPECT_EQ(ce::WaitForSingleObject(first.hProcess, 0), ce::WAIT_TIMEOUT);
    ce::DWORD code = 0;
    EXPECT_TRUE(ce::GetExitCodeProcess(first.hProcess, &code));
    EXPECT_EQ(code, ce::STILL_ACTIVE);

    // A second instance sees the first one's event and leaves.
    ce::PROCESS_INFORMATION second;
    // A bare name must also find the program in \Windows.
    ASSERT_TRUE(
        ce::CreateProcess(u"Tool.exe", u"wait", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &second));
    EXPECT_EQ(ce::WaitForSingleObject(second.hProcess, 5000), ce::WAIT_OBJECT_0);
    ce::GetExitCodeProcess(second.hProcess, &code);
    EXPECT_EQ(code, 5u);

    // Terminating the waiting first instance unwinds it.
    EXPECT_TRUE(ce::TerminateProcess(first.hProcess, 42));
    EXPECT_EQ(ce::WaitForSingleObject(first.hProcess, 5000), ce::WAIT_OBJECT_0);
    ce::GetExitCodeProcess(first.hProcess, &code);
    // The code comes from TerminateProcess; the normal return of 7 is not reached.
    EXPECT_EQ(code, 42u);
  });
}

TEST(Programs, MissingProgramOrFile) {
  ce::test::TempDevice device;
  ASSERT_TRUE(ce::sim::InstallProgram(*device, u"\\Windows\\Tool.exe", {"Tool.exe", &SingleInstanceMain}));
  ASSERT_TRUE(ce::sim::InstallProgram(*device, u"\\Windows\\Navigator.exe", ce::sim::StubProgram("Navigator.exe")));
  auto shell = device->NewProcess(u"shell");
  shell->Run([&] {
    ce::PROCESS_INFORMATION pi;
    EXPECT_FALSE(ce::CreateProcess(u"\\Windows\\Nothing.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                   nullptr, &pi));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_FILE_NOT_FOUND);
    ce::SHELLEXECUTEINFO info;
    // The program's name is known, but no file exists in this folder.
    info.lpFile = u"\\Other\\Tool.exe";
    EXPECT_FALSE(ce::ShellExecuteEx(&info));
    EXPECT_LE(info.hInstApp.value, 32u);

    // A stub program runs until asked to quit by its event.
    ASSERT_TRUE(ce::CreateProcess(u"\\Windows\\Navigator.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr,
                                  nullptr, nullptr, &pi));
    // The timeout is the expected result here and shows that the stub does not end by itself.
    EXPECT_EQ(ce::WaitForSingleObject(pi.hProcess, 1000), ce::WAIT_TIMEOUT);
    // Opens the stub's event by name. The name is that of the program without its extension,
    // followed by "_quit".
    ce::HANDLE quit = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"Navigator_quit");
    ce::SetEvent(quit);
    EXPECT_EQ(ce::WaitForSingleObject(pi.hProcess, 1000), ce::WAIT_OBJECT_0);
    // Starts at 1 so that a 0 can only come from the call.
    ce::DWORD code = 1;
    ce::GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
  });
}

}  // namespace
