// What a person sees of the shell on the booted device at both screen sizes: the launcher's
// buttons each with its own picture, and the first boot's calibration targets clear of its text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "cmake/nav_test_paths.h"
#include "tools/devsim/tests/devsim_run.h"

namespace {

using devsim::test::RunDevsim;

class ShellScreensBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("shell_screens_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  ce::sim::Image Shot(const std::string& name) {
    std::string error;
    auto shot = ce::sim::ReadPng(Path(name), &error);
    EXPECT_TRUE(shot) << error;
    return shot ? *shot : ce::sim::Image{};
  }

  std::filesystem::path dir_;
};

// Pixels that differ between two equal squares of a shot, one centred at `a`, one at `b`.
int DifferingPixels(const ce::sim::Image& shot, ce::POINT a, ce::POINT b, int half) {
  int n = 0;
  for (int dy = -half; dy < half; ++dy) {
    for (int dx = -half; dx < half; ++dx) {
      n += (shot.At(a.x + dx, a.y + dy) & 0xFFFFFF) != (shot.At(b.x + dx, b.y + dy) & 0xFFFFFF);
    }
  }
  return n;
}

// With the TV on, the small launcher shows the TV button with a picture of its own, not the
// video button's, on the favourites page and on the entertainment page.
TEST_F(ShellScreensBoot, TheSmallLaunchersTvButtonShowsItsOwnPicture) {
  {
    std::ifstream in(std::string(NAV_SOURCE_DIR) + "/tools/imagegen/files/ZUVovud.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string model = text.str();
    const size_t at = model.find("EnableDTV=0");
    ASSERT_NE(at, std::string::npos);
    model.replace(at, 11, "EnableDTV=1");
    std::ofstream(Path("ZUVovud.ini"), std::ios::binary) << model;
  }
  const auto r = RunDevsim({"boot", "--screen", "320x240", "--model", Path("ZUVovud.ini"), "--seconds", "15", "--shot",
                            "10:" + Path("fav.png"), "--tap", "11:292,119", "--shot", "14:" + Path("ent.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  // The picture above the caption: favourites TV (130,73) and Video (46,166); on the
  // entertainment page Video (86,166) and TV (171,166).
  const ce::sim::Image fav = Shot("fav.png"), ent = Shot("ent.png");
  ASSERT_EQ(fav.width, 320);
  ASSERT_EQ(ent.width, 320);
  EXPECT_GT(DifferingPixels(fav, {130, 65}, {46, 158}, 30), 900);
  EXPECT_GT(DifferingPixels(ent, {171, 158}, {86, 158}, 30), 900);
}

}  // namespace
