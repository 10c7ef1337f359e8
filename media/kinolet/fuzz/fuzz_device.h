// One simulated device for a fuzz target's whole run, with the player's program folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "platform/tests/test_device.h"

namespace kinolet::fuzz {

class FuzzDevice {
 public:
  static FuzzDevice& Get() {
    static FuzzDevice device;
    return device;
  }
  void Run(std::function<void()> body) { process_->Run(std::move(body)); }
  ce::sim::Device& Device() { return device_; }
  // Host side: writes a device file given with '/' separators.
  void Write(const std::string& devicePath, const uint8_t* data, size_t size) {
    const std::filesystem::path p = device_.FileSystemRoot() / devicePath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  // The device lives until the fuzzer exits: host threads, so no guest is left parked on a fiber stack.
  static ce::sim::DeviceOptions HostThreads(ce::sim::DeviceOptions o) {
    o.guest_fibers = false;
    return o;
  }
  FuzzDevice() : device_(HostThreads(ce::test::Options(dir_))), process_(device_.NewProcess(u"Kinolet.exe")) {
    ce::sim::SetProgramPath(*process_, u"\\ShellDisk\\VideoPlayer\\Kinolet.exe");
    std::filesystem::create_directories(device_.FileSystemRoot() / "ShellDisk" / "VideoPlayer" / "Skin");
  }
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
};

}  // namespace kinolet::fuzz
