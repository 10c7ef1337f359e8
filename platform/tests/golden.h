// Golden screenshots beside the tests: a shot is compared pixel for pixel with
// <source>/<folder>/<name>.png. NAV_UPDATE_GOLDEN=1 rewrites the golden instead; a missing or
// differing golden leaves this run's shot as <build>/<name>.actual.png.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/sim/screen.h"

namespace ce::test {

inline void ExpectGolden(const sim::Image& shot, const std::string& folder, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(NAV_SOURCE_DIR) / folder / (name + ".png");
  const std::filesystem::path actual = std::filesystem::path(NAV_BINARY_DIR) / (name + ".actual.png");
  std::string error;
  if (const char* update = std::getenv("NAV_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    ASSERT_TRUE(sim::WritePng(golden, shot, &error)) << error;
  }
  const auto expected = sim::ReadPng(golden, &error);
  if (!expected) {
    sim::WritePng(actual, shot, &error);
    FAIL() << "no golden image " << golden << "; this run's shot is " << actual << " (NAV_UPDATE_GOLDEN=1 writes it)";
  }
  const int64_t differ = sim::CountDifferentPixels(shot, *expected);
  if (differ != 0) sim::WritePng(actual, shot, &error);
  EXPECT_EQ(differ, 0) << name << ": see " << actual;
}

}  // namespace ce::test
