// The video player's explorer on the booted device, by taps: files added to a play list in add
// mode, and the properties of clips the preview plug-in cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

using devsim::test::DevsimOutput;
using devsim::test::RunDevsim;

class VideoExplorerBootTest : public ::testing::Test {
 protected:
  VideoExplorerBootTest()
      : dir_(std::filesystem::temp_directory_path() /
             ("video_explorer_boot_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "card" / "Video");
  }
  ~VideoExplorerBootTest() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Clip(const std::string& name) {
    const std::filesystem::path clip = dir_ / "card" / "Video" / name;
    EXPECT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=3 -pix_fmt yuv420p "
                           "-c:v mpeg4 -q:v 3 '" +
                           clip.string() + "'")
                              .c_str()),
              0);
    return clip;
  }

  // Boots with the card in the slot and taps to the player's explorer by second 28 (the
  // entertainment tab, Video, the warning's Accept, the player's Open), then the script's lines.
  DevsimOutput Boot(const std::string& seconds, const std::string& lines) {
    std::ofstream(dir_ / "script.txt") << "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\n" << lines;
    return RunDevsim({"boot", "--root", (dir_ / "root").string(), "--card", (dir_ / "card").string(), "--seconds",
                      seconds, "--event", "15:watcher=off", "--script", (dir_ / "script.txt").string()});
  }

  std::filesystem::path dir_;
};

// A new list entered by a double tap, add mode, MyVideo: the Add button stays in the play
// button's place, two clips marked in multi-select are added by one tap on it, and the saved
// list holds both.
TEST_F(VideoExplorerBootTest, TwoMarkedClipsAreAddedToANewListInAddMode) {
  Clip("ClipA.mp4");
  Clip("ClipB.mp4");
  const std::string shot = (dir_ / "add.png").string();
  // MyList, New list, Enter on the input panel, the new list (a double tap), Add (add mode),
  // MyVideo, the selection button (multi-select), both clips, Add in the play button's place;
  // MyList and its Save.
  const DevsimOutput r = Boot("47",
                              "tap 30:22,206\ntap 31:458,58\ntap 34:455,174\ntap 35:99,76\ntap 35.2:99,76\n"
                              "tap 36:458,95\ntap 38:22,95\ntap 39:416,18\ntap 40:99,76\ntap 41:211,76\nshot 42:" +
                                  shot + "\ntap 43:417,132\ntap 44:22,206\ntap 45:458,243\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  const auto image = ce::sim::ReadPng(shot, &error);
  ASSERT_TRUE(image) << error;
  // The Add button's white "+" where the play button was.
  int white = 0;
  for (int y = 116; y < 148; ++y) {
    for (int x = 402; x < 434; ++x) {
      const uint32_t p = image->At(x, y);
      white += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200 ? 1 : 0;
    }
  }
  EXPECT_GT(white, 20) << "no Add button in add mode";

  const DevsimOutput scan = RunDevsim({"video", "--root", (dir_ / "root").string(), "--scan"});
  const size_t list = scan.out.find("  MyList01 (id ");
  ASSERT_NE(list, std::string::npos) << scan.out << scan.err;
  // Both in the new list, in view order; none in the root.
  EXPECT_NE(scan.out.find(" 2 items)\n    \\sdmmc\\Video\\ClipA.mp4\n    \\sdmmc\\Video\\ClipB.mp4\n", list),
            std::string::npos)
      << scan.out;
  EXPECT_LT(scan.out.find(" 0 items)\n"), list) << scan.out;
}

// The properties of a clip cut short and of a file of random bytes: the preview plug-in reports
// nothing, and the name, the folder and the size are still the file's.
TEST_F(VideoExplorerBootTest, TheRowsOfAClipThePreviewCannotReadShowItsNameFolderAndSize) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const std::filesystem::path damaged = Clip("damaged.mp4");
  ASSERT_GT(std::filesystem::file_size(damaged), 31u * 1024u);
  std::filesystem::resize_file(damaged, 31u * 1024u + 100u);  // the index at the end is gone
  {
    std::mt19937 random(75);
    std::ofstream garbage(dir_ / "card" / "Video" / "garbage.avi", std::ios::binary);
    for (int i = 0; i < 5000; ++i) garbage.put(static_cast<char>(random() & 0xFF));
  }
  // Each file's cell in MyVideo, the properties button, a shot and the screen's close.
  const std::string first = (dir_ / "damaged.png").string(), second = (dir_ / "garbage.png").string();
  const DevsimOutput r = Boot("38", "tap 30:99,76\ntap 31:24,18\nshot 32.5:" + first +
                                        "\ntap 33:460,18\ntap 34:211,76\ntap 35:24,18\nshot 36.5:" + second + "\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const struct {
    std::string shot, name, size;
  } cases[] = {{first, "damaged.mp4", "31k"}, {second, "garbage.avi", "4k"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto image = ce::sim::ReadPng(c.shot, &error);
    ASSERT_TRUE(image) << error;
    // The value column's rows of the name, the folder and the size, each read as one line: the
    // dark print on white turned to light on black for the reader's own swap.
    const auto row = [&](int top) {
      constexpr int kMargin = 10;
      ce::sim::Image line;
      line.width = 290 + 2 * kMargin;
      line.height = 18 + 2 * kMargin;
      line.argb.assign(static_cast<size_t>(line.width) * static_cast<size_t>(line.height), 0xFF000000u);
      for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 290; ++x) {
          const uint32_t p = image->At(173 + x, top + y);
          const bool ink = (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) < 3 * 190;
          if (ink) line.argb[static_cast<size_t>((y + kMargin) * line.width + x + kMargin)] = 0xFFFFFFFFu;
        }
      }
      std::string text = testsupport::OcrLowered(testsupport::OcrText(line, {}, 3, true).value_or(""));
      std::erase(text, ' ');
      return text;
    };
    const std::string name = row(64), folder = row(86), size = row(130);
    EXPECT_NE(name.find(c.name), std::string::npos) << "read \"" << name << "\"";
    EXPECT_NE(folder.find("sdmmc"), std::string::npos) << "read \"" << folder << "\"";
    EXPECT_NE(folder.find("ideo"), std::string::npos) << "read \"" << folder << "\"";
    EXPECT_NE(size.find(c.size), std::string::npos) << "read \"" << size << "\"";
  }
}

// On the small screen by taps: the launcher's Video, the warning's Accept and the player's Open,
// then a clip the player refuses from the explorer by a double tap. The message names the file,
// then the player's title bar and transport row are on the screen (not a black full screen),
// and the close button ends the player with the launcher back.
TEST_F(VideoExplorerBootTest, EveryClipThePlayerRefusesSaysSoAndLeavesAPlayerThatClosesOnTheSmallScreen) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const std::string source = "-f lavfi -i testsrc=size=320x240:rate=10:duration=2 ";
  struct Refused {
    const char* name;
    std::string make;  // ffmpeg's arguments before the output
    int cell;          // the explorer's cell: its centre's x in the first row
  };
  const Refused clips[] = {
      {"Hevc.mp4", source + "-c:v libx265 -pix_fmt yuv420p -x265-params log-level=none", 66},
      {"Sorenson.mov", source + "-c:v svq1", 139},
  };
  std::string lines = "tap 30:210,90\ntap 33:90,193\n";
  double t = 36;
  for (const Refused& clip : clips) {
    const std::filesystem::path file = dir_ / "card" / "Video" / clip.name;
    ASSERT_EQ(std::system(("ffmpeg -v error -y " + clip.make + " '" + file.string() + "'").c_str()), 0);
    const std::string cell = std::to_string(clip.cell) + ",62\n", stem = file.stem().string();
    lines += "tap " + std::to_string(t) + ":16,78\ntap " + std::to_string(t + 2) + ":" + cell + "tap " +
             std::to_string(t + 2.2) + ":" + cell + "shot " + std::to_string(t + 3) + ":" +
             (dir_ / (stem + "_told.png")).string() + "\nshot " + std::to_string(t + 5.5) + ":" +
             (dir_ / (stem + "_after.png")).string() + "\n";
    t += 6;
  }
  const std::string closed = (dir_ / "closed.png").string();
  lines += "tap " + std::to_string(t) + ":305,15\nshot " + std::to_string(t + 2) + ":" + closed + "\n";
  std::ofstream(dir_ / "script.txt") << lines;
  const DevsimOutput r = RunDevsim({"boot", "--screen", "320x240", "--root", (dir_ / "root").string(), "--card",
                                    (dir_ / "card").string(), "--seconds", std::to_string(static_cast<int>(t) + 3),
                                    "--event", "15:watcher=off", "--script", (dir_ / "script.txt").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  for (const Refused& clip : clips) {
    SCOPED_TRACE(clip.name);
    const std::string stem = std::filesystem::path(clip.name).stem().string();
    const auto told = ce::sim::ReadPng((dir_ / (stem + "_told.png")).string(), &error);
    ASSERT_TRUE(told) << error;
    ASSERT_EQ(told->width, 320);
    // The message box's lines in the middle of the screen: the path, too wide for one line of the
    // box, breaks after its folder and keeps the whole name, extension included.
    const auto text = testsupport::OcrText(*told, {0, 80, 320, 150});
    ASSERT_TRUE(text);
    const std::string lowered = testsupport::OcrLowered(*text);
    EXPECT_NE(lowered.find("cannot open the file"), std::string::npos) << *text;
    EXPECT_NE(lowered.find(testsupport::OcrLowered(clip.name)), std::string::npos) << *text;
    // After the message: the title bar's buttons and the transport row are lit.
    const auto after = ce::sim::ReadPng((dir_ / (stem + "_after.png")).string(), &error);
    ASSERT_TRUE(after) << error;
    int lit = 0;
    for (int y : {15, 218}) {
      for (int x = 0; x < 320; ++x) {
        const uint32_t p = after->At(x, y);
        lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60;
      }
    }
    EXPECT_GT(lit, 200) << "the player's controls are on the screen";
  }
  // The player ended by its close button alone, after the last shot of it.
  const size_t end = r.out.find("end Kinolet.exe (0)");
  ASSERT_NE(end, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("screenshot " + (dir_ / "Sorenson_after.png").string()), end) << r.out;
  EXPECT_LT(end, r.out.find("screenshot " + closed)) << r.out;
  // The launcher back: its Video tile's white play sign where the player's screen was black.
  const auto launcher = ce::sim::ReadPng(closed, &error);
  ASSERT_TRUE(launcher) << error;
  const uint32_t tile = launcher->At(210, 62);
  EXPECT_GT((tile >> 16) & 0xFF, 100u) << std::hex << tile;
  EXPECT_GT(tile & 0xFF, 100u) << std::hex << tile;
}

// A clip the player refuses, at the end of a long path: the box grows into the room it has and
// the file's own name is read whole (descenders too), at both screen sizes.
TEST_F(VideoExplorerBootTest, TheRefusalOfAClipWithALongPathShowsTheFilesNameWhole) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const std::string name = "Summer holiday at the seaside with the whole family.mp4";
  struct Case {
    const char* screen;
    std::string folder;  // under Video
    std::string taps;    // from the launcher to the clip's double tap; the shot follows
    double shot;
    testsupport::OcrArea box;
  } const cases[] = {
      {"480x272",
       "A very long folder name for holiday clips 2024/Another nested folder with a long name",
       "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 30:99,76\ntap 30.2:99,76\n",
       31,
       {40, 60, 440, 245}},
      {"480x272",
       "",
       "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 30:99,76\ntap 30.2:99,76\n",
       31,
       {40, 60, 440, 245}},
      {"320x240",
       "A very long folder name for holiday clips 2024/Another nested folder with a long name",
       "tap 30:210,90\ntap 33:90,193\ntap 36:16,78\ntap 38:66,62\ntap 38.2:66,62\n",
       39,
       {0, 36, 320, 230}},
      {"320x240",
       "",
       "tap 30:210,90\ntap 33:90,193\ntap 36:16,78\ntap 38:66,62\ntap 38.2:66,62\n",
       39,
       {0, 36, 320, 230}},
  };
  // The sanitizer builds: each screen size, and the clip in nested folders and in one.
  for (const Case& c : rowsample::Sample(std::vector<Case>(std::begin(cases), std::end(cases)), [](const Case& c) {
         return rowsample::Classes{c.screen, c.folder.empty() ? "one folder" : "nested folders"};
       })) {
    SCOPED_TRACE(std::string(c.screen) + " " + (c.folder.empty() ? "one folder" : "nested folders"));
    std::filesystem::remove_all(dir_ / "card");
    std::filesystem::remove_all(dir_ / "root");
    const std::filesystem::path folder = dir_ / "card" / "Video" / c.folder;
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=2 -c:v libx265 "
                           "-pix_fmt yuv420p -x265-params log-level=none '" +
                           (folder / name).string() + "'")
                              .c_str()),
              0);
    const std::filesystem::path told = dir_ / "told.png";
    std::ofstream(dir_ / "script.txt") << c.taps << "shot " << c.shot << ":" << told.string() << "\n";
    const DevsimOutput r =
        RunDevsim({"boot", "--screen", c.screen, "--root", (dir_ / "root").string(), "--card", (dir_ / "card").string(),
                   "--seconds", std::to_string(static_cast<int>(c.shot) + 1), "--event", "15:watcher=off", "--script",
                   (dir_ / "script.txt").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string error;
    const auto image = ce::sim::ReadPng(told.string(), &error);
    ASSERT_TRUE(image) << error;
    const auto text = testsupport::OcrText(*image, c.box);
    ASSERT_TRUE(text);
    std::string lowered = testsupport::OcrLowered(*text);
    EXPECT_NE(lowered.find("cannot open the file"), std::string::npos) << *text;
    std::erase(lowered, ' ');
    std::erase(lowered, '\n');
    std::string whole = testsupport::OcrLowered(name);
    std::erase(whole, ' ');
    EXPECT_NE(lowered.find(whole), std::string::npos) << *text;
  }
}

// On the small screen by taps: an MPEG-4 AVI with MP3 sound whose picture grows lighter with
// time (grey 20 + 10 per second) played from the explorer, out of full screen, then a seek by
// the bar while playing and while paused, and by fast-forward: the picture goes on from the new
// place and the sound plays on.
TEST_F(VideoExplorerBootTest, ASeekOnTheSmallScreenGoesOnFromTheNewPlace) {
  const std::filesystem::path clip = dir_ / "card" / "Video" / "long.avi";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=black:s=320x240:r=25:d=20,format=gray,geq=lum='20+"
                         "10*T' -f lavfi -i sine=duration=20 -pix_fmt yuv420p -c:v mpeg4 -q:v 2 -c:a libmp3lame '" +
                         clip.string() + "'")
                            .c_str()),
            0);
  const auto shown = [](const ce::sim::Image& shot) {
    const uint32_t p = shot.At(160, 100);
    return (((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0 - 20.0) / 10.0;
  };
  // Video and the warning's Accept, Open, the clip (it plays full screen from second 38.4), a tap
  // for the controls and the one that leaves full screen.
  const std::string start =
      "tap 30:210,90\ntap 33:90,193\ntap 36:16,78\ntap 38:66,62\ntap 38.2:66,62\ntap 39.5:160,120\ntap 40:306,16\n";
  struct Way {
    const char* name;
    std::string taps;
    double from;  // device second from which the clip plays on at normal speed from `at`
    double at;
  } const ways[] = {
      // The bar at x 60 (the thumb's centre travels from x 18 to 196 over the 20 seconds).
      {"bar", "tap 42:60,174\n", 42.05, 4.72},
      // Paused at 41, the bar at x 150, play at 43.
      {"bar_paused", "tap 41:107,217\ntap 42:150,174\ntap 43:107,217\n", 43.05, 14.83},
      // Fast-forward (2X) at 41 from second 2.65 for two seconds, then play.
      {"fast_forward", "tap 41:139,217\ntap 43:107,217\n", 43.05, 6.65},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove_all(dir_ / "root");
    const std::filesystem::path a = dir_ / "a.png", b = dir_ / "b.png";
    std::ofstream(dir_ / "script.txt") << start << way.taps << "shot 44.5:" << a.string() << "\nshot 46:" << b.string()
                                       << "\n";
    const DevsimOutput r = RunDevsim({"boot", "--screen", "320x240", "--root", (dir_ / "root").string(), "--card",
                                      (dir_ / "card").string(), "--seconds", "47", "--event", "15:watcher=off",
                                      "--script", (dir_ / "script.txt").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string error;
    const auto first = ce::sim::ReadPng(a.string(), &error);
    const auto second = ce::sim::ReadPng(b.string(), &error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_NEAR(shown(*first), way.at + 44.5 - way.from, 0.5);
    EXPECT_NEAR(shown(*second), way.at + 46 - way.from, 0.5);
    // The sound: the frames the graph played by its close, past those of the seek by 3 s and more.
    std::ifstream log(dir_ / "root" / "audio" / "audio.log");
    long atSeek = -1, atEnd = -1;
    for (std::string line; std::getline(log, line);) {
      const size_t ms = line.find("ms media#"), f = line.rfind("frame=");
      if (line.rfind("t=", 0) != 0 || ms == std::string::npos || f == std::string::npos) continue;
      const long frames = std::stol(line.substr(f + 6));
      if (std::stod(line.substr(2, ms - 2)) <= (way.from + 0.1) * 1000) atSeek = frames;
      atEnd = frames;
    }
    EXPECT_GT(atEnd - atSeek, 44100L * 3);
  }
}

}  // namespace
