// devsim samples and devsim music --play: the booted device plays the tapped song into the
// audio log, and the browser and play view are written as PNGs at both screen sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

namespace fs = std::filesystem;
using devsim::test::RunDevsim;

// Bright pixels (the note's ink, the title's letters) in columns [left, right) of rows [top, bottom).
int BrightPixels(const ce::sim::Image& shot, int left, int right, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const uint32_t p = shot.At(x, y);
      n += std::max({(p >> 16) & 255u, (p >> 8) & 255u, p & 255u}) > 150;
    }
  }
  return n;
}

// Width and height of a PNG file, from its header.
std::pair<int, int> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  return {h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19], h[20] << 24 | h[21] << 16 | h[22] << 8 | h[23]};
}

TEST(DevsimMusicPlay, TheTappedSongPlaysAndBothScreensAreShotAtBothSizes) {
  const fs::path base = fs::temp_directory_path() / ("devsim-music-play-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const auto samples = RunDevsim({"samples", (base / "card").string()});
  ASSERT_EQ(samples.code, 0) << samples.err;
  EXPECT_NE(samples.out.find("Vbr Sweep.mp3"), std::string::npos) << samples.out;
  EXPECT_NE(samples.out.find("Low Tone.wma"), std::string::npos) << samples.out;
  for (const char* screen : {"480x272", "320x240"}) {
    SCOPED_TRACE(screen);
    const std::string tag = screen;
    const fs::path browser = base / ("browser-" + tag + ".png");
    const fs::path play = base / ("play-" + tag + ".png");
    const auto run =
        RunDevsim({"music", "--card", (base / "card").string(), "--play", "5", "--screen", screen, "--seconds", "11",
                   "--shot", "7.5:" + browser.string(), "--shot", "9:" + play.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const int width = tag == "480x272" ? 480 : 320;
    EXPECT_EQ(PngSize(browser), std::make_pair(width, width == 480 ? 272 : 240));
    EXPECT_EQ(PngSize(play), std::make_pair(width, width == 480 ? 272 : 240));
    // Row 5 of the songs by title is "Rock & Roll"; it plays from the tap at second 8.
    EXPECT_NE(run.out.find("media#1 open \\SDMMC\\Music\\Rock\\Rock and Roll.mp3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("media#1 run pos=0ms"), std::string::npos) << run.out;
    // The note left of the title stands whole, four columns in from the screen's edge, and
    // keeps clear of the title: its ink ends two columns or more before the title's area (x 13,
    // at 480x272 x 17), as the title keeps from the time.
    std::string error;
    const auto shot = ce::sim::ReadPng(play, &error);
    ASSERT_TRUE(shot) << error;
    const int top = width == 480 ? 238 : 213, bottom = width == 480 ? 264 : 235;
    const int title = width == 480 ? 17 : 13;
    EXPECT_EQ(BrightPixels(*shot, 0, 4, top, bottom), 0);
    EXPECT_GT(BrightPixels(*shot, 4, title - 2, top, bottom), 20);  // the note
    EXPECT_EQ(BrightPixels(*shot, title - 2, title, top, bottom), 0);
  }
  fs::remove_all(base);
}

// The audio player started on a card of more songs than its library holds: a box says how many
// were left out, at both screen sizes.
TEST(DevsimMusicPlay, ACardOfMoreSongsThanTheLibraryHoldsGivesItsNotice) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const fs::path base = fs::temp_directory_path() / ("devsim-music-notice-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const auto samples = RunDevsim({"samples", (base / "sample").string()});
  ASSERT_EQ(samples.code, 0) << samples.err;
  const fs::path song = base / "sample" / "Music" / "Rock" / "Rock and Roll.mp3";
  ASSERT_TRUE(fs::exists(song));
  for (int i = 0; i < 2001; ++i) {
    const fs::path to = base / "card" / ("Set" + std::to_string(i % 4)) / ("song" + std::to_string(i) + ".mp3");
    fs::create_directories(to.parent_path());
    fs::copy_file(song, to);
  }
  for (const char* screen : {"480x272", "320x240"}) {
    SCOPED_TRACE(screen);
    const fs::path shot = base / (std::string("notice-") + screen + ".png");
    const auto run = RunDevsim({"music", "--card", (base / "card").string(), "--play", "1", "--screen", screen,
                                "--seconds", "12", "--shot", "11:" + shot.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string error;
    const auto image = ce::sim::ReadPng(shot, &error);
    ASSERT_TRUE(image) << error;
    const std::string text = testsupport::OcrLowered(testsupport::OcrText(*image).value_or(""));
    EXPECT_NE(text.find("1501"), std::string::npos) << text;
    EXPECT_NE(text.find("left out"), std::string::npos) << text;
  }
  fs::remove_all(base);
}

// The play view's buttons take a tap anywhere on their face, their left strip too (the part
// over the picture's edge): a tap there on pause pauses the song, at both screen sizes.
TEST(DevsimMusicPlay, APlayViewButtonTakesATapOnItsLeftStrip) {
  const fs::path base = fs::temp_directory_path() / ("devsim-music-strip-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const auto samples = RunDevsim({"samples", (base / "card").string()});
  ASSERT_EQ(samples.code, 0) << samples.err;
  struct Case {
    const char* screen;
    const char* tap;  // two columns in from the pause button's left edge
  } const cases[] = {{"480x272", "10:405,34"}, {"320x240", "10:257,30"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const auto run = RunDevsim({"music", "--card", (base / "card").string(), "--play", "5", "--screen", c.screen,
                                "--seconds", "12", "--tap", c.tap});
    ASSERT_EQ(run.code, 0) << run.err;
    const size_t playing = run.out.find("media#1 run pos=0ms");
    ASSERT_NE(playing, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("media#1 pause", playing), std::string::npos) << run.out.substr(playing);
  }
  fs::remove_all(base);
}

// A title longer than its place in the play view scrolls clear of its neighbours: no ink within
// four columns of the note's side or of the time's side of its place, at both screen sizes.
TEST(DevsimMusicPlay, AScrollingTitleKeepsClearOfTheNoteAndTheTime) {
  const fs::path base = fs::temp_directory_path() / ("devsim-music-title-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "card" / "Music");
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i sine=duration=30 -ac 2 -c:a libmp3lame -id3v2_version 3 -metadata "
      "'title=A very long song title that runs on past the time of the song' '" +
      (base / "card" / "Music" / "long.mp3").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  struct Case {
    const char* screen;
    int left, right, top, bottom;  // the title's place
  } const cases[] = {{"480x272", 17, 308, 242, 266}, {"320x240", 13, 181, 216, 238}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    std::vector<std::string> args{"music",     "--card", (base / "card").string(), "--play", "1", "--screen", c.screen,
                                  "--seconds", "13"};
    std::vector<fs::path> shots;
    for (int i = 0; i < 4; ++i) {
      shots.push_back(base / ("title-" + std::string(c.screen) + "-" + std::to_string(i) + ".png"));
      args.push_back("--shot");
      args.push_back(std::to_string(9 + i) + ".3:" + shots.back().string());
    }
    const auto run = RunDevsim(args);
    ASSERT_EQ(run.code, 0) << run.err;
    for (const fs::path& shot : shots) {
      std::string error;
      const auto image = ce::sim::ReadPng(shot, &error);
      ASSERT_TRUE(image) << error;
      EXPECT_GT(BrightPixels(*image, c.left + 4, c.right - 4, c.top, c.bottom), 50) << shot;  // the title
      EXPECT_EQ(BrightPixels(*image, c.left - 2, c.left + 4, c.top, c.bottom), 0) << shot;
      EXPECT_EQ(BrightPixels(*image, c.right - 4, c.right + 2, c.top, c.bottom), 0) << shot;
    }
  }
  fs::remove_all(base);
}

}  // namespace
