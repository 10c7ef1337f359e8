// The photo album on the booted device, by taps at both screen sizes: a photo opened at any
// moment of the thumbnails' making, looked at for minutes, browsed and left, and the album
// still there, never ended by the supervisor's watchdog; on a card of many photos, pictures that
// cannot be read stepped over in both directions and every thumbnail made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cmake/nav_test_paths.h"
#include "ce/sim/sample_visuals.h"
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

// A card like a person's: 40 photos in "Photos", sorted by name. Runs of pictures that cannot be
// read (empty, noise, a header claiming 60000x60000, CMYK, which neither decoder takes) lie
// between four plain-coloured photos that the viewer's screen shows; the rest are quarter
// pictures, four of them 2048x1536.
constexpr uint32_t kRed = 0xE02020, kGreen = 0x20C020, kBlue = 0x2040E0, kYellow = 0xE0E020;
enum class Unreadable { Empty, Noise, Huge, Cmyk };

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Jpeg(const ce::sim::RgbPicture& picture) {
  std::string error;
  auto bytes = ce::sim::EncodePhoto(ce::sim::PhotoFormat::Jpeg, picture, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

std::vector<uint8_t> Plain(uint32_t rgb) {
  ce::sim::RgbPicture picture{320, 240, std::vector<uint32_t>(320 * 240, rgb)};
  return Jpeg(picture);
}

std::vector<uint8_t> UnreadableBytes(Unreadable kind) {
  switch (kind) {
    case Unreadable::Empty:
      return {};
    case Unreadable::Noise: {
      std::vector<uint8_t> noise(3000);
      uint32_t x = 12345;
      for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
      return noise;
    }
    case Unreadable::Huge: {
      std::vector<uint8_t> bytes = Plain(kRed);
      for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
          for (size_t k : {i + 5, i + 7}) {
            bytes[k] = 60000 >> 8;
            bytes[k + 1] = 60000 & 0xFF;
          }
          break;
        }
      }
      return bytes;
    }
    case Unreadable::Cmyk: {
      const std::string text =
          devsim::test::ReadFileText(std::string(NAV_SOURCE_DIR) + "/media/pictarn/tests/fixtures/bad_cmyk_64x48.jpg");
      EXPECT_FALSE(text.empty());
      return std::vector<uint8_t>(text.begin(), text.end());
    }
  }
  return {};
}

void WriteManyPhotosCard(const std::filesystem::path& card) {
  const std::filesystem::path photos = card / "Photos";
  std::filesystem::create_directories(photos);
  std::vector<std::vector<uint8_t>> files;
  for (Unreadable u : {Unreadable::Empty, Unreadable::Noise}) files.push_back(UnreadableBytes(u));
  files.push_back(Plain(kRed));  // 2
  for (Unreadable u : {Unreadable::Cmyk, Unreadable::Huge, Unreadable::Empty}) files.push_back(UnreadableBytes(u));
  files.push_back(Plain(kGreen));  // 6
  files.push_back(UnreadableBytes(Unreadable::Noise));
  files.push_back(Plain(kBlue));  // 8
  const std::vector<uint8_t> quarters = Jpeg(ce::sim::QuartersPicture(160, 120));
  const std::vector<uint8_t> large = Jpeg(ce::sim::QuartersPicture(2048, 1536));
  for (int i = 9; i < 36; ++i) files.push_back(i % 8 == 4 ? large : quarters);
  files.push_back(Plain(kYellow));  // 36
  for (Unreadable u : {Unreadable::Huge, Unreadable::Cmyk, Unreadable::Empty}) files.push_back(UnreadableBytes(u));
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = (i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg";
    WriteBytes(photos / name, files[i]);
  }
}

struct ManyPhotosScreen {
  const char* screen;
  const char* photos;    // the launcher's Photos button
  const char* red;       // the grid's cell of photo 2, at the top
  const char* yellow;    // the cell of photo 36, with the grid at its end
  const char* gridUp;    // a drag up the grid
  const char* next;      // right to left across the picture
  const char* previous;  // left to right
  const char* middle;    // the viewer's picture
  const char* exit;      // the viewer's exit button, once its bars show
  int width, height;
};
constexpr ManyPhotosScreen kManyLarge{
    "480x272", "90,178", "241,77", "156,231", "240,250-240,45", "400,136-80,136", "80,136-400,136",
    "240,136", "30,16",  480,      272};
constexpr ManyPhotosScreen kManySmall{
    "320x240", "46,160", "195,70", "47,202", "160,225-160,45", "280,120-40,120", "40,120-280,120",
    "160,120", "27,15",  320,      240};

bool NearColour(uint32_t argb, uint32_t rgb) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((argb >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 40) return false;
  }
  return true;
}

// The photo opened while the thumbnails are still being made, browsed across every run of
// pictures that cannot be read in both directions, left at both ends of the list where only such
// pictures follow, closed, the grid dragged to its end and a photo opened there: the album lives
// throughout and, at the end, reports no picture without thumbnail.
TEST_F(PhotoAlbumBoot, ManyPhotosAreBrowsedWhileThumbnailsAreMadeAndUnreadableOnesAreSkipped) {
  WriteManyPhotosCard(dir_ / "many");
  for (const ManyPhotosScreen& s : {kManyLarge, kManySmall}) {
    SCOPED_TRACE(s.screen);
    // Each step and the photo the screen then shows.
    struct Step {
      double at;
      std::string verb, where;
      uint32_t shows;  // 0: no check
    };
    const std::vector<Step> steps = {
        {10.5, "tap", s.red, kRed},       {14, "drag", s.next, kGreen},   {18, "drag", s.next, kBlue},
        {22, "drag", s.previous, kGreen}, {26, "drag", s.previous, kRed}, {30, "drag", s.previous, kRed},
        {34, "drag", s.next, kGreen},     {38, "tap", s.middle, 0},       {39, "tap", s.exit, 0},
        {41, "drag", s.gridUp, 0},        {43, "drag", s.gridUp, 0},      {45, "drag", s.gridUp, 0},
        {48, "tap", s.yellow, kYellow},   {52, "drag", s.next, kYellow},  {56, "tap", s.middle, 0},
        {57, "tap", s.exit, 0},           {60, "drag", s.gridUp, 0},
    };
    std::ostringstream script;
    script << "tap 8:" << s.photos << "\n";
    for (size_t i = 0; i < steps.size(); ++i) {
      script << steps[i].verb << " " << steps[i].at << ":" << steps[i].where << "\n";
      if (steps[i].shows != 0)
        script << "shot " << steps[i].at + 3 << ":" << Path("step" + std::to_string(i) + ".png") << "\n";
    }
    std::ofstream(Path("script.txt")) << script.str();
    const auto r = RunDevsim(
        {"boot", "--screen", s.screen, "--card", Path("many"), "--seconds", "64", "--script", Path("script.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("start Pictarn.exe"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("end Pictarn.exe"), std::string::npos) << r.out;
    // Written at the last pen-up on the grid: the number of pictures still without thumbnail.
    EXPECT_NE(r.out.find("HKLM\\Platform IfPhotoIsAlive = 0\n"), std::string::npos) << r.out;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].shows == 0) continue;
      SCOPED_TRACE("step at " + std::to_string(steps[i].at) + " " + steps[i].verb + " " + steps[i].where);
      const ce::sim::Image shot = Shot("step" + std::to_string(i) + ".png");
      ASSERT_EQ(shot.width, s.width);
      // The middle (where the busy animation would turn) and a point left of it.
      for (const auto& [x, y] : {std::pair{s.width / 2, s.height / 2}, std::pair{s.width / 4, s.height / 3}}) {
        EXPECT_TRUE(NearColour(shot.At(x, y), steps[i].shows))
            << std::hex << shot.At(x, y) << " at " << std::dec << x << "," << y;
      }
    }
  }
}

// A run of six pictures that cannot be read between two photos, and a run of three after: a
// swipe lands on the next readable photo promptly, and a swipe made as soon as it shows is taken
// once, in both directions (neither dropped while the run is stepped over nor carried one on).
TEST_F(PhotoAlbumBoot, ASwipeOverARunOfUnreadablePicturesLandsPromptlyOnTheNextPhoto) {
  const std::filesystem::path photos = dir_ / "runs" / "Photos";
  std::filesystem::create_directories(photos);
  std::vector<std::vector<uint8_t>> files;
  for (Unreadable u : {Unreadable::Empty, Unreadable::Noise}) files.push_back(UnreadableBytes(u));
  files.push_back(Plain(kRed));  // 2
  for (Unreadable u :
       {Unreadable::Empty, Unreadable::Noise, Unreadable::Cmyk, Unreadable::Huge, Unreadable::Empty, Unreadable::Noise})
    files.push_back(UnreadableBytes(u));
  files.push_back(Plain(kGreen));  // 9
  for (Unreadable u : {Unreadable::Noise, Unreadable::Huge, Unreadable::Cmyk}) files.push_back(UnreadableBytes(u));
  files.push_back(Plain(kBlue));    // 13
  files.push_back(Plain(kYellow));  // 14
  for (size_t i = 0; i < files.size(); ++i)
    WriteBytes(photos / ((i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg"), files[i]);
  for (const ManyPhotosScreen& s : {kManyLarge, kManySmall}) {
    SCOPED_TRACE(s.screen);
    // Each swipe comes 1.2 s after the one before and the screen is looked at 1.1 s after it:
    // the slide itself takes 0.65 s, the stepping over a run must fit in the rest.
    struct Step {
      double at;
      const char* where;
      uint32_t shows;
    };
    const std::vector<Step> steps = {
        {16, s.next, kGreen},    {17.2, s.next, kBlue},      {18.4, s.next, kYellow},
        {22, s.previous, kBlue}, {23.2, s.previous, kGreen}, {24.4, s.previous, kRed},
    };
    std::ostringstream script;
    script << "tap 8:" << s.photos << "\n"
           << "tap 12:" << s.red << "\n"
           << "shot 15:" << Path("opened.png") << "\n";
    for (size_t i = 0; i < steps.size(); ++i) {
      script << "drag " << steps[i].at << ":" << steps[i].where << "\n"
             << "shot " << steps[i].at + 1.1 << ":" << Path("swipe" + std::to_string(i) + ".png") << "\n";
    }
    std::ofstream(Path("script.txt")) << script.str();
    const auto r = RunDevsim(
        {"boot", "--screen", s.screen, "--card", Path("runs"), "--seconds", "27", "--script", Path("script.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("end Pictarn.exe"), std::string::npos) << r.out;
    const int x = s.width / 2, y = s.height / 2;
    const ce::sim::Image opened = Shot("opened.png");
    ASSERT_EQ(opened.width, s.width);
    EXPECT_TRUE(NearColour(opened.At(x, y), kRed)) << std::hex << opened.At(x, y);
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("swipe at " + std::to_string(steps[i].at) + " " + steps[i].where);
      const ce::sim::Image shot = Shot("swipe" + std::to_string(i) + ".png");
      ASSERT_EQ(shot.width, s.width);
      // The middle, where the busy animation would turn, and a point left of it.
      for (const auto& [px, py] : {std::pair{x, y}, std::pair{s.width / 4, s.height / 3}}) {
        EXPECT_TRUE(NearColour(shot.At(px, py), steps[i].shows))
            << std::hex << shot.At(px, py) << " at " << std::dec << px << "," << py;
      }
    }
  }
}

}  // namespace photo_album_boot_test
