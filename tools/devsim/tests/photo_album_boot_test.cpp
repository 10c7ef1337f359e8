// The photo album on the booted device, by taps at both screen sizes: a photo opened at any
// moment of the thumbnails' making, looked at for minutes, browsed and left, and the album
// still there, never ended by the supervisor's watchdog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"

namespace photo_album_boot_test {

using devsim::test::RunDevsim;

struct AlbumScreen {
  const char* screen;
  const char* photos;  // the launcher's Photos button
  const char* cell;    // the album's second cell (a readable photo)
  const char* middle;  // the viewer's picture
  const char* swipe;   // right to left across the picture: the next photo
  const char* exit;    // the viewer's exit button, once its bars show
  int width;
};
constexpr AlbumScreen kLarge{"480x272", "90,178", "156,76", "240,136", "400,136-80,136", "30,16", 480};
constexpr AlbumScreen kSmall{"320x240", "46,160", "121,70", "160,120", "280,120-40,120", "27,15", 320};

class PhotoAlbumBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("photo_album_boot_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const auto samples = RunDevsim({"samples", (dir_ / "card").string()});
    ASSERT_EQ(samples.code, 0) << samples.err;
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

// Rows of the screen's top `rows` lines that differ between two shots.
int DifferingTopPixels(const ce::sim::Image& a, const ce::sim::Image& b, int rows) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < a.width; ++x) n += (a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF);
  }
  return n;
}

// A photo open for three minutes, browsed by swipes, then left by the exit button: the album
// runs on to the end of the run and shows its grid again.
TEST_F(PhotoAlbumBoot, APhotoOpenForMinutesBrowsedAndLeftKeepsTheAlbum) {
  for (const AlbumScreen& s : {kLarge, kSmall}) {
    SCOPED_TRACE(s.screen);
    std::ostringstream script;
    script << "tap 8:" << s.photos << "\n"
           << "shot 10:" << Path("grid.png") << "\n"
           << "tap 11:" << s.cell << "\n"
           << "drag 60:" << s.swipe << "\n"
           << "drag 100:" << s.swipe << "\n"
           << "drag 140:" << s.swipe << "\n"
           << "shot 190:" << Path("viewer.png") << "\n"
           << "tap 191:" << s.middle << "\n"
           << "tap 192:" << s.exit << "\n"
           << "shot 229:" << Path("left.png") << "\n";
    std::ofstream(Path("script.txt")) << script.str();
    const auto r = RunDevsim(
        {"boot", "--screen", s.screen, "--card", Path("card"), "--seconds", "230", "--script", Path("script.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("start Pictarn.exe"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("end Pictarn.exe"), std::string::npos) << r.out;
    const ce::sim::Image grid = Shot("grid.png"), viewer = Shot("viewer.png"), left = Shot("left.png");
    ASSERT_EQ(grid.width, s.width);
    EXPECT_GT(DifferingTopPixels(grid, viewer, grid.height), 1000) << "the photo is on the screen";
    EXPECT_EQ(DifferingTopPixels(grid, left, 34), 0) << "back on the album's title bar";
  }
}

// The photo opened at any moment while the thumbnails are made or after: the album stays.
TEST_F(PhotoAlbumBoot, APhotoOpenedAtAnyMomentKeepsTheAlbum) {
  // Each screen at each moment; the sanitizer builds take every moment once, the screens in turn.
  std::vector<std::pair<AlbumScreen, const char*>> rows;
  for (const AlbumScreen& s : {kLarge, kSmall})
    for (const char* openAt : {"9.5", "10", "10.4", "12", "16", "25"}) rows.emplace_back(s, openAt);
  rows = rowsample::Sample(rows, [](const auto& row) { return rowsample::Classes{row.first.screen, row.second}; });
  for (const auto& [s, openAt] : rows) {
    SCOPED_TRACE(std::string(s.screen) + " photo opened at " + openAt);
    const auto r = RunDevsim({"boot", "--screen", s.screen, "--card", Path("card"), "--seconds", "60", "--tap",
                              std::string("8:") + s.photos, "--tap", std::string(openAt) + ":" + s.cell});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("start Pictarn.exe"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("end Pictarn.exe"), std::string::npos) << r.out;
  }
}

}  // namespace photo_album_boot_test
