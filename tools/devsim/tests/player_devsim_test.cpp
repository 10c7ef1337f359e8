// "Kinolet.exe" on the device through devsim video --play: a colour-bar clip full screen
// against ffmpeg's decode, the normal layout, the damaged-clip box, the resume file across a
// restart, a phone call and the USB cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/sim/screen.h"
#include "media/kinolet/screens/resume_state.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "tools/devsim/video_subcommand.h"
#include "media/kinolet/variant/lum_ui_library.h"

namespace kinolet {
namespace {

struct PlayRun {
  int rc = 0;
  std::string out;
  std::string err;
};

class PlayerDevsimTest : public ::testing::Test {
 protected:
  PlayerDevsimTest() {
    std::filesystem::create_directories(card_);
    std::filesystem::create_directories(root_);
  }
  // A colour-bar clip of `seconds` on the card.
  std::string Bars(const std::string& name, int seconds) {
    const std::filesystem::path path = card_ / name;
    test::Shell("ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=10:duration=" + std::to_string(seconds) +
                " -pix_fmt yuv420p -c:v mpeg4 -q:v 2 -g 5 '" + path.string() + "' 2>&1");
    EXPECT_TRUE(std::filesystem::exists(path));
    return path.string();
  }
  PlayRun Play(const std::string& name, std::vector<std::string> extra) {
    devsim::CommandSet set;
    set.AddSubcommand("video", "video", VideoSubcommand);
    std::vector<std::string> args = {"video", "--root", root_.string(), "--card", card_.string(), "--play", name};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    PlayRun r;
    r.rc = set.Main(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  std::filesystem::path Script(const std::string& text) {
    const std::filesystem::path p = dir_.path() / "script.txt";
    std::ofstream(p) << text;
    return p;
  }
  std::filesystem::path ResumeFile() const { return root_ / "fs" / "ShellDisk" / "VideoPlayer" / "ksStatus.bin"; }
  std::optional<ResumeRecord> Resume() const {
    std::ifstream in(ResumeFile(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ResumeState::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  static std::filesystem::path Keep(const std::string& name) {
    return std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / name;
  }

  ce::test::TempDir dir_;
  std::filesystem::path card_ = dir_.path() / "card";
  std::filesystem::path root_ = dir_.path() / "root";
};

TEST_F(PlayerDevsimTest, FullScreenFrameMatchesFfmpegScaledWithBars) {
  const std::string clip = Bars("Bars.mp4", 3);
  const std::filesystem::path shot = Keep("player_full_screen.png");
  const PlayRun r = Play("Bars.mp4", {"--shot", "1.5:" + shot.string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  std::string error;
  const auto image = ce::sim::ReadPng(shot, &error);
  ASSERT_TRUE(image.has_value()) << error;
  ASSERT_EQ(image->width, 480);
  ASSERT_EQ(image->height, 272);
  // 4:3 into 480x272: 363x272 in the middle, black bars at the sides.
  const std::string rgb = test::Shell(
      "ffmpeg -v error -ss 1.5 -i '" + clip +
      "' -frames:v 1 -vf 'scale=480:272:force_original_aspect_ratio=decrease,pad=480:272:(ow-iw)/2:(oh-ih)/2' "
      "-f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(rgb.size(), 480u * 272u * 3u);
  double diff = 0;
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) {
      const uint32_t p = image->At(x, y);
      const auto* ref = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * 480 + x) * 3;
      diff += std::abs(static_cast<int>((p >> 16) & 0xFF) - ref[0]) +
              std::abs(static_cast<int>((p >> 8) & 0xFF) - ref[1]) + std::abs(static_cast<int>(p & 0xFF) - ref[2]);
    }
  }
  EXPECT_LT(diff / (480.0 * 272.0 * 3.0), 3.0);
  // The bars: black columns at both sides, the picture in between.
  EXPECT_EQ(image->At(20, 136) & 0xFFFFFF, 0u);
  EXPECT_EQ(image->At(460, 136) & 0xFFFFFF, 0u);
}

TEST_F(PlayerDevsimTest, DamagedClipShowsTheCannotOpenTextInTheConfirmBox) {
  std::string noise(20000, '\0');
  uint32_t seed = 12345;
  for (char& c : noise) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  std::ofstream(card_ / "Damaged.mp4", std::ios::binary) << noise;
  const std::filesystem::path shot = Keep("player_damaged_clip.png");
  const PlayRun r = Play("Damaged.mp4", {"--shot", "0.5:" + shot.string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("\"WynConfirmBox\""), std::string::npos) << r.out;
  // Nothing played: no resume record is written.
  EXPECT_FALSE(std::filesystem::exists(ResumeFile()));

  // The same box made directly with the expected text: text 2046 of the image's language file,
  // CR LF, the path.
  std::ifstream lang(root_ / "fs" / "ShellDisk" / "VideoPlayer" / "Skin" / "English.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(lang)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  const size_t at = text.find(u"2046\t");
  ASSERT_NE(at, std::u16string::npos);
  const std::u16string expected = text.substr(at + 5, text.find(u"\r\n", at) - at - 5) + u"\r\n\\SDMMC\\Damaged.mp4";
  // Made on a device of the same image, through a devsim session of its own.
  std::optional<ce::sim::Image> made;
  devsim::CommandSet set;
  set.AddSubcommand("box", "box", [&](devsim::DeviceSettings&) {
    devsim::Subcommand sub;
    sub.name = "box";
    sub.prepare = [](devsim::Session& session) -> std::string {
      return LumApi_Install(session.Device(), u"\\ShellDisk\\Shell\\LumApi.dll") ? "" : "no LumApi";
    };
    sub.run = [&](devsim::Session& session) -> int {
      session.RunAsGuest([&] {
        const ce::HANDLE t = ce::CreateThread(
            nullptr, 0,
            [](void* p) -> ce::DWORD {
              // Through the library, as the player calls it.
              CLumUiLibrary lum;
              lum.ShowMessage(static_cast<const std::u16string*>(p)->c_str());
              return 0;
            },
            const_cast<std::u16string*>(&expected), 0, nullptr);
        ce::Sleep(500);
        made = ce::sim::CaptureScreen(session.Device());
        ce::WaitForSingleObject(t, 5000);
        ce::CloseHandle(t);
      });
      return 0;
    };
    return sub;
  });
  std::ostringstream out, err;
  ASSERT_EQ(set.Main({"box"}, out, err), 0) << err.str();
  ASSERT_TRUE(made.has_value());
  const auto shown = ce::sim::ReadPng(shot, nullptr);
  ASSERT_TRUE(shown.has_value());
  std::string error;
  EXPECT_TRUE(ce::sim::WritePng(Keep("player_damaged_reference.png"), *made, &error)) << error;
  int differ = 0;
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) differ += (shown->At(x, y) & 0xFFFFFF) != (made->At(x, y) & 0xFFFFFF);
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(PlayerDevsimTest, ResumeSurvivesARestartPausedWhereItWas) {
  Bars("Long.mp4", 20);
  const PlayRun first = Play("Long.mp4", {"--shot", "3:" + (dir_.path() / "a.png").string()});
  ASSERT_EQ(first.rc, 0) << first.err << first.out;
  const auto saved = Resume();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->path, u"\\SDMMC\\Long.mp4");
  // 4 + 2 x 15 units + 8.
  EXPECT_EQ(std::filesystem::file_size(ResumeFile()), 4u + 30u + 8u);
  EXPECT_GT(saved->position, 25000000);  // played on past 2.5 s
  // The second start opens the file paused at that place: after three more seconds the
  // position has not moved.
  const PlayRun second = Play("Long.mp4", {"--shot", "3:" + Keep("player_resumed.png").string()});
  ASSERT_EQ(second.rc, 0) << second.err << second.out;
  const auto again = Resume();
  ASSERT_TRUE(again.has_value());
  EXPECT_NEAR(static_cast<double>(again->position), static_cast<double>(saved->position), 2000000.0);
  // The paused picture shows in the normal layout.
  const auto shown = ce::sim::ReadPng(Keep("player_resumed.png"), nullptr);
  ASSERT_TRUE(shown.has_value());
  EXPECT_NE(shown->At(200, 60) & 0xFFFFFF, 0u);
  EXPECT_NE(second.out.find("(0,0)-(480,200) \"VideoWindow\""), std::string::npos) << second.out;
}

TEST_F(PlayerDevsimTest, ResumeRecordsDecideHowTheFileOpens) {
  Bars("Long.mp4", 20);
  const std::vector<uint8_t> whole = ResumeState::Encode(ResumeRecord{u"\\SDMMC\\Long.mp4", -1});
  std::vector<uint8_t> tooLong = whole;
  tooLong[0] = 0x58;  // n = 600, past the reader's buffer
  tooLong[1] = 0x02;
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    std::string script;
    double minSeconds, maxSeconds;  // position when closed at 3 s
  } cases[] = {
      {"no position: paused at the start", whole, "", 0.0, 0.3},
      {"a call while paused leaves it paused", whole, "call 0.5:start\ncall 1:end\n", 0.0, 0.3},
      {"cut short: plays from the file name", std::vector<uint8_t>(whole.begin(), whole.end() - 3), "", 2.0, 3.5},
      {"n above 518: plays from the file name", tooLong, "", 2.0, 3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(ResumeFile().parent_path());
    std::filesystem::remove(ResumeFile());
    std::ofstream(ResumeFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.record.data()), static_cast<std::streamsize>(c.record.size()));
    const PlayRun r =
        Play("Long.mp4", {"--script", Script(c.script + "shot 2:" + (dir_.path() / "d.png").string() + "\n").string()});
    ASSERT_EQ(r.rc, 0) << r.err << r.out;
    const auto saved = Resume();
    ASSERT_TRUE(saved.has_value());
    const double seconds = static_cast<double>(saved->position) / 1e7;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
  }
}

TEST_F(PlayerDevsimTest, ACallPausesThePlayingVideoAndItsEndResumesIt) {
  Bars("Long.mp4", 20);
  const PlayRun r = Play(
      "Long.mp4",
      {"--script", Script("call 1:start\ncall 3:end\nshot 4:" + (dir_.path() / "b.png").string() + "\n").string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const auto saved = Resume();
  ASSERT_TRUE(saved.has_value());
  // Closed at 5 s after two seconds of call pause: about 3 s were played.
  const double seconds = static_cast<double>(saved->position) / 1e7;
  EXPECT_GT(seconds, 2.2);
  EXPECT_LT(seconds, 3.8);
}

TEST_F(PlayerDevsimTest, AUsbCableClosesThePlayer) {
  Bars("Long.mp4", 20);
  const PlayRun r =
      Play("Long.mp4", {"--script", Script("usb 1:1\nshot 3:" + (dir_.path() / "c.png").string() + "\n").string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("player ended by itself"), std::string::npos) << r.out;
  // Gone before the screenshot at 3 s.
  const std::string after = r.out.substr(r.out.find("screenshot "));
  EXPECT_EQ(after.find("ksMediaPlayerWindow"), std::string::npos) << r.out;
}

// The run's end closes the player also while its play list (a screen of the same title) is open
// over it.
TEST_F(PlayerDevsimTest, TheRunClosesThePlayerUnderItsPlayList) {
  Bars("Long.mp4", 20);
  const PlayRun r = Play("Long.mp4", {"--script", Script("tap 1:240,100\ntap 1.3:458,18\ntap 2:24,168\n").string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("player ended at"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kinolet

namespace kinolet {
namespace {

TEST_F(PlayerDevsimTest, RemovingTheCardKeepsThePlayerAndItsPlaceOnTheCard) {
  Bars("Long.mp4", 20);
  const PlayRun r =
      Play("Long.mp4", {"--script", Script("card 1:out\nshot 2:" + (dir_.path() / "e.png").string() + "\n").string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  // The card's file was current: the player stays.
  const std::string after = r.out.substr(r.out.find("screenshot "));
  EXPECT_NE(after.find("\"ksMediaPlayerWindow\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("player ended by itself"), std::string::npos);
  // The place was saved when the card went.
  const auto saved = Resume();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->path, u"\\SDMMC\\Long.mp4");
  EXPECT_NEAR(static_cast<double>(saved->position) / 1e7, 1.0, 0.5);
}

// How many pixels of a rectangle pass a colour test.
template <typename Test>
int CountPixels(const ce::sim::Image& image, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = image.At(x, y);
      n += test(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
    }
  }
  return n;
}

std::optional<ce::sim::Image> ReadShot(const std::filesystem::path& path) {
  std::string error;
  auto image = ce::sim::ReadPng(path, &error);
  EXPECT_TRUE(image.has_value()) << error;
  return image;
}

// The window list the shot at `file` printed.
std::string WindowsAt(const std::string& out, const std::filesystem::path& file) {
  const size_t from = out.find("screenshot " + file.string());
  if (from == std::string::npos) return {};
  const size_t to = out.find("\nat ", from);
  return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The visible child windows of a window list ("  ID (l,t)-(r,b) ..." lines without "hidden").
std::vector<ce::RECT> VisibleChildren(const std::string& windows) {
  std::vector<ce::RECT> out;
  std::istringstream in(windows);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) != 0 || line.find(" hidden ") != std::string::npos) continue;
    ce::RECT r{};
    if (std::sscanf(line.c_str(), " %*x (%d,%d)-(%d,%d)", &r.left, &r.top, &r.right, &r.bottom) == 4) {
      out.push_back(r);
    }
  }
  return out;
}

TEST_F(PlayerDevsimTest, ToneWithoutVideoShowsTheAudioPageWithTagsAndMovingBars) {
  test::Shell(
      "ffmpeg -v error -y -f lavfi -i sine=frequency=660:duration=4 -id3v2_version 3 -metadata "
      "title='Sine Test' -metadata artist='Tone Maker' -metadata album='Test Tones' '" +
      (card_ / "Tone.mp3").string() + "' 2>&1");
  ASSERT_TRUE(std::filesystem::exists(card_ / "Tone.mp3"));
  const std::filesystem::path shot = Keep("player_audio_layout.png");
  const PlayRun r = Play("Tone.mp3", {"--shot", "1.5:" + shot.string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const std::string windows = WindowsAt(r.out, shot);
  EXPECT_NE(windows.find("(0,0)-(480,188) \"AudioWindow\""), std::string::npos) << windows;
  EXPECT_NE(windows.find("hidden \"VideoWindow\""), std::string::npos) << windows;
  const auto image = ReadShot(shot);
  ASSERT_TRUE(image.has_value());
  // The tag line (white text on black) and the equalizer bars (green segments) of a playing tone.
  EXPECT_GT(CountPixels(*image, 20, 44, 460, 70, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }),
            50);
  const int bars =
      CountPixels(*image, 120, 100, 360, 180, [](int r, int g, int b) { return g > 120 && g > r + 40 && g > b + 40; });
  EXPECT_GT(bars, 400);
  // Above the bars the column is black, and the picture of a video never shows.
  EXPECT_EQ(CountPixels(*image, 120, 100, 360, 104, [](int r, int g, int b) { return r + g + b > 0; }), 0);
}

TEST_F(PlayerDevsimTest, ATapOnFullScreenShowsTheButtonsOverTheVideoAndNormalSizeTheLayout) {
  Bars("Bars.mp4", 4);
  const std::filesystem::path over = Keep("player_buttons_over_video.png");
  const std::filesystem::path shot = Keep("player_normal_layout.png");
  // A tap on the full-screen picture, then one on the normal-size button in the top right corner.
  const PlayRun r = Play("Bars.mp4", {"--script", Script("tap 1:240,136\nshot 1.5:" + over.string() +
                                                         "\ntap 1.8:460,18\nshot 2.4:" + shot.string() + "\n")
                                                      .string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  // Over the video: the open and normal-size buttons at the top, pause at the bottom, all above
  // the video window (the list is top first).
  const std::string windows = WindowsAt(r.out, over);
  const size_t video = windows.find("(0,0)-(480,272) \"VideoWindow\"");
  ASSERT_NE(video, std::string::npos) << windows;
  for (const char* button : {"(4,4)-(44,40) \"\"", "(440,0)-(480,36) \"\"", "(216,212)-(264,260) \"\""}) {
    const size_t at = windows.find(button);
    EXPECT_LT(at, video) << button << " not shown over the video:\n" << windows;
  }
  const auto buttons = ReadShot(over);
  ASSERT_TRUE(buttons.has_value());
  // The corners hold the picture's black bars: the buttons' faces show there.
  auto lit = [](int r, int g, int b) { return r + g + b > 60; };
  EXPECT_GT(CountPixels(*buttons, 4, 4, 44, 40, lit), 300);
  EXPECT_GT(CountPixels(*buttons, 440, 0, 480, 36, lit), 300);
  // The video window is back at its skin place, under the title and above the buttons.
  EXPECT_NE(WindowsAt(r.out, shot).find("(0,0)-(480,200) \"VideoWindow\""), std::string::npos) << r.out;
  std::string error;
  const auto image = ce::sim::ReadPng(shot, &error);
  ASSERT_TRUE(image.has_value()) << error;
  // Below the video window the skin shows, not the picture's black bars.
  int skinPixels = 0;
  for (int x = 0; x < 480; ++x) skinPixels += (image->At(x, 260) & 0xFFFFFF) != 0;
  EXPECT_GT(skinPixels, 100);
}

// The device's own way back from the larger video area: its "Normal" button stands over the video
// in the bottom left corner and a tap on it puts the video back in its place.
TEST_F(PlayerDevsimTest, TheNormalButtonOverTheLargerVideoBringsTheLayoutBack) {
  Bars("Bars.mp4", 4);
  const std::filesystem::path over = Keep("player_normal_button_over_video.png");
  const std::filesystem::path shot = Keep("player_normal_button_layout.png");
  const PlayRun r = Play("Bars.mp4", {"--script", Script("tap 1:240,136\nshot 1.5:" + over.string() +
                                                         "\ntap 1.8:44,250\nshot 2.4:" + shot.string() + "\n")
                                                      .string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const std::string windows = WindowsAt(r.out, over);
  const size_t video = windows.find("(0,0)-(480,272) \"VideoWindow\"");
  ASSERT_NE(video, std::string::npos) << windows;
  EXPECT_LT(windows.find("(4,232)-(88,268) \"Normal\""), video) << windows;
  EXPECT_NE(WindowsAt(r.out, shot).find("(0,0)-(480,200) \"VideoWindow\""), std::string::npos) << r.out;
}

TEST_F(PlayerDevsimTest, CompactLayoutKeepsATopStripAndTheFullButtonBringsTheScreenBack) {
  Bars("Bars.mp4", 5);
  const std::filesystem::path compact = Keep("player_compact_layout.png");
  const std::filesystem::path back = Keep("player_after_compact.png");
  const PlayRun r = Play(
      "Bars.mp4", {"--script", Script("tap 1:240,136\ntap 1.3:460,18\ntap 1.6:20,248\nshot 2.2:" + compact.string() +
                                      "\ntap 2.6:400,32\nshot 3.2:" + back.string() + "\n")
                                   .string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(WindowsAt(r.out, compact).find("(0,0)-(480,64) \"ksMediaPlayerWindow\""), std::string::npos) << r.out;
  EXPECT_NE(WindowsAt(r.out, back).find("(0,0)-(480,272) \"ksMediaPlayerWindow\""), std::string::npos) << r.out;
  // In the strip no control of the normal layout peeks out behind a compact one.
  const std::vector<ce::RECT> shown = VisibleChildren(WindowsAt(r.out, compact));
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const ce::RECT& a = shown[i];
      const ce::RECT& b = shown[j];
      const bool inStrip = a.top < 64 && b.top < 64;
      const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(!inStrip || apart) << "(" << a.left << "," << a.top << ") and (" << b.left << "," << b.top << ")";
    }
  }
  const auto small = ReadShot(compact);
  const auto full = ReadShot(back);
  ASSERT_TRUE(small.has_value() && full.has_value());
  auto lit = [](int r, int g, int b) { return r + g + b > 60; };
  // Compact: buttons in the strip, nothing of the player below it (neither picture nor skin).
  EXPECT_GT(CountPixels(*small, 60, 8, 108, 56, lit), 1000);
  EXPECT_EQ(CountPixels(*small, 0, 70, 480, 272, lit), 0);
  // Back: the colour bars in the video window and the skin's buttons below.
  EXPECT_GT(CountPixels(*full, 120, 60, 360, 180, lit), 20000);
  EXPECT_GT(CountPixels(*full, 336, 224, 480, 272, lit), 3000);
}

TEST_F(PlayerDevsimTest, ASecondStartWithAFileHandsItToTheRunningPlayer) {
  Bars("Bars.mp4", 5);
  test::Shell(
      "ffmpeg -v error -y -f lavfi -i color=c=red:size=320x240:rate=10:duration=4 -pix_fmt yuv420p -c:v mpeg4 "
      "-q:v 2 '" +
      (card_ / "Red.mp4").string() + "' 2>&1");
  const std::filesystem::path shot = Keep("player_handed_over.png");
  const PlayRun r = Play(
      "Bars.mp4", {"--script", Script("tap 1:240,136\nopen 1.5:Red.mp4\nshot 2.5:" + shot.string() + "\n").string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("the second player ended"), std::string::npos) << r.out;
  const auto image = ReadShot(shot);
  ASSERT_TRUE(image.has_value());
  // The running player shows the handed file: red where the bars were.
  const int red =
      CountPixels(*image, 120, 40, 360, 180, [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; });
  EXPECT_GT(red, 30000);
  const auto saved = Resume();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->path, u"\\SDMMC\\Red.mp4");
}

TEST_F(PlayerDevsimTest, ButtonsClickOkWhenEnabledAndNgWhenDisabled) {
  Bars("Bars.mp4", 4);
  // The device volume starts at the top: louder is disabled, softer is not.
  const PlayRun r = Play(
      "Bars.mp4", {"--script", Script("tap 1:240,136\ntap 1.3:460,18\ntap 1.6:408,248\ntap 2:360,248\n").string()});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  std::ifstream in(root_ / "audio" / "audio.log");
  std::vector<std::string> sounds;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("\\ShellDisk\\Shell\\");
    if (at != std::string::npos) sounds.push_back(line.substr(at, line.find(' ', at) - at));
  }
  const std::vector<std::string> want = {"\\ShellDisk\\Shell\\Click_NG.wav", "\\ShellDisk\\Shell\\Click_08.wav"};
  EXPECT_EQ(sounds, want);
}

// The play list's Add shows the explorer to queue a clip (no photos), also before the explorer
// was ever opened; the player's Open after an Add shows it again to open files, photos too. The
// explorer's MyPhoto button (in colour when enabled) and the play list's entries after a double
// tap on the clip tell the two modes apart.
TEST_F(PlayerDevsimTest, ThePlayListsAddQueuesAndTheOpenButtonOpensAgain) {
  test::Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=20 -c:v mpeg4 -q:v 4 '" +
              (card_ / "Count.avi").string() + "' 2>&1");
  const std::string normalSize = "tap 1.5:240,100\ntap 1.8:458,18\n";
  const std::string openThenClose = "tap 2.5:24,90\ntap 4:460,18\n";
  const struct {
    const char* name;
    std::string taps;  // up to the explorer's shot at 10 s
    bool photos;
    int entries;  // after a double tap on the clip
  } cases[] = {
      {"add_first", normalSize + "tap 5:24,168\ntap 6:413,17\n", false, 2},
      {"open_after_add", normalSize + openThenClose + "tap 5:24,168\ntap 6:413,17\ntap 7.5:460,18\ntap 8.5:24,90\n",
       true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = dir_.path() / c.name;  // a device of its own: no resume record from the case before
    std::filesystem::create_directories(root_);
    const std::filesystem::path explorer = Keep(std::string("player_explorer_") + c.name + ".png");
    const std::filesystem::path list = Keep(std::string("player_list_") + c.name + ".png");
    const std::string script = c.taps + "shot 10:" + explorer.string() +
                               "\ntap 10.5:99,76\ntap 10.7:99,76\ntap 12.5:24,168\nshot 13.5:" + list.string() +
                               "\ntap 14:460,18\n";
    const PlayRun r = Play("Count.avi", {"--script", Script(script).string()});
    ASSERT_EQ(r.rc, 0) << r.err << r.out;
    const auto shown = ReadShot(explorer);
    const auto listed = ReadShot(list);
    ASSERT_TRUE(shown.has_value() && listed.has_value());
    const auto colour = [](int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 80; };
    EXPECT_GT(CountPixels(*shown, 67, 44, 131, 94, colour), 1000) << "the clip's cell";
    EXPECT_EQ(CountPixels(*shown, 6, 152, 40, 186, colour) > 100, c.photos) << "MyPhoto";
    // The play list's first two cells: the clip, and its second entry when it was queued.
    EXPECT_GT(CountPixels(*listed, 28, 44, 92, 94, colour), 1000);
    EXPECT_EQ(CountPixels(*listed, 128, 44, 194, 94, colour) > 1000, c.entries == 2);
  }
}

// The title bar's battery indicator fills with the charge: at 75 % it shows more of its bars
// than at 25 % (its window's shape once kept only the empty frame's outline).
TEST_F(PlayerDevsimTest, TheBatteryIndicatorShowsTheCharge) {
  Bars("Bars.mp4", 4);
  int lit[2] = {};
  const int charges[2] = {75, 25};
  for (int i = 0; i < 2; ++i) {
    root_ = dir_.path() / ("battery" + std::to_string(charges[i]));
    std::filesystem::create_directories(root_);
    const std::filesystem::path shot = Keep("player_battery_" + std::to_string(charges[i]) + ".png");
    const PlayRun r =
        Play("Bars.mp4", {"--battery", "0:0:" + std::to_string(charges[i]), "--script",
                          Script("tap 1:240,100\ntap 1.3:458,18\nshot 2.5:" + shot.string() + "\n").string()});
    ASSERT_EQ(r.rc, 0) << r.err << r.out;
    const auto image = ReadShot(shot);
    ASSERT_TRUE(image.has_value());
    // The indicator's coloured bars in the title bar ("StaticPower" at 440,40): green or red.
    lit[i] = CountPixels(*image, 440, 40, 476, 60, [](int r, int g, int b) {
      return std::max({r, g, b}) - std::min({r, g, b}) > 80;
    });
  }
  EXPECT_GT(lit[0], lit[1]);
  EXPECT_GT(lit[1], 0);
}

}  // namespace
}  // namespace kinolet
