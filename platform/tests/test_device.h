// A device with its own temporary root folder, for tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ce/sim/device.h"

namespace ce::test {

// Makes a fresh folder under the host's temp directory and deletes it at scope end; copying is off
// because two owners would delete it twice.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ce-test-XXXXXX").string();
    // mkdtemp fills in the six X in place, so it needs the string's own writable buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Nothing can be deleted from a folder without write permission, so the owner's rights come
    // back first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Declare dir before the device, so that the folder outlives it.
inline sim::DeviceOptions Options(const TempDir& dir, sim::ClockMode mode = sim::ClockMode::Virtual) {
  sim::DeviceOptions o;
  o.root = dir.path() / "device";
  o.clock = mode;
  return o;
}

}  // namespace ce::test
