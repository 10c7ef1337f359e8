// devsim video --explore and --app generic on a generated card: the device build's explorer over
// its player, a tap that plays a clip full screen; the base application's explorer, a photo in
// the photo viewer and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "ce/sim/sample_visuals.h"
#include "ce/sim/screen.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "tools/devsim/video_subcommand.h"
#include "tools/testsupport/row_sample.h"
#include "tools/testsupport/screen_ocr.h"

namespace kinolet {
namespace {

struct DevsimRun {
  int rc = 0;
  std::string out;
  std::string err;
};

// The screens of the player ("ksMediaPlayerWindow") listed after a shot, and how many show.
struct Screens {
  int listed = 0;
  int shown = 0;
};

Screens ScreensAfter(const std::string& out, const std::string& shot) {
  Screens s;
  const size_t at = out.find("screenshot " + shot);
  if (at == std::string::npos) return s;
  const size_t end = out.find("\nat ", at);
  std::istringstream lines(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ' ' || line.find("\"ksMediaPlayerWindow\"") == std::string::npos) continue;
    ++s.listed;
    if (line.find(" hidden ") == std::string::npos) ++s.shown;
  }
  return s;
}

bool Near(uint32_t pixel, int r, int g, int b) {
  const int pr = static_cast<int>((pixel >> 16) & 0xFF), pg = static_cast<int>((pixel >> 8) & 0xFF),
            pb = static_cast<int>(pixel & 0xFF);
  return std::abs(pr - r) < 60 && std::abs(pg - g) < 60 && std::abs(pb - b) < 60;
}

class VideoScreensDevsimTest : public ::testing::Test {
 protected:
  VideoScreensDevsimTest() { std::filesystem::create_directories(card_ / "Video"); }
  DevsimRun Video(std::vector<std::string> args) {
    devsim::CommandSet set;
    set.AddSubcommand("video", "video", VideoSubcommand);
    args.insert(args.begin(), {"video", "--card", card_.string()});
    std::ostringstream out, err;
    DevsimRun r;
    r.rc = set.Main(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  std::string Script(const std::string& text) {
    const std::filesystem::path p = dir_.path() / "script.txt";
    std::ofstream(p) << text;
    return p.string();
  }
  void Bars() {
    test::Shell(
        "ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=10:duration=4 -pix_fmt yuv420p -c:v mpeg4 "
        "-q:v 2 -g 5 '" +
        (card_ / "Video" / "Bars.mp4").string() + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(card_ / "Video" / "Bars.mp4"));
  }
  // "Photos/Quarters.png" on the card: four coloured quarters, 320x240.
  void QuartersPhoto() {
    std::string error;
    const std::vector<uint8_t> png =
        ce::sim::EncodePhoto(ce::sim::PhotoFormat::Png, ce::sim::QuartersPicture(320, 240), &error);
    ASSERT_FALSE(png.empty()) << error;
    std::filesystem::create_directories(card_ / "Photos");
    std::ofstream(card_ / "Photos" / "Quarters.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  static std::filesystem::path Keep(const std::string& name) {
    return std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / name;
  }
  static ce::sim::Image Read(const std::filesystem::path& png) {
    std::string error;
    auto image = ce::sim::ReadPng(png, &error);
    EXPECT_TRUE(image.has_value()) << error;
    return image.value_or(ce::sim::Image{});
  }

  ce::test::TempDir dir_;
  std::filesystem::path card_ = dir_.path() / "card";
};

TEST_F(VideoScreensDevsimTest, DeviceExplorerOverThePlayerPlaysATappedClip) {
  Bars();
  const std::filesystem::path picker = Keep("explore_picker.png");
  const std::filesystem::path playing = Keep("explore_playing.png");
  // "All Video" lists the clip in window 0; a tap on it plays it (full screen first).
  const DevsimRun r =
      Video({"--explore", "--script",
             Script("shot 2:" + picker.string() + "\ndtap 2.5:60,70\nshot 4.5:" + playing.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("explorer asked for"), std::string::npos) << r.out;

  // The explorer over the player: both screens there and shown; the clip's name under window 0.
  const Screens before = ScreensAfter(r.out, picker.string());
  EXPECT_EQ(before.listed, 2) << r.out;
  EXPECT_EQ(before.shown, 2) << r.out;
  const ce::sim::Image list = Read(picker);
  ASSERT_EQ(list.width, 480);
  int nameInk = 0, nameLeft = 480;
  for (int x = 40; x < 154; ++x) {
    for (int y = 96; y < 112; ++y) {
      if (!Near(list.At(x, y), 255, 255, 255)) continue;
      ++nameInk;
      nameLeft = std::min(nameLeft, x);
    }
  }
  EXPECT_GT(nameInk, 10);
  // The name keeps clear of the list panel's frame (its left edge at x 44).
  EXPECT_GE(nameLeft, 48);

  // After the tap the explorer is hidden and the player shows the bars full screen.
  const Screens after = ScreensAfter(r.out, playing.string());
  EXPECT_EQ(after.listed, 2) << r.out;
  EXPECT_EQ(after.shown, 1) << r.out;
  const ce::sim::Image bars = Read(playing);
  bool yellow = false, cyan = false, magenta = false;
  for (int x = 0; x < 480; ++x) {
    const uint32_t p = bars.At(x, 60);
    yellow = yellow || Near(p, 190, 190, 16);
    cyan = cyan || Near(p, 16, 190, 190);
    magenta = magenta || Near(p, 190, 16, 190);
  }
  EXPECT_TRUE(yellow && cyan && magenta);
}

TEST_F(VideoScreensDevsimTest, BaseApplicationOpensAPhotoInThePhotoViewerAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(QuartersPhoto());
  const std::filesystem::path explorer = Keep("generic_explorer.png");
  const std::filesystem::path viewer = Keep("generic_photo_viewer.png");
  const std::filesystem::path back = Keep("generic_back.png");
  // The card's root (window 1, beside the flash disk), its "Photos" (window 0: the skin's back
  // button goes up, no up entry), the photo (window 0), then the viewer's close button.
  const DevsimRun r =
      Video({"--app", "generic", "--script",
             Script("tap 1.5:211,76\ntap 2.5:99,76\nshot 3.2:" + explorer.string() + "\ntap 3.5:99,76\nshot 5:" +
                    viewer.string() + "\ntap 5.5:460,18\nshot 6.5:" + back.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("program ended at"), std::string::npos) << r.out;

  // The explorer alone, showing the photo's name.
  EXPECT_EQ(ScreensAfter(r.out, explorer.string()).shown, 1) << r.out;
  // The photo viewer over it: the picture's quarters (red top left, blue bottom left).
  const Screens inViewer = ScreensAfter(r.out, viewer.string());
  EXPECT_EQ(inViewer.listed, 2) << r.out;
  EXPECT_EQ(inViewer.shown, 2) << r.out;
  const ce::sim::Image photo = Read(viewer);
  EXPECT_TRUE(Near(photo.At(150, 70), 220, 30, 30)) << std::hex << photo.At(150, 70);
  EXPECT_TRUE(Near(photo.At(150, 170), 30, 60, 220)) << std::hex << photo.At(150, 170);
  // Closed: the viewer is gone and the explorer shows again.
  const Screens closed = ScreensAfter(r.out, back.string());
  EXPECT_EQ(closed.listed, 1) << r.out;
  EXPECT_EQ(closed.shown, 1) << r.out;
  EXPECT_FALSE(Near(Read(back).At(150, 170), 30, 60, 220));
}

// The device build's explorer opens a photo in the photo viewer, not in the video window, and
// every control of the viewer's default skin answers a tap: zoom, rotate, previous, next, a
// thumbnail, the slide show, the open and close buttons. The viewer's open button with a slide
// show running leaves the viewer on photos the explorer's refresh keeps, never on freed ones.
TEST_F(VideoScreensDevsimTest, DeviceExplorerOpensAPhotoInThePhotoViewerWhoseButtonsAnswerTaps) {
  std::filesystem::create_directories(card_ / "Photos");
  // Written in this order, shown in this order: windows 0, 1 and 2.
  for (const auto& [name, w, h] : {std::tuple{"A.png", 320, 240}, {"B.png", 200, 150}, {"C.png", 480, 360}}) {
    std::string error;
    const std::vector<uint8_t> png =
        ce::sim::EncodePhoto(ce::sim::PhotoFormat::Png, ce::sim::QuartersPicture(w, h), &error);
    ASSERT_FALSE(png.empty()) << error;
    std::ofstream(card_ / "Photos" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  struct Step {
    const char* taps;  // before the shot
    const char* shot;
  };
  // The folder category (the left column's first button), the card (window 1), "Photos" (window
  // 0), C.png (window 2); then the
  // viewer's buttons: zoom in and out, rotate by 90 and 270, previous, next, the first
  // thumbnail, the slide show (4 s a photo), the open button; a photo again and close.
  const Step steps[] = {{"tap 1.5:22,58\ntap 2.5:211,76\ntap 3.5:99,76\ntap 4.5:323,76\n", "6:open"},
                        {"tap 6.5:386,64\n", "7.5:zoom_in"},
                        {"tap 8:446,64\n", "9:zoom_out"},
                        {"tap 9.5:446,120\n", "10.5:rotate90"},
                        {"tap 11:386,120\n", "12:rotate270"},
                        {"tap 12.5:386,176\n", "13.5:previous"},
                        {"tap 14:446,176\n", "15:next"},
                        {"tap 15.5:45,230\n", "16.5:thumbnail"},
                        {"tap 17:416,232\n", "22:slide_show"},
                        {"tap 22.5:24,18\n", "27:explorer"},
                        {"tap 27.5:211,76\ntap 28.5:99,76\ntap 29.5:99,76\n", "31:again"},
                        {"tap 31.5:460,18\n", "32.5:closed"}};
  std::string script;
  std::map<std::string, std::filesystem::path> shots;
  for (const Step& s : steps) {
    const std::string shot = s.shot;
    const std::string name = shot.substr(shot.find(':') + 1);
    shots[name] = Keep("device_photo_" + name + ".png");
    script += std::string(s.taps) + "shot " + shot.substr(0, shot.find(':')) + ":" + shots[name].string() + "\n";
  }
  const DevsimRun r = Video({"--explore", "--script", Script(script)});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("program ended at"), std::string::npos) << r.out;

  // The picture area's colour at a point, and the slot of the strip outlined in yellow.
  const auto at = [&](const std::string& shot, int x, int y) { return Read(shots[shot]).At(x, y); };
  const auto selectedSlot = [&](const std::string& shot) {
    const ce::sim::Image image = Read(shots[shot]);
    int slot = -1;
    for (int k = 0; k < 4; ++k)
      if (Near(image.At(10 + 85 * k + 36, 205), 255, 255, 0)) slot = slot == -1 ? k : 99;
    return slot;
  };
  // The file texts under the picture (the size's " X " reads unreliably: its numbers are checked).
  const auto reads = [&](const std::string& shot, std::vector<std::string> words) {
    const auto text = testsupport::OcrText(Read(shots[shot]), {10, 176, 350, 200}, 3, true);
    for (const std::string& w : words) {
      if (text && testsupport::OcrLowered(*text).find(testsupport::OcrLowered(w)) != std::string::npos) continue;
      ADD_FAILURE() << shot << ": \"" << w << "\" not read in \"" << text.value_or("") << "\"";
      return false;
    }
    return true;
  };
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";

  // Over the explorer and the player; C's quarters around the area's middle; its name and size.
  EXPECT_EQ(ScreensAfter(r.out, shots["open"].string()).shown, 3) << r.out;
  EXPECT_TRUE(Near(at("open", 150, 70), 224, 32, 32)) << std::hex << at("open", 150, 70);
  EXPECT_TRUE(Near(at("open", 210, 70), 32, 192, 32));
  EXPECT_TRUE(Near(at("open", 150, 140), 32, 64, 224));
  EXPECT_TRUE(reads("open", {"C", "480", "360"}));
  EXPECT_EQ(selectedSlot("open"), 2);
  // Zoomed in the picture widens past its fitted edge; zoomed out it is back.
  EXPECT_TRUE(Near(at("zoom_in", 60, 70), 224, 32, 32));
  EXPECT_TRUE(Near(at("zoom_out", 60, 70), 0, 0, 0));
  // A quarter turn clockwise puts blue top left and red top right; the turn back undoes it.
  EXPECT_TRUE(Near(at("rotate90", 150, 70), 32, 64, 224));
  EXPECT_TRUE(Near(at("rotate90", 210, 70), 224, 32, 32));
  EXPECT_TRUE(Near(at("rotate270", 150, 70), 224, 32, 32));
  // Previous shows B, next C again, the first thumbnail A; the slide show moves on to B.
  EXPECT_EQ(selectedSlot("previous"), 1);
  EXPECT_TRUE(reads("previous", {"200", "150"}));
  EXPECT_EQ(selectedSlot("next"), 2);
  EXPECT_EQ(selectedSlot("thumbnail"), 0);
  EXPECT_TRUE(reads("thumbnail", {"A", "320", "240"}));
  EXPECT_EQ(selectedSlot("slide_show"), 1);
  // The open button: the explorer alone over the player; a photo again, then closed.
  const Screens explorer = ScreensAfter(r.out, shots["explorer"].string());
  EXPECT_EQ(explorer.listed, 2) << r.out;
  EXPECT_EQ(explorer.shown, 2) << r.out;
  EXPECT_EQ(ScreensAfter(r.out, shots["again"].string()).shown, 3) << r.out;
  EXPECT_EQ(selectedSlot("again"), 0);
  const Screens closed = ScreensAfter(r.out, shots["closed"].string());
  EXPECT_EQ(closed.listed, 2) << r.out;
  EXPECT_EQ(closed.shown, 2) << r.out;
}

// A double tap is two real taps on the clip's cell of the default image's explorer (the second
// comes as the double-click): the clip plays in the player, full screen.
TEST_F(VideoScreensDevsimTest, BaseApplicationPlaysAClipDoubleTappedInTheExplorer) {
  Bars();
  const std::filesystem::path list = Keep("generic_video_folder.png");
  const std::filesystem::path playing = Keep("generic_double_tapped.png");
  // The card root (window 1, beside the flash disk), its "Video" folder (window 0), the clip
  // (window 0).
  const DevsimRun r = Video({"--app", "generic", "--script",
                             Script("tap 1.5:211,76\ntap 2.5:99,76\nshot 3.2:" + list.string() +
                                    "\ndtap 3.5:99,76\nshot 6:" + playing.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_EQ(ScreensAfter(r.out, list.string()).shown, 1) << r.out;
  // The player over the explorer, playing the bars full screen.
  const Screens after = ScreensAfter(r.out, playing.string());
  EXPECT_EQ(after.listed, 2) << r.out;
  EXPECT_EQ(after.shown, 2) << r.out;
  const ce::sim::Image bars = Read(playing);
  bool yellow = false, cyan = false, magenta = false;
  for (int x = 0; x < bars.width; ++x) {
    const uint32_t p = bars.At(x, 60);
    yellow = yellow || Near(p, 190, 190, 16);
    cyan = cyan || Near(p, 16, 190, 190);
    magenta = magenta || Near(p, 190, 16, 190);
  }
  EXPECT_TRUE(yellow && cyan && magenta);
}

// The side screens are reached from the default image's skins: settings and About from the
// explorer's buttons, the play list from the player's.
TEST_F(VideoScreensDevsimTest, TheButtonsOfTheExplorerAndThePlayerOpenTheSideScreens) {
  const std::filesystem::path settings = Keep("generic_settings.png");
  const std::filesystem::path about = Keep("generic_about.png");
  const std::filesystem::path back = Keep("generic_after_about.png");
  const DevsimRun r = Video({"--app", "generic", "--script",
                             Script("tap 1.5:418,169\nshot 2.5:" + settings.string() +
                                    "\ntap 3:460,18\ntap 4:418,206\n"
                                    "shot 5:" +
                                    about.string() + "\ntap 5.5:460,18\nshot 6.5:" + back.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_EQ(ScreensAfter(r.out, settings.string()).shown, 2) << r.out;
  EXPECT_TRUE(Near(Read(settings).At(320, 250), 40, 160, 70)) << std::hex << Read(settings).At(320, 250);  // OK
  EXPECT_EQ(ScreensAfter(r.out, about.string()).shown, 2) << r.out;
  EXPECT_TRUE(Near(Read(about).At(240, 225), 255, 255, 255)) << std::hex << Read(about).At(240, 225);  // the text box
  EXPECT_EQ(ScreensAfter(r.out, back.string()).listed, 1) << r.out;

  std::filesystem::create_directories(card_);
  test::Shell(
      "ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=10:duration=4 -pix_fmt yuv420p -c:v mpeg4 "
      "-q:v 2 '" +
      (card_ / "Bars.mp4").string() + "' 2>&1");
  const std::filesystem::path list = Keep("player_play_list.png");
  // From full screen: a tap brings the buttons over the video, normal size the skin's layout.
  const DevsimRun p = Video(
      {"--play", "Bars.mp4", "--script",
       Script("tap 1.5:240,100\ntap 1.9:460,18\ntap 2.5:24,168\nshot 3.5:" + list.string() + "\ntap 4:460,18\n")});
  ASSERT_EQ(p.rc, 0) << p.err << p.out;
  EXPECT_EQ(ScreensAfter(p.out, list.string()).shown, 2) << p.out;
  EXPECT_TRUE(Near(Read(list).At(441, 262), 40, 160, 70)) << std::hex << Read(list).At(441, 262);  // Play
}

// Whether the box holds pixels of each of the bars' yellow, cyan and magenta.
bool ShowsBars(const ce::sim::Image& image, int left, int top, int right, int bottom) {
  bool yellow = false, cyan = false, magenta = false;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const uint32_t p = image.At(x, y);
      yellow = yellow || Near(p, 190, 190, 16);
      cyan = cyan || Near(p, 16, 190, 190);
      magenta = magenta || Near(p, 190, 16, 190);
    }
  }
  return yellow && cyan && magenta;
}

// Thumbnails on the device's own plug-ins: the clip's bars in its cell within a few seconds, in the
// device build's explorer and in the base application's; there again after the card is pulled and
// put back (the lists are remade at the same place).
TEST_F(VideoScreensDevsimTest, ClipThumbnailsAppearAndComeBackAfterTheCardReturns) {
  Bars();
  const std::filesystem::path device = Keep("explore_thumbnails.png");
  const DevsimRun d = Video({"--explore", "--script", Script("shot 3:" + device.string() + "\n")});
  ASSERT_EQ(d.rc, 0) << d.err << d.out;
  EXPECT_TRUE(ShowsBars(Read(device), 67, 44, 131, 94));  // window 0

  const std::filesystem::path first = Keep("generic_thumbnails.png");
  const std::filesystem::path again = Keep("generic_thumbnails_again.png");
  // The card's root (window 1 beside the flash disk), its "Video" (window 0): the clip in window 0;
  // the same taps after the card came back.
  const DevsimRun r =
      Video({"--app", "generic", "--script",
             Script("tap 1.5:211,76\ntap 2.5:99,76\nshot 4.5:" + first.string() +
                    "\ncard 5:out\ncard 6:in\ntap 7.5:211,76\ntap 8.5:99,76\nshot 10.5:" + again.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_TRUE(ShowsBars(Read(first), 67, 44, 131, 94));
  EXPECT_TRUE(ShowsBars(Read(again), 67, 44, 131, 94));
}

// A clip the thumbnail maker cannot read shows a strip of film with its kind across the plain
// frame, not a folder.
// A clip marked in multi-select previews over its picture only: its name stays readable on the
// selection's blue below the playing preview.
TEST_F(VideoScreensDevsimTest, APreviewedClipKeepsItsNameAndMarkInSight) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  for (const char* name : {"ClipA.mp4", "ClipB.mp4", "ClipC.mp4"}) {
    test::Shell(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=3 -vf hue=H=2*PI*t -pix_fmt yuv420p "
        "-c:v mpeg4 -q:v 3 '" +
        (card_ / "Video" / name).string() + "' 2>&1");
  }
  const std::filesystem::path first = dir_.path() / "preview1.png", second = dir_.path() / "preview2.png";
  // The selection button in the title bar (multi-select), then the first clip: marked and previewed.
  const DevsimRun r = Video(
      {"--explore", "--script",
       Script("tap 1.5:416,18\ntap 1.8:99,76\nshot 2.8:" + first.string() + "\nshot 3.2:" + second.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const ce::sim::Image a = Read(first), b = Read(second);
  // The preview plays in the cell (window 0 at 44,40, 110 x 73): its colours turn with the clip's.
  int changed = 0;
  for (int y = 40; y < 94; ++y) {
    for (int x = 44; x < 154; ++x) changed += a.At(x, y) != b.At(x, y);
  }
  EXPECT_GT(changed, 1000) << "no preview";
  // The name's strip below it: the mark's blue and the name.
  for (const ce::sim::Image* shot : {&a, &b}) {
    int blue = 0;
    for (int y = 94; y < 112; ++y) {
      for (int x = 44; x < 154; ++x) blue += shot->At(x, y) == 0xFF0000FFu;
    }
    EXPECT_GT(blue, 300) << "no selection mark";
    const auto name = testsupport::OcrText(*shot, {44, 94, 154, 112}, 4, true);
    ASSERT_TRUE(name);
    EXPECT_NE(name->find("ClipA"), std::string::npos) << "read \"" << *name << "\"";
  }
}

TEST_F(VideoScreensDevsimTest, AClipWithoutAPictureShowsAFilmStripNotAFolder) {
  std::ofstream(card_ / "Video" / "Broken.mp4", std::ios::binary) << std::string(4096, '\x5A');
  const std::filesystem::path shot = Keep("explore_clip_without_picture.png");
  const DevsimRun r = Video({"--explore", "--script", Script("shot 3:" + shot.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const ce::sim::Image image = Read(shot);
  // Window 0's icon: the film's light holes along its top and bottom edges, none of the theme's
  // blue folder, and the "Video" caption in white on the plain frame between them.
  int holes = 0, folder = 0, caption = 0;
  for (int y = 44; y < 94; ++y) {
    for (int x = 67; x < 131; ++x) {
      const uint32_t p = image.At(x, y);
      const bool edge = y < 54 || y >= 84;
      holes += edge && Near(p, 209, 217, 230) && ((p >> 16) & 0xFF) > 180 ? 1 : 0;
      folder += Near(p, 0x52, 0x94, 0xE2) && (p & 0xFF) > 0xB0 && ((p >> 16) & 0xFF) < 0x90 ? 1 : 0;
      caption += !edge && ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200 ? 1 : 0;
    }
  }
  EXPECT_GT(holes, 40);
  EXPECT_EQ(folder, 0);
  EXPECT_GT(caption, 10);
}

// Clips whose picture no decoder reads (VP8) are not previewed: a tap leaves the cell with its
// name, and the explorer answers on (a preview that ends as it begins is not started again).
TEST_F(VideoScreensDevsimTest, ClipsThatCannotBeDecodedAreNotPreviewed) {
  for (const char* name : {"A.avi", "B.avi"}) {
    test::Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=3 -c:v libvpx '" +
                (card_ / "Video" / name).string() + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(card_ / "Video" / name));
  }
  const std::filesystem::path shot = Keep("explore_undecodable.png");
  const DevsimRun r = Video({"--explore", "--script", Script("tap 1.5:99,76\nshot 3:" + shot.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const ce::sim::Image image = Read(shot);
  int nameInk = 0;
  for (int x = 44; x < 154; ++x) {
    for (int y = 96; y < 112; ++y) nameInk += Near(image.At(x, y), 255, 255, 255);
  }
  EXPECT_GT(nameInk, 10);
}

// Clips the player cannot play, each alone on the card and double-tapped in the explorer: the
// player says "Cannot open the file" with the clip's name whether the opening or the decoding
// failed, then shows its own controls (not a black full screen) and its close button closes it.
TEST_F(VideoScreensDevsimTest, EveryClipThePlayerRefusesSaysSoAndLeavesAPlayerThatCloses) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const std::string source = "-f lavfi -i testsrc=size=320x240:rate=10:duration=2 ";
  struct Clip {
    const char* name;
    std::string make;  // ffmpeg's arguments before the output
  };
  const Clip clips[] = {
      {"Hevc.mp4", source + "-c:v libx265 -pix_fmt yuv420p -x265-params log-level=none"},
      {"Sorenson.mov", source + "-c:v svq1"},
      {"Eightclip.avi", source + "-c:v libvpx"},
      {"Riff.avi", source + "-c:v msvideo1"},
      {"Small.mov", "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v qtrle"},
  };
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.name);
    std::filesystem::remove_all(card_ / "Video");
    std::filesystem::create_directories(card_ / "Video");
    const std::filesystem::path file = card_ / "Video" / clip.name;
    test::Shell("ffmpeg -v error -y " + clip.make + " '" + file.string() + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::filesystem::path told = dir_.path() / "told.png", after = dir_.path() / "after.png",
                                closed = dir_.path() / "closed.png";
    const DevsimRun r = Video({"--explore", "--seconds", "9", "--script",
                               Script("dtap 2.5:60,70\nshot 3.5:" + told.string() + "\nshot 6:" + after.string() +
                                      "\ntap 6.5:460,17\nshot 8:" + closed.string() + "\n")});
    ASSERT_EQ(r.rc, 0) << r.err << r.out;
    // The message box's text: its two lines in the middle of the screen.
    const auto text = testsupport::OcrText(Read(told), {48, 90, 432, 150});
    ASSERT_TRUE(text);
    const std::string lowered = testsupport::OcrLowered(*text);
    EXPECT_NE(lowered.find("cannot open the file"), std::string::npos) << *text;
    const std::string stem = std::filesystem::path(clip.name).stem().string();
    EXPECT_NE(lowered.find(testsupport::OcrLowered(stem)), std::string::npos) << *text;
    // After the message: the title bar and the transport row are there to be tapped.
    const ce::sim::Image screen = Read(after);
    ASSERT_EQ(screen.width, 480);
    int lit = 0;
    for (int y : {17, 248}) {
      for (int x = 0; x < 480; ++x) {
        const uint32_t p = screen.At(x, y);
        lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60;
      }
    }
    EXPECT_GT(lit, 300) << "the player's controls are on the screen";
    EXPECT_EQ(ScreensAfter(r.out, after.string()).shown, 1) << r.out;
    EXPECT_EQ(ScreensAfter(r.out, closed.string()).shown, 0) << "the close button closed the player\n" << r.out;
  }
}

// The device build's explorer opens on its videos; its music and photo buttons list the card's
// songs (after the three tag groups) and photos, each with its picture.
TEST_F(VideoScreensDevsimTest, DeviceExplorerCategoriesListTheCardsMusicAndPhotos) {
  Bars();
  std::filesystem::create_directories(card_ / "Music");
  test::Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 '" +
              (card_ / "Music" / "Tone.mp3").string() + "' 2>&1");
  ASSERT_NO_FATAL_FAILURE(QuartersPhoto());
  const std::filesystem::path videos = Keep("explore_videos.png");
  const std::filesystem::path music = Keep("explore_music.png");
  const std::filesystem::path photos = Keep("explore_photos.png");
  // The category buttons down the left edge: videos, music, photos in the second to fourth place.
  const DevsimRun r = Video({"--explore", "--script",
                             Script("shot 2.5:" + videos.string() + "\ntap 3:22,132\nshot 4:" + music.string() +
                                    "\ntap 4.5:22,169\nshot 6.5:" + photos.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_TRUE(ShowsBars(Read(videos), 67, 44, 131, 94));  // window 0: the clip
  // Window 3 (second row): the song's note icon in its orange.
  const ce::sim::Image songs = Read(music);
  int orange = 0;
  for (int y = 117; y < 167; ++y) {
    for (int x = 67; x < 131; ++x) orange += Near(songs.At(x, y), 250, 150, 40) ? 1 : 0;
  }
  EXPECT_GT(orange, 200);
  // Window 0: the photo's thumbnail, red and blue quarters.
  const ce::sim::Image image = Read(photos);
  bool red = false, blue = false;
  for (int y = 44; y < 94; ++y) {
    for (int x = 67; x < 131; ++x) {
      red = red || Near(image.At(x, y), 220, 30, 30);
      blue = blue || Near(image.At(x, y), 30, 60, 220);
    }
  }
  EXPECT_TRUE(red && blue);
}

// The photo plug-in makes the photos' thumbnails: the quarters' red and blue in the photo's cell.
TEST_F(VideoScreensDevsimTest, PhotoThumbnailsAreMadeByThePhotoPlugin) {
  std::string error;
  const std::vector<uint8_t> png =
      ce::sim::EncodePhoto(ce::sim::PhotoFormat::Png, ce::sim::QuartersPicture(320, 240), &error);
  ASSERT_FALSE(png.empty()) << error;
  std::filesystem::create_directories(card_ / "Photos");
  for (const char* name : {"A.png", "B.png"}) {
    std::ofstream(card_ / "Photos" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const std::filesystem::path shot = Keep("generic_photo_thumbnail.png");
  // The card's root (window 1), its "Photos" (window 0); the photos in windows 0 (selected: the
  // preview's place) and 1.
  const DevsimRun r =
      Video({"--app", "generic", "--script", Script("tap 1.5:211,76\ntap 2.5:99,76\nshot 5:" + shot.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  const ce::sim::Image image = Read(shot);
  bool red = false, blue = false;
  for (int y = 43; y < 95; ++y) {
    for (int x = 179; x < 243; ++x) {
      red = red || Near(image.At(x, y), 220, 30, 30);
      blue = blue || Near(image.At(x, y), 30, 60, 220);
    }
  }
  EXPECT_TRUE(red && blue);
}

// The skinned screen swallows Enter; Escape is the modal explorer's Cancel, which ends it.
TEST_F(VideoScreensDevsimTest, EnterLeavesTheMainExplorerRunningAndEscapeCancelsIt) {
  const std::filesystem::path shot = Keep("generic_after_keys.png");
  const DevsimRun r =
      Video({"--app", "generic", "--script", Script("key 1.5:13\nshot 2:" + shot.string() + "\nkey 2.5:27\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  EXPECT_EQ(ScreensAfter(r.out, shot.string()).shown, 1) << r.out;
  EXPECT_NE(r.out.find("program ended by itself"), std::string::npos) << r.out;
}

TEST_F(VideoScreensDevsimTest, CardOutAndInReachTheExplorerThroughTheApplication) {
  // A root is listed when it holds a file.
  std::ofstream(card_ / "Video" / "a.mp4") << "x";
  const std::filesystem::path out = Keep("generic_card_out.png");
  const std::filesystem::path in = Keep("generic_card_in.png");
  const DevsimRun r = Video(
      {"--app", "generic", "--script",
       Script("tap 1.5:99,76\ncard 3:out\nshot 4.5:" + out.string() + "\ncard 5:in\nshot 7:" + in.string() + "\n")});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  // Out: the explorer left the card's folder for the roots without it (one root, window 1 empty);
  // in: the card's root is back beside it.
  auto icon = [](const ce::sim::Image& image) { return Near(image.At(211, 75), 82, 148, 226); };  // a folder
  EXPECT_TRUE(icon(Read(in)));
  EXPECT_FALSE(icon(Read(out)));
  EXPECT_TRUE(Near(Read(out).At(99, 75), 82, 148, 226));
}

// The clip's picture grows lighter with time (grey 20 + 10 per second, shown by the renderer
// as encoded): the clip's second read from the middle of the video area of a shot.
double PositionShown(const ce::sim::Image& shot) {
  const uint32_t p = shot.At(240, 100);
  const double grey = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
  return (grey - 20.0) / 10.0;
}

// The audio log's count of frames played by the clip's graph up to device second `at` (the last
// line at or before it).
long FramesPlayedBy(const std::filesystem::path& log, double at) {
  std::ifstream in(log);
  long frames = -1;
  for (std::string line; std::getline(in, line);) {
    const size_t t = line.find("t="), ms = line.find("ms media#"), f = line.rfind("frame=");
    if (t != 0 || ms == std::string::npos || f == std::string::npos) continue;
    if (std::stod(line.substr(2, ms - 2)) > at * 1000) break;
    frames = std::stol(line.substr(f + 6));
  }
  return frames;
}

// A seek by the bar (playing and paused) and by fast-forward, on each kind of clip: the picture
// and the sound go on from the new place. The clip plays full screen from a double tap; a tap
// shows the controls, the button at the top right leaves full screen.
TEST_F(VideoScreensDevsimTest, ASeekGoesOnWithPictureAndSoundFromTheNewPlace) {
  const std::string grey = "-f lavfi -i color=c=black:s=320x240:r=25:d=20,format=gray,geq=lum='20+10*T' ";
  struct Clip {
    const char* name;
    std::string make;
    bool sound;
  } const clips[] = {
      {"long.mp4", grey + "-f lavfi -i sine=duration=20 -pix_fmt yuv420p -c:v libx264 -profile:v baseline -c:a aac",
       true},
      {"long.avi", grey + "-f lavfi -i sine=duration=20 -pix_fmt yuv420p -c:v mpeg4 -q:v 2 -c:a libmp3lame", true},
      {"silent.mp4", grey + "-pix_fmt yuv420p -c:v libx264", false},
  };
  struct Way {
    const char* name;
    std::string taps;  // from second 5 on
    double from;       // device second from which the clip plays on at normal speed from `at`
    double at;         // the clip's second then
  } const ways[] = {
      // The bar at x 60 while playing: the clip's second 2.86 (the bar from x 20 to 300 is the
      // thumb's travel over 20 s).
      {"bar", "tap 6:60,196\n", 6.05, 2.86},
      // Paused at 5, the bar at x 240 (second 15.7), play again at 7.
      {"bar_paused", "tap 5:160,248\ntap 6:240,196\ntap 7:160,248\n", 7.05, 15.71},
      // Fast-forward (2X) at 5 for two seconds from second 3.25, then play.
      {"fast_forward", "tap 5:207,248\ntap 7:160,248\n", 7.05, 7.25},
  };
  std::vector<std::pair<const Clip*, const Way*>> rows;
  for (const Clip& clip : clips)
    for (const Way& way : ways) rows.emplace_back(&clip, &way);
  // The sanitizer builds: each kind of clip and each way of seeking.
  const Clip* made = nullptr;
  for (const auto& [clip_of_row, way_of_row] : rowsample::Sample(rows, [](const std::pair<const Clip*, const Way*>& r) {
         return rowsample::Classes{r.first->name, r.second->name};
       })) {
    const Clip& clip = *clip_of_row;
    const Way& way = *way_of_row;
    if (made != &clip) {
      std::filesystem::remove_all(card_ / "Video");
      std::filesystem::create_directories(card_ / "Video");
      test::Shell("ffmpeg -v error -y " + clip.make + " '" + (card_ / "Video" / clip.name).string() + "' 2>&1");
      ASSERT_TRUE(std::filesystem::exists(card_ / "Video" / clip.name));
      made = &clip;
    }
    SCOPED_TRACE(std::string(clip.name) + " " + way.name);
    const std::filesystem::path root = dir_.path() / "root";
    std::filesystem::remove_all(root);
    const std::filesystem::path a = dir_.path() / "a.png", b = dir_.path() / "b.png";
    const DevsimRun r = Video({"--explore", "--seconds", "11", "--root", root.string(), "--script",
                               Script("dtap 1.5:98,75\ntap 2.5:240,120\ntap 3:460,20\n" + way.taps +
                                      "shot 8.5:" + a.string() + "\nshot 10:" + b.string() + "\n")});
    ASSERT_EQ(r.rc, 0) << r.err << r.out;
    EXPECT_NEAR(PositionShown(Read(a)), way.at + 8.5 - way.from, 0.5);
    EXPECT_NEAR(PositionShown(Read(b)), way.at + 10 - way.from, 0.5);
    if (clip.sound) {
      // The sound plays on to the end of the run, four seconds and more after the seek.
      const std::filesystem::path log = root / "audio" / "audio.log";
      const long played = FramesPlayedBy(log, 1e9) - FramesPlayedBy(log, way.from + 0.1);
      std::stringstream text;
      text << std::ifstream(log).rdbuf();
      EXPECT_GT(played, 44100L * 3) << text.str();
    }
  }
}

// An MP4 with its index at the front, cut after about two of its six seconds: the player plays
// what can be read and ends there as at the end of a clip (this build repeats the clip), never
// running on with a frozen picture past the part that was read.
TEST_F(VideoScreensDevsimTest, ATruncatedClipEndsWhereItsReadablePartEnds) {
  const std::filesystem::path whole = dir_.path() / "whole.mp4";
  test::Shell(
      "ffmpeg -v error -y -f lavfi -i color=c=black:s=320x240:r=25:d=6,format=gray,geq=lum='20+10*T' -f "
      "lavfi -i sine=duration=6 -pix_fmt yuv420p -c:v libx264 -profile:v baseline -c:a aac -movflags "
      "+faststart '" +
      whole.string() + "' 2>&1");
  std::string bytes;
  {
    std::stringstream in;
    in << std::ifstream(whole, std::ios::binary).rdbuf();
    bytes = in.str();
  }
  ASSERT_GT(bytes.size(), 10000u);
  std::ofstream(card_ / "Video" / "cut.mp4", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 5);
  const std::filesystem::path root = dir_.path() / "root";
  std::string script = "dtap 1.5:98,75\ntap 2.5:240,120\ntap 3:460,20\n";
  std::vector<std::filesystem::path> shots;
  for (int i = 0; i < 6; ++i) {
    shots.push_back(dir_.path() / ("cut" + std::to_string(i) + ".png"));
    script += "shot " + std::to_string(4.5 + 0.8 * i) + ":" + shots.back().string() + "\n";
  }
  const DevsimRun r = Video({"--explore", "--seconds", "10", "--root", root.string(), "--script", Script(script)});
  ASSERT_EQ(r.rc, 0) << r.err << r.out;
  std::stringstream log;
  log << std::ifstream(root / "audio" / "audio.log").rdbuf();
  EXPECT_NE(log.str().find(" complete "), std::string::npos) << log.str();
  // Every picture shown lies in the readable part, and the pictures move on (not one frozen).
  double lowest = 99, highest = -1;
  for (const std::filesystem::path& shot : shots) {
    const double at = PositionShown(Read(shot));
    EXPECT_LT(at, 2.8) << shot;
    lowest = std::min(lowest, at);
    highest = std::max(highest, at);
  }
  EXPECT_GT(highest - lowest, 0.5);
}

}  // namespace
}  // namespace kinolet
