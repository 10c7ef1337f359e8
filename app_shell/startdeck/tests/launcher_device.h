// A virtual-time device on the default image for the launcher's and the popups' tests: the
// real Startdeck, LumCursor, Unplug and Cautionbox in the shell folder, recording programs
// for Warden and the programs they address, model flags set by the test, every text in the
// built-in fixed-metric font unless the model asks for the device's fonts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/popups/cautionbox/cautionbox.h"
#include "app_shell/popups/lumcursor/lumcursor.h"
#include "app_shell/popups/unplug/unplug.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/startdeck.h"
#include "app_shell/warden/tests/shell_test_device.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "tools/devsim/device_image.h"
#include "platform/tests/golden.h"

namespace launchertest {

using shelltest::Recording;
inline constexpr const char16_t* kFolder = u"\\ShellDisk\\Shell\\";

struct Model {
  int width = 480, height = 272;
  std::map<std::u16string, uint32_t> flags;
  std::string image = "configured";
  bool real_fonts = false;  // the device's fonts (for reading the screen back) instead of the test font
};

// The image's own model: SKU 1, Bluetooth with dial-up, video on.
inline Model ImageModel() {
  Model m;
  m.flags = {{u"HW_Sku", 1}, {u"Project_Define", 501}, {u"ENABLE_BT", 1}, {u"ENABLE_DUN", 1}, {u"ENABLE_ENT_VIDEO", 1}};
  return m;
}

class LauncherDevice : public ::testing::Test {
 protected:
  void Boot(const Model& model) {
    root_ = std::filesystem::temp_directory_path() / ("launchertest_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    const std::string error = devsim::InstallImage(model.image, root_);
    ASSERT_EQ(error, "");
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    opt.boot_utc_ms = 1719792000000;  // 2024-07-01 00:00 UTC
    opt.registry_seed = devsim::InstalledRegistrySeed(root_);
    opt.screen_width = model.width;
    opt.screen_height = model.height;
    device_ = std::make_unique<ce::sim::Device>(opt);
    device_->HoldClock();  // let go only inside InHost
    ce::sim::ConfigureScreen(*device_, model.width, model.height);
    ce::sim::DrawingOptions drawing;
    drawing.test_font_only = !model.real_fonts;
    ce::sim::SetDrawingOptions(*device_, drawing);
    const std::u16string folder = kFolder;
    ASSERT_TRUE(LumApi_Install(*device_, folder + u"LumApi.dll"));
    ASSERT_TRUE(Startdeck_Install(*device_, folder + u"Startdeck.exe"));
    ASSERT_TRUE(LumCursor_Install(*device_, folder + u"LumCursor.exe"));
    ASSERT_TRUE(Unplug_Install(*device_, folder + u"Unplug.exe"));
    ASSERT_TRUE(Cautionbox_Install(*device_, folder + u"Cautionbox.exe"));
    host_ = device_->NewProcess(u"host");
    ce::sim::SetProgramPath(*host_, folder + u"Host.exe");
    boxes_ = std::make_unique<ce::sim::MessageBoxScript>(*device_, [this](const ce::sim::MessageBoxRecord& r) {
      std::lock_guard lock(boxMu_);
      boxes_seen_.push_back(r.text);
    });
    InHost([&] {
      for (const auto& [name, value] : model.flags) LumRegistrySetFlag(name.c_str(), value);
    });
  }

  // Ends the device; a test that boots several devices calls it between them.
  void TearDown() override {
    boxes_.reset();
    if (host_) host_->Terminate(0);
    host_.reset();
    device_.reset();
    if (!root_.empty()) std::filesystem::remove_all(root_);
    root_.clear();
  }

  // A recording program with a window titled `title`, started at once.
  std::shared_ptr<Recording> Recorder(const std::u16string& file, std::u16string title, std::u16string className = {}) {
    auto r = std::make_shared<Recording>();
    const std::u16string path = std::u16string(kFolder) + file;
    EXPECT_TRUE(ce::sim::InstallProgram(
        *device_, path,
        shelltest::RecorderProgram(std::string(file.begin(), file.end()), std::move(title), std::move(className), r)));
    Start(file);
    return r;
  }

  void Start(const std::u16string& file) {
    const std::u16string path = std::u16string(kFolder) + file;
    InHost([&] {
      ce::PROCESS_INFORMATION pi;
      ASSERT_TRUE(
          ce::CreateProcess(path.c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi));
      ce::CloseHandle(pi.hProcess);
      ce::CloseHandle(pi.hThread);
    });
  }

  // Starts the launcher and returns once its window is built and its first timers ran.
  void StartLauncher(ce::DWORD settleMs = 1500) {
    InHost([&] {
      Start(u"Startdeck.exe");
      for (int i = 0; i < 6000; ++i) {
        if (const ce::HANDLE built = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, u"MouseMoveEvent")) {
          ce::CloseHandle(built);
          break;
        }
        ce::Sleep(10);
      }
      ce::Sleep(settleMs);
    });
  }

  // Device time moves only inside InHost, in its waits: between the test's steps, and after its
  // last one until the device ends, the clock stands still, so what the device does never depends
  // on how long the host takes between them.
  void InHost(const std::function<void()>& fn) {
    if (ce::sim::CurrentDevice() != nullptr) {
      fn();
      return;
    }
    host_->Run([&] {
      struct Held {
        ce::sim::Device& device;
        ~Held() { device.HoldClock(); }
      } held{*device_};
      device_->ReleaseClock();
      fn();
    });
  }
  void Wait(ce::DWORD ms) {
    InHost([ms] { ce::Sleep(ms); });
  }
  bool Post(const char16_t* title, ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    bool posted = false;
    InHost([&] {
      if (const ce::HWND h = ce::FindWindow(nullptr, title)) posted = ce::PostMessage(h, msg, w, l);
    });
    return posted;
  }
  bool WindowExists(const char16_t* title) {
    bool found = false;
    InHost([&] { found = static_cast<bool>(ce::FindWindow(nullptr, title)); });
    return found;
  }
  void Tap(int x, int y) {
    InHost([&] {
      ce::sim::DeviceInput input(*device_);
      input.StylusDown({x, y});
      input.Wait(20);
      input.StylusMove({x, y});
      input.Wait(20);
      input.StylusUp({x, y});
    });
  }
  // Down at the first point, moves through the others, up at the last.
  void Drag(const std::vector<ce::POINT>& path) {
    InHost([&] {
      ce::sim::DeviceInput input(*device_);
      input.Drag(path);
    });
  }
  // Taken from the host thread: while it runs the virtual clock stands still, so timers (a
  // countdown's, the backlight's) cannot run on between the test's last step and the picture.
  ce::sim::Image Screen(const ce::RECT* area = nullptr) {
    ce::sim::Image shot;
    InHost([&] { shot = ce::sim::CaptureScreen(*device_, area); });
    return shot;
  }
  bool FileExists(const char16_t* path) {
    bool found = false;
    InHost([&] { found = ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; });
    return found;
  }
  int64_t Dword(ce::HKEY root, const char16_t* path, const char16_t* name) {
    int64_t v = -1;
    InHost([&] { v = shelltest::GetDword(root, path, name); });
    return v;
  }
  std::vector<std::u16string> Boxes() {
    std::lock_guard lock(boxMu_);
    return boxes_seen_;
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes_;
  std::mutex boxMu_;
  std::vector<std::u16string> boxes_seen_;
};

// Reviewed golden screenshots beside the tests (NAME.png; NAV_UPDATE_GOLDEN=1 writes them).
inline void ExpectGolden(const ce::sim::Image& image, const std::string& name) {
  ce::test::ExpectGolden(image, "app_shell/startdeck/tests/golden", std::filesystem::path(name).stem().string());
}

}  // namespace launchertest
