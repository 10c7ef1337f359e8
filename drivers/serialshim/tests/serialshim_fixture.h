// A virtual-time device with two guest processes for the driver's two loads: "Positor"
// (instance 1, the engine) and "device" (instance 2, the device manager's load).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/hardware.h"
#include "drivers/serialshim/serialshim.h"
#include "drivers/serialshim/vcom_block.h"
#include "drivers/serialshim/vcom_ring.h"

class SerialshimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("serialshim_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    engine_ = device_->NewProcess(u"Positor");
    client_ = device_->NewProcess(u"device");
  }

  void TearDown() override {
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  // Runs fn on a guest thread of the engine's / the device manager's process.
  void InEngine(std::function<void()> fn) { engine_->Run(std::move(fn)); }
  void InClient(std::function<void()> fn) { client_->Run(std::move(fn)); }

  // Runs `writer` on a new engine thread and `reader` on a client thread; the writer begins
  // when the reader calls its cue. Virtual time moves as soon as every guest thread waits, and
  // the host starts the two threads one after the other, so the writer holds the cue event
  // before either starts and waits on it without time-out: the writer's timing then counts
  // from the cue whatever order the host runs the threads in.
  void EngineWriterOnCue(std::function<void()> writer, std::function<void(const std::function<void()>& cue)> reader) {
    ce::HANDLE engine_cue = nullptr;
    ce::HANDLE client_cue = nullptr;
    InEngine([&] { engine_cue = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"test_cue"); });
    InClient([&] { client_cue = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"test_cue"); });
    ASSERT_TRUE(engine_cue);
    ASSERT_TRUE(client_cue);
    std::promise<void> writer_done;
    engine_->StartThread([&]() -> ce::DWORD {
      struct Done {
        std::promise<void>& p;
        ~Done() { p.set_value(); }
      } done{writer_done};
      ce::WaitForSingleObject(engine_cue, ce::INFINITE);
      writer();
      return 0;
    });
    InClient([&] {
      reader([&] { ce::SetEvent(client_cue); });
      ce::SetEvent(client_cue);  // a reader that stopped early still lets the writer end
    });
    writer_done.get_future().wait();
    InEngine([&] { ce::CloseHandle(engine_cue); });
    InClient([&] { ce::CloseHandle(client_cue); });
  }

  // Instance 1 in the engine's process, instance 2 in the device manager's.
  void InitBoth() {
    InEngine([] { ASSERT_EQ(COM_Init(0), 1u); });
    InClient([] { ASSERT_EQ(COM_Init(0), 2u); });
  }

  // A copy of the shared block as it stands (read from a third process).
  std::vector<uint8_t> BlockSnapshot() {
    std::vector<uint8_t> copy(kVcbSize);
    auto viewer = device_->NewProcess(u"viewer");
    viewer->Run([&] {
      ce::HANDLE m = ce::CreateFileMapping(ce::INVALID_HANDLE_VALUE, nullptr, ce::PAGE_READWRITE, 0,
                                           static_cast<ce::DWORD>(kVcbSize), u"vcom_cb");
      ASSERT_TRUE(m);
      auto* view = static_cast<const uint8_t*>(ce::MapViewOfFile(m, ce::FILE_MAP_READ, 0, 0, 0));
      ASSERT_NE(view, nullptr);
      copy.assign(view, view + kVcbSize);
      ce::UnmapViewOfFile(view);
      ce::CloseHandle(m);
    });
    viewer->Terminate(0);
    return copy;
  }

  // Bytes waiting in ring r, without taking them.
  std::string Pending(uint32_t r) {
    std::vector<uint8_t> b = BlockSnapshot();
    std::string out(kVcomRingBytes, '\0');
    size_t n = Ring_Read(b.data(), r, reinterpret_cast<uint8_t*>(out.data()), out.size());
    out.resize(n);
    return out;
  }

  std::vector<ce::sim::HardwareCall> HardwareCalls() { return ce::sim::GetHardwareState(*device_).calls; }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> engine_;
  std::shared_ptr<ce::sim::Process> client_;
};

// Sets the client's five time-outs through the IOCTL.
// Registers the applications' port driver under HKLM\\Drivers\\NVQVCP1 as "COM9:".
inline void WriteDriverKey() {
  ce::HKEY key{};
  ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Drivers\\NVQVCP1", 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr,
                               &key, nullptr),
            ce::ERROR_SUCCESS);
  const std::u16string dll = u"Serialshim.dll";
  const std::u16string prefix = u"COM";
  const ce::DWORD index = 9;
  ce::RegSetValueEx(key, u"Dll", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(dll.c_str()),
                    static_cast<ce::DWORD>((dll.size() + 1) * 2));
  ce::RegSetValueEx(key, u"Prefix", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(prefix.c_str()),
                    static_cast<ce::DWORD>((prefix.size() + 1) * 2));
  ce::RegSetValueEx(key, u"Index", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&index), sizeof index);
  ce::RegCloseKey(key);
}

inline void SetTimeouts(uint32_t interval, uint32_t multiplier, uint32_t constant) {
  uint8_t in[20] = {};
  const uint32_t t[5] = {interval, multiplier, constant, 0, 0};
  for (size_t i = 0; i < 5; ++i) Vcb_Put(in, 4 * i, t[i]);
  ASSERT_EQ(COM_IOControl(2, 0x001B003C, in, sizeof in, nullptr, 0, nullptr), ce::TRUE);
}

inline std::string ReadAll(ce::DWORD n, size_t max = 4096) {
  std::string out(max, '\0');
  ce::DWORD got = COM_Read(n, out.data(), static_cast<ce::DWORD>(max));
  out.resize(got);
  return out;
}
