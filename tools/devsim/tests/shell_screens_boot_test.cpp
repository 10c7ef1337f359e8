// What a person sees of the shell on the booted device at both screen sizes: the launcher's
// buttons each with its own picture, and the first boot's calibration targets clear of its text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "cmake/nav_test_paths.h"
#include "tools/testsupport/screen_ocr.h"
#include "tools/devsim/tests/devsim_run.h"

namespace shell_screens_boot_test {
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

// Bright pixels (text, outlines) of a shot in the square of half size `half` around `at`.
int BrightPixels(const ce::sim::Image& shot, ce::POINT at, int half) {
  int n = 0;
  for (int y = std::max(0, at.y - half); y <= std::min(shot.height - 1, at.y + half); ++y) {
    for (int x = std::max(0, at.x - half); x <= std::min(shot.width - 1, at.x + half); ++x) {
      const uint32_t p = shot.At(x, y);
      n += std::max({(p >> 16) & 255u, (p >> 8) & 255u, p & 255u}) > 100;
    }
  }
  return n;
}

// A square region of one shot against another's, each at its own top-left corner.
int DifferingArea(const ce::sim::Image& a, ce::POINT atA, const ce::sim::Image& b, ce::POINT atB, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      n += (a.At(atA.x + x, atA.y + y) & 0xFFFFFF) != (b.At(atB.x + x, atB.y + y) & 0xFFFFFF);
    }
  }
  return n;
}

// A key set longer than its key group (60 further capitals where the group has 32 letter keys)
// is cut at the letter keys: the contacts editor's ABC, lta and space keys look as they do with
// the image's own set, with no letter drawn over them.
TEST_F(ShellScreensBoot, ALongKeySetLeavesTheModeKeysAsTheyAre) {
  std::ofstream(Path("phones.txt")) << "module name=\"Navigator\" address=0018E4000001\n"
                                       "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n";
  // The communication tab, Contacts, the new contact's "+", then LTA on the editor's key pad.
  auto editor = [&](const std::string& root, const std::string& shot) {
    const auto r =
        RunDevsim({"boot", "--root", Path(root), "--bt", Path("phones.txt"), "--seconds", "17", "--tap", "9:441,166",
                   "--tap", "11:303,80", "--tap", "13:438,66", "--tap", "15:208,252", "--shot", "16.5:" + Path(shot)});
    ASSERT_EQ(r.code, 0) << r.err;
  };
  editor("stock", "stock.png");
  const auto r = RunDevsim({"boot", "--root", Path("long"), "--seconds", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string table = Path("long/fs/ShellDisk/Shell/resources/StringTable2.xml");
  std::string text = devsim::test::ReadFileText(table);
  const size_t from = text.find("<ITA>", text.find("\"KEYPAD_CONTENTS\""));
  const size_t to = text.find("</ITA>", from);
  ASSERT_NE(to, std::string::npos);
  text.replace(from + 5, to - from - 5, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX");
  std::ofstream(table, std::ios::binary) << text;
  editor("long", "long.png");
  const ce::sim::Image stock = Shot("stock.png"), cut = Shot("long.png");
  ASSERT_EQ(stock.width, 480);
  ASSERT_EQ(cut.width, 480);
  // Bottom row of the 52-pixel keys from x 6: the image's 29 letters and blank put ABC in
  // column 3, the cut set's 32 letters in column 5; lta and the space key stand in 6-8.
  const int top = 236, h = 34;
  EXPECT_EQ(DifferingArea(cut, {6 + 5 * 52, top}, stock, {6 + 3 * 52, top}, 52, h), 0) << "ABC";
  EXPECT_EQ(DifferingArea(cut, {6 + 6 * 52, top}, stock, {6 + 6 * 52, top}, 3 * 52 - 2, h), 0) << "lta and space";
  // The last letter key holds the set's 32nd character, not a disabled blank.
  EXPECT_GT(DifferingArea(cut, {6 + 4 * 52, top}, stock, {6 + 2 * 52, top}, 52, h), 50);
}

struct CalibrationCase {
  int width, height;
};

class FirstBootCalibration : public ShellScreensBoot, public ::testing::WithParamInterface<CalibrationCase> {};

// The calibration's instructions and picture leave every target clear (the square a tap
// counts in, nothing but the cross inside) and fit the screen: the picture shown is the
// screen's size and the whole text is read.
TEST_P(FirstBootCalibration, TheTextLeavesEveryTargetClear) {
  const int w = GetParam().width, h = GetParam().height;
  const int left = w * 200 / 1024, right = w * 824 / 1024, top = h * 200 / 1024, bottom = h * 824 / 1024;
  const ce::POINT centre{w / 2, h / 2};
  const std::vector<ce::POINT> corners = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  const std::string at = std::to_string(centre.x) + "," + std::to_string(centre.y);
  const auto r = RunDevsim({"boot", "--image", "fresh", "--root", Path("root"), "--screen",
                            std::to_string(w) + "x" + std::to_string(h), "--seconds", "10", "--shot",
                            "7:" + Path("centre.png"), "--tap", "8:" + at, "--shot", "8.5:" + Path("corner.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  const ce::sim::Image first = Shot("centre.png"), second = Shot("corner.png");
  ASSERT_EQ(first.width, w);
  ASSERT_EQ(second.width, w);
  // The cross's own pixels: its arms (25 long, 2 wide) and its square's outline.
  const int cross = BrightPixels(first, centre, 16);
  EXPECT_GT(cross, 100);
  EXPECT_LT(cross, 200);
  for (const ce::POINT& c : corners) EXPECT_EQ(BrightPixels(first, c, 16), 0) << c.x << "," << c.y;
  EXPECT_EQ(BrightPixels(second, centre, 16), 0);
  EXPECT_EQ(BrightPixels(second, corners[0], 16), cross);
  // The picture the screen shows is the screen's size.
  const std::string picture = devsim::test::ReadFileText(Path("root/fs/Windows/b.bmp"));
  ASSERT_GE(picture.size(), 26u);
  auto le32 = [&](size_t i) {
    return static_cast<int>(static_cast<uint8_t>(picture[i]) | static_cast<uint8_t>(picture[i + 1]) << 8 |
                            static_cast<uint8_t>(picture[i + 2]) << 16 | static_cast<uint8_t>(picture[i + 3]) << 24);
  };
  EXPECT_EQ(le32(18), w);
  EXPECT_EQ(le32(22), h);
  if (testsupport::OcrAvailable()) {
    const auto text = testsupport::OcrText(first);
    ASSERT_TRUE(text);
    const std::string read = testsupport::OcrLowered(*text);
    EXPECT_NE(read.find("tap the centre of the cross"), std::string::npos) << read;
    EXPECT_NE(read.find("as it moves around the screen"), std::string::npos) << read;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstBootCalibration,
                         ::testing::Values(CalibrationCase{480, 272}, CalibrationCase{320, 240}),
                         [](const ::testing::TestParamInfo<CalibrationCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Saved settings whose favourites list the launcher never writes (six photo albums, a first slot
// that is not navigation) give the model's own favourites page, as a type beyond the table does;
// a list the launcher writes is shown as it is.
TEST_F(ShellScreensBoot, AFavouritesListTheLauncherNeverWritesGivesTheModelsPage) {
  auto favouritesPage = [&](const std::string& root, const std::vector<uint32_t>& stored) {
    if (!stored.empty()) {
      const auto made = RunDevsim({"boot", "--root", Path(root), "--seconds", "0"});
      EXPECT_EQ(made.code, 0) << made.err;
      // The six slot types and the count, little-endian, at byte 296 of the saved settings.
      const std::string file = Path(root + "/fs/ShellDisk/Shell/RegBack.fdf");
      std::string settings = devsim::test::ReadFileText(file);
      EXPECT_EQ(settings.size(), 704u);
      for (size_t i = 0; i < stored.size() && settings.size() == 704u; ++i)
        for (size_t b = 0; b < 4; ++b) settings[296 + 4 * i + b] = static_cast<char>(stored[i] >> (8 * b));
      std::ofstream(file, std::ios::binary) << settings;
    }
    const auto r = RunDevsim({"boot", "--root", Path(root), "--seconds", "11", "--shot", "10:" + Path(root + ".png")});
    EXPECT_EQ(r.code, 0) << r.err;
    return Shot(root + ".png");
  };
  const ce::sim::Image model = favouritesPage("model", {});
  struct Case {
    const char* root;
    std::vector<uint32_t> stored;  // six types, then the count
    bool modelsPage;
  } const cases[] = {
      {"six_photo_albums", {7, 7, 7, 7, 7, 7, 6}, true},
      {"music_first", {8, 0, 9, 0, 0, 0, 3}, true},
      {"music_twice", {0, 8, 8, 0, 0, 0, 3}, true},
      {"navigation_music_video", {0, 8, 9, 0, 0, 0, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const ce::sim::Image page = favouritesPage(c.root, c.stored);
    ASSERT_EQ(page.width, model.width);
    // The buttons left of the tab column, below the status strip.
    int differing = 0;
    for (int y = 30; y < page.height; ++y)
      for (int x = 0; x < 400; ++x) differing += (page.At(x, y) & 0xFFFFFF) != (model.At(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing == 0, c.modelsPage) << differing << " pixels differ";
  }
}

}  // namespace
}  // namespace shell_screens_boot_test
