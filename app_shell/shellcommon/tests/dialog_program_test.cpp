/*
 * Checks that a SingleInstance guard holds its name for exactly as long as it should. Each test
 * runs its body inside a process of a simulated device, because the named events belong to that
 * device's kernel. NameHeld looks at the name from outside the guard, between the guard's steps.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_shell/shellcommon/dialog_program.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/device.h"

namespace {

constexpr const char16_t* kName = u"GuardedProgram";

bool NameHeld() {
  ce::HANDLE e = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, kName);
  // The probe's own handle must be closed, or it would keep the event alive and the name would
  // seem held after the guard let go.
  if (e) ce::CloseHandle(e);
  return e != nullptr;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    root_ = std::filesystem::temp_directory_path() / ("single_instance_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    host_ = device_->NewProcess(u"host");
  }
  void TearDown() override {
    // The process ends before its device, and the device goes before the folder it was given as
    // root.
    host_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
};

// A refused second guard must leave the first one's event open.
TEST_F(SingleInstanceTest, SecondIsRefusedAndTheNameIsFreedOnlyByTheHolder) {
  host_->Run([] {
    shell::SingleInstance first;
    EXPECT_FALSE(NameHeld());
    EXPECT_TRUE(first.Acquire(kName));
    {
      // The inner scope makes the refused guard's destructor run before the name is checked again.
      shell::SingleInstance second;
      EXPECT_FALSE(second.Acquire(kName));
    }
    EXPECT_TRUE(NameHeld());
    first.Release();
    // The second call shows that releasing an empty guard does no harm.
    first.Release();
    EXPECT_FALSE(NameHeld());
  });
}

TEST_F(SingleInstanceTest, TheEndOfTheGuardFreesTheName) {
  host_->Run([] {
    {
      shell::SingleInstance guard;
      // On failure ASSERT_TRUE returns from the lambda only, not from the test function.
      ASSERT_TRUE(guard.Acquire(kName));
      EXPECT_TRUE(NameHeld());
    }
    EXPECT_FALSE(NameHeld());
    // A new guard must be able to take the freed name.
    shell::SingleInstance again;
    EXPECT_TRUE(again.Acquire(kName));
  });
}

}  // namespace
