// The bridge on a virtual-time device against the simulated TV-out unit on "COM3:".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/hardware.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "tools/tvsim/tvsim.h"
#include "tvbridge/tvbridge.h"

namespace tvbridge {
namespace {

std::string ConfigFile(int retryCount = 3, int checkTimer = 500, int autoClose = 1, int retryInterval = 500) {
  return "<TVOUT><CFGVERSION>1</CFGVERSION><MODULE>TVBRIDGE</MODULE><TVBRIDGE><PORT_NUMBER>COM3:</PORT_NUMBER>"
         "<BAUDRATE>115200</BAUDRATE><PARITY>0</PARITY><DATA_BITS>8</DATA_BITS><STOP_BITS>0</STOP_BITS>"
         "<RETRY_INTERVAL>" +
         std::to_string(retryInterval) + "</RETRY_INTERVAL><CHECK_TIMER>" + std::to_string(checkTimer) +
         "</CHECK_TIMER><RETRY_CNT>" + std::to_string(retryCount) + "</RETRY_CNT><NO_ACK_AUTO_CLOSE>" +
         std::to_string(autoClose) + "</NO_ACK_AUTO_CLOSE></TVBRIDGE></TVOUT>";
}

struct BridgeRun {
  bool closed = false;
  int64_t closedAtMs = -1;  // since the start
  std::vector<uint32_t> escapes;
  std::vector<std::string> lines;
  std::vector<uint64_t> boots;
  std::string log;
};

class TvbridgeDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("tvbridge_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    ASSERT_TRUE(Tvbridge_Install(*device_));
    host_ = device_->NewProcess(u"host");
  }
  void TearDown() override {
    host_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  void WriteConfig(const std::string& text) {
    host_->Run([&] {
      const ce::HANDLE f = ce::CreateFile(u"\\ShellDisk\\Shell\\Tvbridge.xml", ce::GENERIC_WRITE, 0, nullptr,
                                          ce::CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
      ce::DWORD written = 0;
      ce::WriteFile(f, text.data(), static_cast<ce::DWORD>(text.size()), &written, nullptr);
      ce::CloseHandle(f);
    });
  }

  // Starts the unit and the bridge at device time ~0, lets `during` act on the running
  // bridge, and waits up to `limitMs` for it to end.
  BridgeRun Start(const std::string& script, ce::DWORD limitMs,
                  const std::function<void(ce::HANDLE process)>& during = {}) {
    std::string error;
    auto parsed = tvsim::ParseTvScript(script, &error);
    EXPECT_TRUE(parsed) << error;
    sim_ = std::make_shared<tvsim::TvSim>(parsed ? *parsed : tvsim::TvScript{});
    EXPECT_TRUE(tvsim::AttachToDevice(*device_, sim_));
    BridgeRun run;
    host_->Run([&] {
      const int64_t start = ce::GetTickCount();
      EXPECT_LT(start, 50);
      tvsim::StartLinkReporter(*device_, sim_);
      ce::PROCESS_INFORMATION pi;
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Tvbridge.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &pi));
      if (during) during(pi.hProcess);
      run.closed = ce::WaitForSingleObject(pi.hProcess, limitMs) == ce::WAIT_OBJECT_0;
      if (run.closed) run.closedAtMs = static_cast<int64_t>(ce::GetTickCount()) - start;
      ce::CloseHandle(pi.hProcess);
    });
    for (const auto& e : ce::sim::DisplayEscapes(*device_)) {
      uint32_t v = 0;
      std::memcpy(&v, e.input.data(), 4);
      EXPECT_EQ(e.escape, 101);
      run.escapes.push_back(v);
    }
    run.lines = sim_->LinesFromDevice();
    run.boots = sim_->BootTimesMs();
    run.log = sim_->LogText();
    return run;
  }

  void PostToBridge(ce::UINT msg, ce::WPARAM w) {
    if (const ce::HWND h = ce::FindWindow(nullptr, shell::kTitleTv)) ce::PostMessage(h, msg, w, 0);
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
  std::shared_ptr<tvsim::TvSim> sim_;
};

size_t Count(const std::vector<uint32_t>& v, uint32_t value) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), value));
}

struct FaultCase {
  const char* name;
  const char* script;
  bool closes;          // by itself within 6 s
  int64_t closeFromMs;  // when it closes (since the start)
  int64_t closeToMs;
  size_t boots;
  bool acknowledged;  // an escape 1 followed an acknowledgement
};

class TvbridgeFaults : public TvbridgeDevice, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TvbridgeFaults, ClosesOrStaysAsTheUnitBehaves) {
  const FaultCase& c = GetParam();
  WriteConfig(ConfigFile());
  const BridgeRun run = Start(c.script, 6000);
  EXPECT_EQ(run.closed, c.closes) << run.log;
  if (c.closes) {
    EXPECT_GE(run.closedAtMs, c.closeFromMs) << run.log;
    EXPECT_LE(run.closedAtMs, c.closeToMs) << run.log;
  }
  EXPECT_EQ(run.boots.size(), c.boots) << run.log;
  EXPECT_EQ(Count(run.escapes, 1) > 0, c.acknowledged) << run.log;
  ASSERT_FALSE(run.escapes.empty());
  EXPECT_EQ(run.escapes.front(), 4u);
  if (run.closed) {
    EXPECT_EQ(run.escapes.back(), 0u) << "the keep-alive stopped before the escape 0";
  }
}

// The link is reported at 300 ms; the boot thread starts after the 550 ms of initialisation.
INSTANTIATE_TEST_SUITE_P(
    Unit, TvbridgeFaults,
    ::testing::Values(
        FaultCase{"Acknowledged", "link up at=300\n", false, 0, 0, 1, true},
        FaultCase{"AcknowledgedWithCrLf", "link up at=300\ncrlf\n", false, 0, 0, 1, true},
        FaultCase{"AcknowledgementWithAnExtraByte", "link up at=300\nextra-byte\n", true, 2000, 2200, 3, false},
        FaultCase{"NoAcknowledgement", "link up at=300\nno-ack\n", true, 2000, 2200, 3, false},
        FaultCase{"NoLinkReport", "", true, 1950, 2100, 0, false},
        FaultCase{"LinkDown", "link up at=300\nlink down at=3000\n", true, 3000, 3050, 1, true},
        FaultCase{"Suspend", "link up at=300\nsuspend at=3000\n", true, 3000, 3050, 1, true},
        FaultCase{"FirstAcknowledgementLost", "link up at=300\ndrop at=0 count=3\n", false, 0, 0, 2, true},
        FaultCase{"FirstAcknowledgementCorrupted", "link up at=300\ncorrupt at=0 count=1\n", false, 0, 0, 2, true},
        FaultCase{"FirstBootCorrupted", "link up at=300\ncorrupt at=0 count=1 to=unit\n", false, 0, 0, 1, true},
        FaultCase{"AcknowledgementLate", "link up at=300\nack-delay ms=700\n", false, 0, 0, 2, true},
        FaultCase{"AcknowledgementTooLate", "link up at=300\nack-delay ms=1600\n", true, 2000, 2200, 3, false},
        // The first "$boot" reaches a unit that is restarting: it sees only the second.
        FaultCase{"ResetMidBoot", "link up at=300\nreset at=500 ms=400\n", false, 0, 0, 1, true},
        FaultCase{"TwoBootsUnanswered", "link up at=300\nno-ack count=2\n", false, 0, 0, 3, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

struct OrderCase {
  const char* name;
  const char* script;
  uint64_t faultAtMs;
  const char* bent;     // the one message from the unit the fault bends, as logged
  int64_t suspendAtMs;  // the bridge closes there when the suspend arrives whole
  bool suspendWhole;
};

class TvbridgeFaultOrder : public TvbridgeDevice, public ::testing::WithParamInterface<OrderCase> {};

// A scripted drop or corrupt takes the first of the unit's bytes sent from its time on, in the
// order they leave the unit: an acknowledgement sent before a scripted suspend is bent first,
// though the suspend was scheduled when the unit was attached.
TEST_P(TvbridgeFaultOrder, AFaultBendsTheFirstMessageSentFromItsTime) {
  const OrderCase& c = GetParam();
  WriteConfig(ConfigFile());
  const BridgeRun run = Start(c.script, 6000);
  std::vector<tvsim::TvLogEntry> sent;
  for (const tvsim::TvLogEntry& e : sim_->Log()) {
    if (e.direction == '<') sent.push_back(e);
  }
  const auto first = std::find_if(sent.begin(), sent.end(), [&](const auto& e) { return e.deviceMs >= c.faultAtMs; });
  ASSERT_NE(first, sent.end()) << run.log;
  EXPECT_EQ(first->text, c.bent) << run.log;
  for (const tvsim::TvLogEntry& e : sent) {
    if (&e == &*first) continue;
    EXPECT_TRUE(e.text == "$boot&ok\\n" || e.text == "$suspend\\n") << e.deviceMs << "\n" << run.log;
  }
  const bool closedBySuspend = run.closed && run.closedAtMs >= c.suspendAtMs && run.closedAtMs <= c.suspendAtMs + 50;
  EXPECT_EQ(closedBySuspend, c.suspendWhole) << run.log;
}

// The first "$boot" (550 ms) goes unanswered, the second one (1051 ms) is acknowledged 20 ms
// later (300 ms with "ack-delay ms=300").
INSTANTIATE_TEST_SUITE_P(
    Unit, TvbridgeFaultOrder,
    ::testing::Values(OrderCase{"CorruptAcknowledgementBeforeSuspend",
                                "link up at=300\nno-ack count=1\ncorrupt at=1000 count=1\nsuspend at=4000\n", 1000,
                                "\\xDBboot&ok\\n", 4000, true},
                      OrderCase{"DropAcknowledgementBeforeSuspend",
                                "link up at=300\nno-ack count=1\ndrop at=1000 count=3\nsuspend at=4000\n", 1000,
                                "ot&ok\\n", 4000, true},
                      OrderCase{"CorruptSuspend", "link up at=300\ncorrupt at=2000 count=1\nsuspend at=3000\n", 2000,
                                "\\xDBsuspend\\n", 3000, false},
                      OrderCase{
                          "DropSuspendBetweenBootAndAcknowledgement",
                          "link up at=300\nno-ack count=1\nack-delay ms=300\nsuspend at=1250\ndrop at=1200 count=1\n",
                          1200, "suspend\\n", 1250, false}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// A restart of the unit is logged, and so is each line the device sends while the unit cannot
// hear it.
TEST_F(TvbridgeDevice, AResetAndTheLinesItLosesAreLogged) {
  WriteConfig(ConfigFile());
  const BridgeRun run = Start("link up at=300\nreset at=500 ms=400\n", 3000);
  const auto log = sim_->Log();
  const auto has = [&](char direction, const std::string& text, uint64_t fromMs, uint64_t toMs) {
    return std::any_of(log.begin(), log.end(), [&](const tvsim::TvLogEntry& e) {
      return e.direction == direction && e.text == text && e.deviceMs >= fromMs && e.deviceMs <= toMs;
    });
  };
  EXPECT_TRUE(has('!', "reset: deaf for 400 ms", 500, 500)) << run.log;
  EXPECT_TRUE(has('>', "$boot\\n (lost: the unit is restarting)", 500, 900)) << run.log;
  EXPECT_EQ(run.boots.size(), 1u) << "only the boot heard counts: " << run.log;
}

TEST_F(TvbridgeDevice, BootsAreSentCheckTimerApartThenTheWindowCloses) {
  WriteConfig(ConfigFile(3, 400));
  const BridgeRun run = Start("link up at=300\nno-ack\n", 6000);
  ASSERT_EQ(run.boots.size(), 3u) << run.log;
  EXPECT_NEAR(static_cast<double>(run.boots[1] - run.boots[0]), 400.0, 5.0);
  EXPECT_NEAR(static_cast<double>(run.boots[2] - run.boots[1]), 400.0, 5.0);
  EXPECT_TRUE(run.closed);
  EXPECT_NEAR(static_cast<double>(run.closedAtMs), static_cast<double>(run.boots[2] + 400),
              60.0);  // the reader ends within its read wait
  for (const std::string& line : run.lines) EXPECT_EQ(line, "$boot\n");
}

TEST_F(TvbridgeDevice, TouchesReachTheUnitScaledAndTheKeepAliveStopsAtClose) {
  WriteConfig(ConfigFile());
  ce::sim::DeviceInput input(*device_);
  const BridgeRun run = Start("link up at=300\n", 8000, [&](ce::HANDLE) {
    ce::Sleep(1500);
    input.StylusDown({479, 271});
    input.StylusUp({479, 271});
    input.Tap({0, 0});
    ce::Sleep(1500);
    PostToBridge(ce::WM_CLOSE, 0);
  });
  ASSERT_TRUE(run.closed);
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{"$boot\n", "$td254254\n", "$tu254254\n", "$td000000\n", "$tu000000\n"}));
  // Keep-alive every RETRY_INTERVAL once the link is up, 1 after the acknowledgement, 0 last.
  EXPECT_GE(Count(run.escapes, 4), 5u);
  EXPECT_EQ(Count(run.escapes, 1), 1u);
  EXPECT_EQ(run.escapes.back(), 0u);
  EXPECT_EQ(Count(run.escapes, 0), 1u);
  // Nothing runs on: no escape after the close.
  const size_t after = ce::sim::DisplayEscapes(*device_).size();
  host_->Run([] { ce::Sleep(3000); });
  EXPECT_EQ(ce::sim::DisplayEscapes(*device_).size(), after);
}

TEST_F(TvbridgeDevice, WithoutAutoCloseItOnlyForwardsTouchesOnceALinkIsReported) {
  WriteConfig(ConfigFile(3, 500, 0));
  ce::sim::DeviceInput input(*device_);
  const BridgeRun run = Start("link up at=2000\nsuspend at=4000\n", 8000, [&](ce::HANDLE) {
    ce::Sleep(1000);
    input.Tap({100, 100});  // before the link report: not sent
    ce::Sleep(1500);
    input.Tap({480 / 2, 272 / 2});
  });
  EXPECT_TRUE(run.closed);
  EXPECT_GE(run.closedAtMs, 4000);
  EXPECT_LE(run.closedAtMs, 4050);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"$td128128\n", "$tu128128\n"}));
  EXPECT_EQ(run.escapes, (std::vector<uint32_t>{1, 0}));
}

TEST_F(TvbridgeDevice, AZeroKeepAliveIntervalDoesNotSpin) {
  WriteConfig(ConfigFile(3, 500, 1, 0));
  const BridgeRun run = Start("link up at=300\n", 4000, [&](ce::HANDLE) {
    ce::Sleep(1000);
    PostToBridge(ce::WM_CLOSE, 0);
  });
  EXPECT_TRUE(run.closed);
  EXPECT_LE(run.closedAtMs, 1100);
  EXPECT_EQ(run.boots.size(), 1u);
}

TEST_F(TvbridgeDevice, WithoutItsFileTheBridgeTakesCom1AndClosesWhenItsBootsCannotBeSent) {
  // The unit is on COM3, the default port COM1 does not exist: once the link is reported the
  // three boot attempts fail at once and the window closes.
  const BridgeRun run = Start("link up at=300\n", 6000);
  EXPECT_TRUE(run.closed);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_GE(run.closedAtMs, 550);
  EXPECT_LE(run.closedAtMs, 650);
}

}  // namespace
}  // namespace tvbridge
