// Warm and clean restarts: what survives them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ce/devices.h"
#include "ce/registry.h"
#include "ce/sim/power.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ce-restart-test-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    const auto seed = root_ / "seed.reg";
    std::FILE* f = std::fopen(seed.c_str(), "wb");
    std::fputs("[HKEY_LOCAL_MACHINE\\Platform]\n\"Seeded\"=dword:00000001\n", f);
    std::fclose(f);
    ce::sim::DeviceOptions options;
    options.root = root_ / "device";
    options.clock = ce::sim::ClockMode::Virtual;
    options.registry_seed = seed;
    device_ = std::make_unique<ce::sim::Device>(options);
    ce::sim::SetBootFunction(*device_, [this](ce::sim::Device&) { ++boots_; });
  }
  void TearDown() override {
    device_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Restart from a program of the device, as the maintenance calls do.
  void RestartFromDevice(bool clean, uint32_t expectedCount) {
    std::atomic<bool> returned{false};
    device_->StartProcess(u"maintenance", [&]() -> DWORD {
      if (clean) ce::SetCleanRebootFlag();
      ce::KernelIoControl(ce::IOCTL_HAL_RESTART, nullptr, 0, nullptr, 0, nullptr);
      returned = true;  // never reached: the restart ends the process
      return 0;
    });
    ASSERT_TRUE(ce::sim::WaitForRestart(*device_, expectedCount, 10000));
    EXPECT_FALSE(returned.load());
  }

  static void WriteFile(const char16_t* path) {
    ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ce::WriteFile(f, "data", 4, &written, nullptr);
    ce::CloseHandle(f);
  }
  static bool Exists(const char16_t* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }
  static bool HasValue(const char16_t* name) {
    ce::HKEY key;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) != ce::ERROR_SUCCESS) return false;
    DWORD size = 0;
    const bool found = ce::RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == ce::ERROR_SUCCESS;
    ce::RegCloseKey(key);
    return found;
  }

  void WriteState() {
    RunGuest(*device_, [] {
      ce::CreateDirectory(u"\\MyFlashDisk", nullptr);
      WriteFile(u"\\MyFlashDisk\\photo.jpg");
      WriteFile(u"\\nvqgps.dat");
      ce::CreateDirectory(u"\\Temp", nullptr);
      WriteFile(u"\\Temp\\x.txt");
      ce::HKEY key;
      ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, nullptr);
      const DWORD one = 1;
      ce::RegSetValueEx(key, u"UserSetting", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
      ce::RegCloseKey(key);
    });
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::atomic<int> boots_{0};
};

TEST_F(RestartTest, WarmRestartKeepsRegistryAndRamFiles) {
  WriteState();
  RestartFromDevice(false, 1);
  EXPECT_EQ(boots_.load(), 1);
  EXPECT_EQ(ce::sim::GetRestartRecord(*device_).last, ce::sim::RestartKind::Warm);
  RunGuest(*device_, [] {
    EXPECT_TRUE(HasValue(u"UserSetting"));
    EXPECT_TRUE(Exists(u"\\nvqgps.dat"));
    EXPECT_TRUE(Exists(u"\\Temp\\x.txt"));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk\\photo.jpg"));
  });
}

TEST_F(RestartTest, CleanRestartWipesRegistryAndRamFilesButNotTheFlashDisk) {
  WriteState();
  RestartFromDevice(true, 1);
  EXPECT_EQ(ce::sim::GetRestartRecord(*device_).last, ce::sim::RestartKind::Clean);
  RunGuest(*device_, [] {
    EXPECT_FALSE(HasValue(u"UserSetting"));
    EXPECT_TRUE(HasValue(u"Seeded"));  // the registry starts again from its seed
    EXPECT_FALSE(Exists(u"\\nvqgps.dat"));
    EXPECT_FALSE(Exists(u"\\Temp"));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk\\photo.jpg"));
  });
  // The flag is spent: the next restart is warm again.
  WriteState();
  RestartFromDevice(false, 2);
  RunGuest(*device_, [] { EXPECT_TRUE(HasValue(u"UserSetting")); });
}

TEST_F(RestartTest, RestartEndsEveryRunningProgram) {
  auto sleeper = device_->StartProcess(u"sleeper", []() -> DWORD {
    ce::Sleep(ce::INFINITE);
    return 7;
  });
  ce::sim::RestartDevice(*device_, ce::sim::RestartKind::Warm);
  EXPECT_TRUE(sleeper->HasExited());
  EXPECT_EQ(boots_.load(), 1);
}

// A host that steps the device's clock, as a tool does, sees the restart a program asked for
// before much device time passes, however slow the host's own part of the restart is.
TEST_F(RestartTest, ARestartAskedByAProgramIsCountedBeforeDeviceTimeRunsOn) {
  ce::sim::SetBootFunction(*device_, [this](ce::sim::Device&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a slow host
    ++boots_;
  });
  device_->HoldClock();
  device_->StartProcess(u"maintenance", []() -> DWORD {
    ce::KernelIoControl(ce::IOCTL_HAL_RESTART, nullptr, 0, nullptr, 0, nullptr);
    return 0;
  });
  int64_t countedAtMs = -1;
  for (int step = 0; step < 100000 && countedAtMs < 0; ++step) {
    auto clock = device_->NewProcess(u"clock");
    device_->ReleaseClock();
    clock->Run([] { ce::Sleep(100); });
    device_->HoldClock();
    clock->Terminate(0);
    if (ce::sim::GetRestartRecord(*device_).count == 1) countedAtMs = device_->NowMs();
  }
  device_->ReleaseClock();
  ASSERT_GE(countedAtMs, 0);
  EXPECT_LE(countedAtMs, 500);
  EXPECT_EQ(boots_.load(), 1);
}

// A clean restart asked for at the moment many programs end on their own: every program's clean-up
// (its registry keys among them) is over before the restart puts the registry back to its seed, and
// each restart still boots once. Under ThreadSanitizer an unordered clean-up shows as a race.
TEST_F(RestartTest, ACleanRestartWhileProgramsEndWaitsForTheirCleanUp) {
  constexpr int kRounds = 12;
  constexpr int kPrograms = 12;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPrograms; ++i) {
      device_->StartProcess(u"short", []() -> DWORD {
        for (int k = 0; k < 200; ++k) {  // left open: a longer clean-up
          ce::HKEY key;
          ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, nullptr);
        }
        ce::Sleep(10);
        return 0;
      });
    }
    device_->StartProcess(u"maintenance", []() -> DWORD {
      ce::Sleep(9);  // while the others wait: the restart ends them
      ce::SetCleanRebootFlag();
      ce::KernelIoControl(ce::IOCTL_HAL_RESTART, nullptr, 0, nullptr, 0, nullptr);
      return 0;
    });
    ASSERT_TRUE(ce::sim::WaitForRestart(*device_, static_cast<uint32_t>(round + 1), 10000));
  }
  EXPECT_EQ(boots_.load(), kRounds);
  RunGuest(*device_, [] { EXPECT_TRUE(HasValue(u"Seeded")); });
}

}  // namespace
