// devsim samples and devsim music --play: the booted device plays the tapped song into the
// audio log, and the browser and play view are written as PNGs at both screen sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ce/sim/screen.h"
#include "tools/devsim/tests/devsim_run.h"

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

}  // namespace
