// Warm and clean restarts: what survives them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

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
    device_ = MakeDevice("device", ce::sim::ClockMode::Virtual, true);
  }
  std::unique_ptr<ce::sim::Device> MakeDevice(const char* folder, ce::sim::ClockMode clock, bool fibers) {
    ce::sim::DeviceOptions options;
    options.root = root_ / folder;
    options.clock = clock;
    options.guest_fibers = fibers;
    options.registry_seed = root_ / "seed.reg";
    auto device = std::make_unique<ce::sim::Device>(options);
    ce::sim::SetBootFunction(*device, [this](ce::sim::Device&) { ++boots_; });
    return device;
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

// A program starts another at the moment a program asks for a restart: the restart goes on and
// the late program ends with the others, whichever program runs first and however close
// together they are. A restart that never comes is a failure after a bounded wait, and the
// stuck device is left behind so that the failure cannot turn into a hang.
TEST_F(RestartTest, AProgramStartedAsARestartIsAskedForEndsWithTheOthers) {
  struct Case {
    const char* name;
    ce::sim::ClockMode clock;
    bool fibers;
    bool spawnerFirst;
    DWORD spawnerMs, restartMs;
    int rounds;
  };
  using ce::sim::ClockMode;
  const Case cases[] = {
      {"same ms, spawner first", ClockMode::Virtual, true, true, 10, 10, 60},
      {"same ms, restart first", ClockMode::Virtual, true, false, 10, 10, 60},
      {"at once, spawner first", ClockMode::Virtual, true, true, 0, 0, 30},
      {"at once, restart first", ClockMode::Virtual, true, false, 0, 0, 30},
      {"spawner 1 ms sooner", ClockMode::Virtual, true, true, 9, 10, 10},
      {"spawner 1 ms later", ClockMode::Virtual, true, false, 11, 10, 10},
      {"host threads, same ms", ClockMode::Virtual, false, true, 10, 10, 40},
      {"host threads, same ms, restart first", ClockMode::Virtual, false, false, 10, 10, 40},
      {"real clock, same ms", ClockMode::Real, false, true, 10, 10, 20},
      {"real clock, same ms, restart first", ClockMode::Real, false, false, 10, 10, 20},
  };
  constexpr int64_t kBoundMs = 10000;
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boots_ = 0;
    auto device = MakeDevice(("probe" + std::to_string(folder++)).c_str(), c.clock, c.fibers);
    // Shared with the device's threads, which outlive this scope when the device is stuck.
    struct Started {
      std::mutex mu;
      std::vector<std::shared_ptr<ce::sim::Process>> children;
    };
    auto started = std::make_shared<Started>();
    for (int round = 0; round < c.rounds; ++round) {
      // One program starts both, so that they start at the same device instant: started from
      // this host thread one after the other, device time could run on between the two starts
      // and the whole restart end before the spawner exists, which then starts its child in the
      // new boot. The starter is a program too: a restart ends it before the device is up again.
      device->StartProcess(u"starter", [started, c]() -> DWORD {
        ce::sim::Device* dev = ce::sim::CurrentDevice();
        auto startSpawner = [&] {
          dev->StartProcess(u"spawner", [started, ms = c.spawnerMs]() -> DWORD {
            ce::Sleep(ms);
            auto child = ce::sim::CurrentDevice()->StartProcess(u"child", []() -> DWORD {
              for (;;) ce::Sleep(1);
            });
            std::lock_guard lock(started->mu);
            started->children.push_back(child);
            return 0;
          });
        };
        auto startMaintenance = [&] {
          dev->StartProcess(u"maintenance", [ms = c.restartMs]() -> DWORD {
            ce::Sleep(ms);
            ce::KernelIoControl(ce::IOCTL_HAL_RESTART, nullptr, 0, nullptr, 0, nullptr);
            return 0;
          });
        };
        if (c.spawnerFirst) {
          startSpawner();
          startMaintenance();
        } else {
          startMaintenance();
          startSpawner();
        }
        return 0;
      });
      if (!ce::sim::WaitForRestart(*device, static_cast<uint32_t>(round + 1), kBoundMs)) {
        ADD_FAILURE() << "no restart in round " << round << " after " << kBoundMs << " ms";
        (void)device.release();
        break;
      }
      std::lock_guard lock(started->mu);
      for (const auto& child : started->children) {
        if (child) {
          EXPECT_TRUE(child->HasExited()) << "round " << round;
        }
      }
      started->children.clear();
    }
    if (device) {
      EXPECT_EQ(boots_.load(), c.rounds);
    }
  }
}

}  // namespace
