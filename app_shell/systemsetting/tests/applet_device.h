// A virtual-time device on the default image for the applets' tests: LumApi, the FM driver and
// the six applets in the shell folder, model flags set by the test, every text in the built-in
// fixed-metric font. A clean restart keeps the root, starts the registry from its seed and
// restores "RegBack.fdf" as the boot does.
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
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/systemsetting/systemsetting.h"
#include "app_shell/warden/tests/shell_test_device.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/systime.h"
#include "drivers/airwave/airwave_module.h"
#include "tools/devsim/device_image.h"
#include "platform/tests/golden.h"

namespace applettest {

inline constexpr const char16_t* kFolder = u"\\ShellDisk\\Shell\\";

struct Model {
  int width = 480, height = 272;
  std::map<std::u16string, uint32_t> flags = {{u"HW_Sku", 1}, {u"Project_Define", 501}};
  bool real_fonts = false;  // the device's fonts (for reading the screen back) instead of the test font
};

inline Model Small() {
  Model m;
  m.width = 320;
  m.height = 240;
  return m;
}
inline Model Zq8() {
  Model m;
  m.flags = {{u"HW_Sku", 1}, {u"Project_Define", 5}};
  return m;
}

class AppletDevice : public ::testing::Test {
 protected:
  void Boot(const Model& model, const ce::sim::HardwareIdentity* identity = nullptr) {
    model_ = model;
    if (root_.empty()) {
      root_ =
          std::filesystem::temp_directory_path() / ("applettest_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::remove_all(root_);
      ASSERT_EQ(devsim::InstallImage("configured", root_), "");
    }
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    opt.boot_utc_ms = 1719792000000;  // 2024-07-01 00:00 UTC
    opt.registry_seed = devsim::InstalledRegistrySeed(root_);
    opt.screen_width = model.width;
    opt.screen_height = model.height;
    device_ = std::make_unique<ce::sim::Device>(opt);
    ce::sim::ConfigureScreen(*device_, model.width, model.height);
    ce::sim::DrawingOptions drawing;
    drawing.test_font_only = !model.real_fonts;
    ce::sim::SetDrawingOptions(*device_, drawing);
    if (identity) ce::sim::SetHardwareIdentity(*device_, *identity);
    const std::u16string folder = kFolder;
    ASSERT_TRUE(LumApi_Install(*device_, folder + u"LumApi.dll"));
    ASSERT_TRUE(Airwave_Install(*device_, folder + u"Airwave.dll"));
    ASSERT_TRUE(SystemSetting_InstallAll(*device_));
    host_ = device_->NewProcess(u"host");
    ce::sim::SetProgramPath(*host_, folder + u"Host.exe");
    boxes_ = std::make_unique<ce::sim::MessageBoxScript>(*device_, [](const ce::sim::MessageBoxRecord&) {});
    InHost([&] {
      LumRestoreRegistry();  // as the supervisor does at every boot
      for (const auto& [name, value] : model.flags) LumRegistrySetFlag(name.c_str(), value);
    });
  }

  // Ends the device and boots it again on the same root: registry from the seed, then the backup.
  void CleanRestart() {
    EndDevice();
    Boot(model_);
  }

  void EndDevice() {
    boxes_.reset();
    if (host_) host_->Terminate(0);
    host_.reset();
    device_.reset();
  }

  void TearDown() override {
    EndDevice();
    if (!root_.empty()) std::filesystem::remove_all(root_);
    root_.clear();
  }

  void InHost(const std::function<void()>& fn) {
    if (ce::sim::CurrentDevice() != nullptr) {
      fn();
    } else {
      host_->Run(fn);
    }
  }
  void Wait(ce::DWORD ms) {
    InHost([ms] { ce::Sleep(ms); });
  }

  // Starts the applet and waits until its page shows (or 5 s).
  void Start(const std::u16string& file, ce::DWORD settleMs = 1500) {
    InHost([&] {
      const std::u16string path = std::u16string(kFolder) + file;
      ce::PROCESS_INFORMATION pi;
      ASSERT_TRUE(
          ce::CreateProcess(path.c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi));
      ce::CloseHandle(pi.hProcess);
      ce::CloseHandle(pi.hThread);
      // A page is drawn once its pictures and texts are in (the string service may be starting).
      for (int i = 0; i < 100 && !PageDrawn(); ++i) ce::Sleep(100);
      ce::Sleep(settleMs);
    });
  }
  bool PageDrawn() {
    if (!PageOpen()) return false;
    const ce::sim::Image shot = Screen();
    size_t lit = 0;
    for (uint32_t p : shot.argb) lit += (p & 0xFFFFFFu) != 0;
    return lit > shot.argb.size() / 2;
  }
  bool PageOpen() {
    bool found = false;
    InHost([&] {
      const ce::HWND h = ce::FindWindow(nullptr, shell::kTitleSettings);
      found = h && ce::IsWindowVisible(h);
    });
    return found;
  }
  // Visible top-level pages, top first, with their process names.
  std::vector<std::u16string> Pages() {
    std::vector<std::u16string> out;
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(*device_)) {
      if (w.depth == 0 && w.visible && w.title == shell::kTitleSettings) out.push_back(w.process_name);
    }
    return out;
  }
  bool Post(ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    bool posted = false;
    InHost([&] {
      if (const ce::HWND h = ce::FindWindow(nullptr, shell::kTitleSettings)) posted = ce::PostMessage(h, msg, w, l);
    });
    return posted;
  }
  void Tap(int x, int y) {
    InHost([&] {
      ce::sim::DeviceInput input(*device_);
      input.StylusDown({x, y});
      input.Wait(20);
      input.StylusMove({x, y});
      input.Wait(20);
      input.StylusUp({x, y});
      input.Wait(200);
    });
  }
  void Drag(ce::POINT from, ce::POINT to, int steps = 10) {
    std::vector<ce::POINT> path;
    for (int i = 0; i <= steps; ++i)
      path.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    InHost([&] {
      ce::sim::DeviceInput input(*device_);
      input.Drag(path);
      input.Wait(300);
    });
  }
  void Exit() { Tap(10, 10); }
  // Taken from the host thread: while it runs the virtual clock stands still, so timers (a
  // countdown's, the backlight's) cannot run on between the test's last step and the picture.
  ce::sim::Image Screen(const ce::RECT* area = nullptr) {
    ce::sim::Image shot;
    InHost([&] { shot = ce::sim::CaptureScreen(*device_, area); });
    return shot;
  }
  int64_t Dword(ce::HKEY root, const char16_t* path, const char16_t* name) {
    int64_t v = -1;
    InHost([&] { v = shelltest::GetDword(root, path, name); });
    return v;
  }
  void SetDword(ce::HKEY root, const char16_t* path, const char16_t* name, uint32_t value) {
    InHost([&] { shelltest::SetValue(root, path, name, ce::REG_DWORD, shelltest::Dword(value)); });
  }
  ce::TIME_ZONE_INFORMATION Zone() {
    ce::TIME_ZONE_INFORMATION z{};
    InHost([&] { ce::GetTimeZoneInformation(&z); });
    return z;
  }

  Model model_;
  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes_;
};

// Reviewed golden screenshots beside the tests (NAME.png; NAV_UPDATE_GOLDEN=1 writes them).
inline void ExpectGolden(const ce::sim::Image& image, const std::string& name) {
  ce::test::ExpectGolden(image, "app_shell/systemsetting/tests/golden", std::filesystem::path(name).stem().string());
}

}  // namespace applettest
