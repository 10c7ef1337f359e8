// Tunedeck on a device with a generated card at 480x272, the fixture of its program tests:
// the player started through the device, pen taps, the play state and the audio log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "platform/tests/test_device.h"

namespace tunedeck::test {

namespace fs = std::filesystem;

// The clock is held while the test's host thread works: every step runs on a guest thread,
// so the device's time moves only in the waits of a step.
class TunedeckAppTest : public ::testing::Test {
 protected:
  TunedeckAppTest() : device_(ce::test::Options(dir_)) {
    EXPECT_TRUE(ce::sim::ConfigureScreen(device_, 480, 272));
    EXPECT_TRUE(LumApi_Install(device_, u"\\ShellDisk\\Shell\\LumApi.dll"));
    EXPECT_TRUE(Songstore_Install(device_));
    EXPECT_TRUE(Tunedeck_Install(device_));
    EXPECT_TRUE(ce::sim::InstallQuartz(device_));
    std::string error;
    const fs::path card = device_.Root() / "stores" / "DSK1" / "Part00";
    EXPECT_FALSE(ce::sim::WriteSampleCard(card, &error).empty()) << error;
    if (ce::sim::StorageCardInserted(device_)) ce::sim::RemoveStorageCard(device_);
    ce::sim::InsertStorageCard(device_);
    host_ = device_.NewProcess(u"tester");
    device_.HoldClock();
  }
  ~TunedeckAppTest() override { device_.ReleaseClock(); }

  void Step(const std::function<void()>& body) {
    host_->Run([&] {
      device_.ReleaseClock();
      body();
      device_.HoldClock();
    });
  }
  // Starts Tunedeck and lets it prepare its database (on a guest thread).
  void Start() {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ce::CreateProcess(kTunedeckPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
    process_ = info.hProcess;
    ce::Sleep(3000);
    browser_ = ce::FindWindow(nullptr, u"Music");
    ASSERT_TRUE(browser_);
  }
  // A tap of the pen on a window of the player (client coordinates are screen ones: full screen).
  static void Tap(ce::HWND window, ce::POINT p) {
    const ce::LPARAM at = static_cast<ce::LPARAM>((p.y << 16) | (p.x & 0xFFFF));
    ce::PostMessage(window, ce::WM_LBUTTONDOWN, 1, at);
    ce::Sleep(50);
    ce::PostMessage(window, ce::WM_LBUTTONUP, 0, at);
    ce::Sleep(50);
  }
  static ce::DWORD Mp3Status() {
    ce::DWORD value = 99;
    ce::HKEY key{};
    ce::DWORD size = sizeof value, type = 0;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) == ce::ERROR_SUCCESS) {
      ce::RegQueryValueEx(key, u"MP3Status", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
      ce::RegCloseKey(key);
    }
    return value;
  }
  std::vector<std::string> LogLines(const std::string& what) {
    std::ifstream in(device_.Root() / "audio" / "audio.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.find("media#") != std::string::npos && line.find(" " + what) != std::string::npos) out.push_back(line);
    }
    return out;
  }
  // The device time of an audio-log line ("t=<ms>ms ...").
  static int64_t LineMs(const std::string& line) { return std::strtoll(line.c_str() + 2, nullptr, 10); }
  // The play view: the top-level "Music" window that is not the browser; null when none.
  ce::HWND PlayView() {
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
      if (w.parent == ce::HWND{} && w.title == u"Music" && w.hwnd != browser_) return w.hwnd;
    }
    return ce::HWND{};
  }
  // Row r of the list (480 layout): its text or its icon column.
  static ce::POINT Row(int r, bool icon = false) { return {icon ? 20 : 200, 32 + r * 40 + 20}; }
  static constexpr ce::POINT kAlbumsTab{440, 100};
  // The play view's previous and next buttons (480 layout).
  static constexpr ce::POINT kNextButton{440, 100};
  static constexpr ce::POINT kPreviousButton{440, 170};

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> host_;
  ce::HANDLE process_{};
  ce::HWND browser_{};
};

}  // namespace tunedeck::test
