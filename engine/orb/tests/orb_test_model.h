// Test support: a scratch data directory and model files made by the generator.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "tools/orbgen/orbgen_model.h"

namespace orbtest {

inline std::string OrbDataDir() { return std::string(NAV_DATA_DIR) + "/orb"; }

inline const orbgen::OrbData& Data() {
  struct Holder {
    orbgen::OrbData data;
    Holder() {
      std::string error;
      if (!orbgen::ReadOrbData(OrbDataDir(), &data, &error)) {
        ADD_FAILURE() << error;
      }
    }
  };
  static const Holder holder;
  return holder.data;
}

// A fresh directory under the system temp folder, removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("orb_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // The directory with its trailing separator, as the module expects it.
  std::string Prefix() const { return path_.string() + "/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ModelBytes(int32_t from_mjd, int32_t to_mjd) {
  orbgen::ModelOptions options;
  options.from_mjd = from_mjd;
  options.to_mjd = to_mjd;
  std::vector<uint8_t> bytes;
  std::string error;
  // The callers patch and write the header: without a model the test cannot go on.
  if (!orbgen::BuildModelFile(Data(), options, &bytes, &error)) throw std::runtime_error("no model file: " + error);
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  ASSERT_TRUE(orbgen::WriteFile(path, bytes, &error)) << error;
}

inline std::unique_ptr<OrbContext> NewContext() { return std::make_unique<OrbContext>(); }

}  // namespace orbtest
