// Small helpers of the platform I/O tests: a device on a fresh temporary root.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ce/sim/device.h"

namespace ce::test {

// Owns both the device and its folder, so tests do not see each other's files or registry.
class TempDevice {
 public:
  explicit TempDevice(ce::sim::ClockMode clock = ce::sim::ClockMode::Virtual) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ce-io-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    root_ = ::mkdtemp(tmpl.data());
    ce::sim::DeviceOptions options;
    options.root = root_;
    options.clock = clock;
    device_ = std::make_unique<ce::sim::Device>(options);
  }
  ~TempDevice() {
    // The device must go before its files. Left to the member destructors, it would outlive the
    // folder.
    device_.reset();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ce::sim::Device& operator*() { return *device_; }
  ce::sim::Device* operator->() { return device_.get(); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
};

}  // namespace ce::test
