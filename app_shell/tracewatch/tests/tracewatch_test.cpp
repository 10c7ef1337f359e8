/*
 * Runs the Tracewatch program on a simulated device and checks it from outside, through window
 * messages, screen captures and taps. Each test gets a fresh device with the program installed and
 * a host process, inside which the calls to the device's API are made. A test sets the "Show"
 * value if it needs one, starts the program, sleeps so that it can create its window, and then
 * finds that window by title. Codes are posted rather than sent, so another sleep comes before the
 * list is read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/tracewatch/tracewatch.h"
#include "app_shell/tracewatch/tracewatch_dialog.h"
#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"

namespace {

class TracewatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files; a
    // leftover directory with the same name is cleared first.
    root_ = std::filesystem::temp_directory_path() / ("tracewatch_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    ASSERT_TRUE(Tracewatch_Install(*device_));
    host_ = device_->NewProcess(u"host");
  }
  void TearDown() override {
    // The host goes before the device it runs on, and the files go last, once the device no longer
    // uses them.
    host_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }
  static void Start() {
    ce::PROCESS_INFORMATION pi;
    ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Tracewatch.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                  nullptr, nullptr, nullptr, &pi));
    // Closing the handle does not end the program; it runs on and is found by its window title.
    ce::CloseHandle(pi.hProcess);
  }
  // The watcher's "Show" value.
  static void ShowWatcher(ce::DWORD show) {
    ce::HKEY key;
    ce::DWORD disposition = 0;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, tracewatch::kSettingsKey, 0, nullptr, 0, 0, nullptr, &key,
                                 &disposition),
              ce::ERROR_SUCCESS);
    ce::RegSetValueEx(key, tracewatch::kShowValue, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&show),
                      sizeof show);
    ce::RegCloseKey(key);
  }
  // Reads the rows through the list box's control id, 1000; index 0 is the top row, which is the
  // newest code.
  static std::vector<std::u16string> Listed(ce::HWND watcher) {
    std::vector<std::u16string> out;
    const auto n = ce::SendDlgItemMessage(watcher, 1000, ce::LB_GETCOUNT, 0, 0);
    for (ce::LRESULT i = 0; i < n; ++i) {
      char16_t text[64] = {};
      ce::SendDlgItemMessage(watcher, 1000, ce::LB_GETTEXT, static_cast<ce::WPARAM>(i),
                             reinterpret_cast<ce::LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
};

TEST_F(TracewatchTest, ListsKnownCodesNewestFirstAndIgnoresOthers) {
  host_->Run([] {
    Start();
    ce::Sleep(500);
    const ce::HWND watcher = ce::FindWindow(nullptr, u"Tracewatch");
    // A failed ASSERT leaves only the lambda it stands in, not the whole test.
    ASSERT_TRUE(watcher);
    // Runs one past each end of the known codes 1 to 21. With the newest on top, row i holds code
    // 21 - i, so row 10 is code 11 and row 2 is code 19.
    for (ce::WPARAM code = 0; code <= 22; ++code) ce::PostMessage(watcher, shell::WM_AP_DEBUG_CODE, code, 0);
    ce::Sleep(500);
    const auto listed = Listed(watcher);
    ASSERT_EQ(listed.size(), 21u) << "codes 0 and 22 add nothing";
    EXPECT_EQ(listed.front(), u"USB Out");
    EXPECT_EQ(listed[10], u"WARDEN_LAUNCHED");
    EXPECT_EQ(listed[2], u"BT_READDATA_FROM_MODULE") << "codes without a sender are listed too";
    EXPECT_EQ(listed.back(), u"SetFMPwr");
    ce::PostMessage(watcher, ce::WM_COMMAND, 1001, 0);  // "clr"
    ce::Sleep(200);
    EXPECT_TRUE(Listed(watcher).empty());
  });
}

TEST_F(TracewatchTest, ItsScrollBarBringsTheOlderCodesIntoView) {
  // Declared outside the lambda because the second Run below needs the same window.
  ce::HWND watcher;
  host_->Run([&] {
    // The list has to be on the screen, since the test taps it and compares its pixels.
    ShowWatcher(1);
    Start();
    ce::Sleep(500);
    watcher = ce::FindWindow(nullptr, u"Tracewatch");
    ASSERT_TRUE(watcher);
    for (ce::WPARAM code = 1; code <= 21; ++code) ce::PostMessage(watcher, shell::WM_AP_DEBUG_CODE, code, 0);
    ce::Sleep(500);
  });
  // Screen positions come from the simulator's window list, searched by class name for the list
  // box.
  std::optional<ce::sim::WindowInfo> list;
  for (const auto& w : ce::sim::ListWindows(*device_)) {
    if (w.class_name == u"ListBox") list = w;
  }
  ASSERT_TRUE(list);
  ce::sim::DeviceInput input(*device_);
  // The down arrow at the foot of the bar, inside the list's border.
  const ce::POINT down{list->rect.right - 8, list->rect.bottom - 6};
  const ce::sim::Image before = ce::sim::CaptureScreen(*device_, &list->rect);
  for (int i = 0; i < 3; ++i) {
    input.Tap(down);
    // Each tap is waited out before the next, so that three taps count as three steps of one row.
    ASSERT_TRUE(input.WaitIdle(5000));
  }
  ce::LRESULT top = -1;
  std::u16string first;
  host_->Run([&] {
    top = ce::SendDlgItemMessage(watcher, 1000, ce::LB_GETTOPINDEX, 0, 0);
    first = Listed(watcher)[static_cast<size_t>(top)];
  });
  // Three rows down from the top is index 3, which holds code 21 - 3 = 18.
  EXPECT_EQ(top, 3);
  EXPECT_EQ(first, u"FM_BT_MUTE_END_FALSE") << "the fourth newest";
  const ce::sim::Image after = ce::sim::CaptureScreen(*device_, &list->rect);
  std::string error;
  // Leaves a picture of the whole screen in the build directory for looking at by eye.
  ASSERT_TRUE(ce::sim::WritePng(std::filesystem::path(NAV_BINARY_DIR) / "tracewatch_scrolled.png",
                                ce::sim::CaptureScreen(*device_), &error));
  EXPECT_GT(ce::sim::CountDifferentPixels(before, after), 0) << "the rows moved";
}

// Hidden unless the registry asks for it; shown, it stays top-most but never takes the
// foreground from the program in front, even when that program is activated again.
TEST_F(TracewatchTest, HiddenUnlessAskedAndNeverTakesTheForeground) {
  // Both rounds share one device, so each has to close its watcher before the next one starts.
  for (const ce::DWORD show : {0u, 1u}) {
    host_->Run([show] {
      ShowWatcher(show);
      const ce::HWND front = ce::CreateWindowEx(0, u"STATIC", u"front", ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 480, 272,
                                                nullptr, nullptr, nullptr, nullptr);
      ce::SetForegroundWindow(front);
      Start();
      ce::Sleep(500);
      // The window is found by title even while hidden, so this works in both rounds.
      const ce::HWND watcher = ce::FindWindow(nullptr, u"Tracewatch");
      ASSERT_TRUE(watcher);
      EXPECT_EQ(ce::IsWindowVisible(watcher) != ce::FALSE, show != 0) << show;
      EXPECT_EQ(ce::GetForegroundWindow(), front) << show;
      ce::SetForegroundWindow(front);  // an activation round, as a program coming back to the front
      ce::Sleep(300);
      EXPECT_EQ(ce::GetForegroundWindow(), front) << show;
      Start();  // a second instance ends at once
      ce::Sleep(300);
      ce::PostMessage(watcher, ce::WM_COMMAND, 1003, 0);  // "Exit"
      ce::Sleep(500);
      // One "Exit" must leave no window with this title, which also shows that the second instance
      // left none behind.
      EXPECT_FALSE(ce::FindWindow(nullptr, u"Tracewatch"));
      ce::DestroyWindow(front);
    });
    // Asks the simulator as well, whose list covers the device and not just what the host process
    // finds.
    size_t watchers = 0;
    for (const auto& w : ce::sim::ListWindows(*device_)) watchers += w.title == u"Tracewatch";
    EXPECT_EQ(watchers, 0u);
  }
}

}  // namespace
