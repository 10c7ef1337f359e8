// The engine's link on a device serial port, the simulated baseband as the port's peer,
// the whole boot and the first epochs in virtual device time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"
#include "ce/sim/device.h"
#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link_host/host_services_ce.h"
#include "platform/tests/test_device.h"
#include "tools/bbsim/bb_device.h"

namespace {

// What the engine program holds for the link in this test.
struct Engine {
  HostServices host;
  DspLink link;
  DspReportBlock block{};
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> frames_posted{0};
  ce::HANDLE frame_event{};
};

// Reader: port bytes into the link (returns as soon as bytes are there, or after 20 ms).
ce::DWORD Reader(ce::LPVOID p) {
  auto* e = static_cast<Engine*>(p);
  ce::COMMTIMEOUTS t;
  t.ReadIntervalTimeout = ce::MAXDWORD;
  t.ReadTotalTimeoutMultiplier = ce::MAXDWORD;
  t.ReadTotalTimeoutConstant = 20;
  ce::SetCommTimeouts(e->host.dsp_port, &t);
  uint8_t buf[256];
  while (!e->stop.load()) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(e->host.dsp_port, buf, sizeof buf, &got, nullptr)) return 1;
    uint32_t off = 0;
    while (off < got) {
      uint32_t taken = 0;
      if (Dsp_Rx_Bytes(&e->link, buf + off, got - off, &taken) != 0) return 1;
      if (taken == 0) ce::Sleep(0);
      off += taken;
    }
  }
  return 0;
}

}  // namespace

TEST(DeviceBoot, BootAndEpochsOverTheDevicePortInVirtualTime) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  auto sim = std::make_shared<bbsim::BbSim>();
  ASSERT_TRUE(bbsim::AttachToDevice(device, "COM1", sim));
  int boot_result = 0;
  int64_t boot_ms = 0;
  int epochs = 0;
  uint32_t first_tick = 0, last_tick = 0;
  device.NewProcess(u"positor")->Run([&] {
    Engine e;
    e.host.dsp_port =
        ce::CreateFile(u"COM1:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(e.host.dsp_port, ce::INVALID_HANDLE_VALUE);
    ce::DCB dcb{};
    ASSERT_TRUE(ce::GetCommState(e.host.dsp_port, &dcb));
    dcb.BaudRate = 38400;
    ASSERT_TRUE(ce::SetCommState(e.host.dsp_port, &dcb));
    ASSERT_EQ(Host_Create_Mutex(&e.host, kHostMutexBinQ), 0);
    e.frame_event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    DspHostIo io = Host_Dsp_Io(&e.host);
    io.engine = &e;
    io.post_message = [](void* u, uint16_t id, const uint8_t*, uint16_t) {
      auto* eng = static_cast<Engine*>(u);
      if (id == Msg_Code(EngineMsgId::kDspFrame)) {
        eng->frames_posted.fetch_add(1);
        ce::SetEvent(eng->frame_event);
      }
      return 0;
    };
    Dsp_Link_Init(&e.link, io);
    Dsp_Set_Report_Block(&e.link, &e.block);
    const ce::HANDLE reader = ce::CreateThread(nullptr, 0, Reader, &e, 0, nullptr);

    DspBootState boot;
    DspBootConfig cfg;
    const ce::DWORD t0 = ce::GetTickCount();
    boot_result = BootDsp(&e.link, &boot, &cfg);
    boot_ms = ce::GetTickCount() - t0;
    if (boot_result == kBootDone) {
      Dsp_Send_Comd(&e.link, nullptr, "COMD", kComdWake);
      Dsp_Send_Comd(&e.link, nullptr, "COMD", kComdStart);
      DspTiming timing{};
      DspChanRaw raw{};
      DspSbasMsgSet sbas{};
      DspSubframeSet sub{};
      const ce::DWORD until = ce::GetTickCount() + 5500;
      while (ce::GetTickCount() < until) {
        ce::WaitForSingleObject(e.frame_event, 100);
        Dsp_Process_Frames(&e.link);
        Dsp_Collect_Reports(&e.link);
        if (Dsp_Take_Reports(&e.link, &timing, &raw, &sbas, &sub) == 1) {
          if (epochs++ == 0) first_tick = timing.tick;
          last_tick = timing.tick;
          Dsp_Send_Cmd(&e.link, DspGroup::kEpochEnd, {});
        }
      }
    }
    e.stop.store(true);
    ce::WaitForSingleObject(reader, ce::INFINITE);
    ce::CloseHandle(reader);
    ce::CloseHandle(e.host.dsp_port);
    Host_Close_Mutex(&e.host, kHostMutexBinQ);
    ce::CloseHandle(e.frame_event);
  });
  EXPECT_EQ(boot_result, kBootDone);
  EXPECT_TRUE(sim->GetStats().image_accepted);
  EXPECT_EQ(sim->Baud(), 115200u);
  EXPECT_GT(boot_ms, 2000);  // the image alone needs 2.6 s on the line
  EXPECT_LT(boot_ms, 10000);
  EXPECT_GE(epochs, 5);
  EXPECT_EQ(last_tick - first_tick, 1000u * static_cast<uint32_t>(epochs - 1));
  EXPECT_EQ(sim->GetStats().epoch_ends, static_cast<uint32_t>(epochs));
}
