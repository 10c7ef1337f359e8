// Tunedeck's screens as they are drawn: the 320x240 browser sliding in on its first paint, the
// device variant's own pictures on the 480x272 screen, and a control redrawn alone (over its
// cached background) looking the same as after a repaint of the whole screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "media/tunedeck/browser/music_main_dlg.h"
#include "platform/tests/test_device.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit bottom-up BMP as written by the artwork generator, as 0x00RRGGBB words top row first.
struct Bmp {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};
std::optional<Bmp> ReadBmp24(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return std::nullopt;
  const auto le = [&](size_t at) {
    return static_cast<uint32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24);
  };
  Bmp b;
  b.width = static_cast<int>(le(18));
  b.height = static_cast<int>(le(22));
  const size_t stride = (static_cast<size_t>(b.width) * 3 + 3) & ~size_t{3};
  if (f[28] != 24 || f.size() < le(10) + stride * static_cast<size_t>(b.height)) return std::nullopt;
  for (int y = 0; y < b.height; ++y) {
    const size_t row = le(10) + stride * static_cast<size_t>(b.height - 1 - y);
    for (int x = 0; x < b.width; ++x) {
      const size_t p = row + static_cast<size_t>(x) * 3;
      b.rgb.push_back(static_cast<uint32_t>(f[p + 2] << 16 | f[p + 1] << 8 | f[p]));
    }
  }
  return b;
}

struct ScreenCase {
  int width, height;
  bool deviceVariant;
};

class TunedeckScreensTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  TunedeckScreensTest() : device_(ce::test::Options(dir_)) {
    EXPECT_TRUE(ce::sim::ConfigureScreen(device_, GetParam().width, GetParam().height));
    EXPECT_TRUE(LumApi_Install(device_, u"\\ShellDisk\\Shell\\LumApi.dll"));
    EXPECT_TRUE(Songstore_Install(device_));
    EXPECT_TRUE(Tunedeck_Install(device_));
    EXPECT_TRUE(ce::sim::InstallQuartz(device_));
    std::string error;
    EXPECT_FALSE(ce::sim::WriteSampleCard(device_.Root() / "stores" / "DSK1" / "Part00", &error).empty()) << error;
    if (ce::sim::StorageCardInserted(device_)) ce::sim::RemoveStorageCard(device_);
    ce::sim::InsertStorageCard(device_);
    host_ = device_.NewProcess(u"tester");
    device_.HoldClock();
  }
  ~TunedeckScreensTest() override { device_.ReleaseClock(); }
  // The player closes before the device ends, so no song is open while its process is taken down
  // (a graph whose release is cut short by the device's end stays allocated).
  void TearDown() override {
    Step([&] {
      if (const ce::HWND browser = Browser()) {
        if (const ce::HWND view = PlayView(browser)) ce::PostMessage(view, ce::WM_CLOSE, 0, 0);
        ce::Sleep(500);
        ce::PostMessage(browser, ce::WM_CLOSE, 0, 0);
        ce::Sleep(1500);
        EXPECT_FALSE(Browser());
      }
    });
  }

  void Step(const std::function<void()>& body) {
    host_->Run([&] {
      device_.ReleaseClock();
      body();
      device_.HoldClock();
    });
  }
  static void SetPlatformFlag(const char16_t* name, ce::DWORD value) {
    ce::HKEY key{};
    ce::DWORD disposition = 0;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, &disposition),
              ce::ERROR_SUCCESS);
    ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
    ce::RegCloseKey(key);
  }
  void StartProcess() {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ce::CreateProcess(kTunedeckPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
  }
  ce::HWND Browser() { return ce::FindWindow(nullptr, u"Music"); }
  ce::HWND PlayView(ce::HWND browser) {
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
      if (w.parent == ce::HWND{} && w.title == u"Music" && w.hwnd != browser) return w.hwnd;
    }
    return ce::HWND{};
  }
  static void Pen(ce::HWND window, ce::UINT msg, ce::POINT p) {
    ce::PostMessage(window, msg, msg == ce::WM_LBUTTONUP ? 0 : 1,
                    static_cast<ce::LPARAM>((p.y << 16) | (p.x & 0xFFFF)));
    ce::Sleep(50);
  }
  static void Tap(ce::HWND window, ce::POINT p) {
    Pen(window, ce::WM_LBUTTONDOWN, p);
    Pen(window, ce::WM_LBUTTONUP, p);
  }
  // Pixels of the picture file that are not the key colour, against the screen at (x, y).
  int64_t PictureDifferences(const ce::sim::Image& shot, uint32_t id, int x, int y) {
    const auto bmp =
        ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" / (std::to_string(id) + ".bmp"));
    if (!bmp) return -1;
    int64_t differ = 0;
    for (int j = 0; j < bmp->height; ++j) {
      for (int i = 0; i < bmp->width; ++i) {
        const uint32_t want = bmp->rgb[static_cast<size_t>(j * bmp->width + i)];
        if (want == 0xFE00FE) continue;
        if ((shot.At(x + i, y + j) & 0xFFFFFF) != want) ++differ;
      }
    }
    return differ;
  }
  static int64_t RectDifferences(const ce::sim::Image& a, const ce::sim::Image& b, const ce::RECT& r) {
    int64_t differ = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) differ += a.At(x, y) != b.At(x, y);
    return differ;
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> host_;
};

using SlideInTest = TunedeckScreensTest;

// Each frame of the slide is the finished screen moved right by what is still to come, over the
// screen as it was; the moves follow the step table and the finished screen then stays put.
TEST_P(SlideInTest, TheFirstPaintSlidesInFromTheRightStepByStep) {
  std::vector<ce::sim::Image> frames;
  Step([&] {
    const ce::sim::Image before = ce::sim::CaptureScreen(device_);
    StartProcess();
    for (int i = 0; i < 300; ++i) {  // 3 s in 10-ms steps; the database is prepared 300 ms after the slide
      const ce::sim::Image shot = ce::sim::CaptureScreen(device_);
      if (frames.empty() ? ce::sim::CountDifferentPixels(shot, before) != 0
                         : ce::sim::CountDifferentPixels(shot, frames.back()) != 0) {
        frames.push_back(shot);
      }
      ce::Sleep(10);
    }
    frames.insert(frames.begin(), before);
  });
  const int w = GetParam().width, h = GetParam().height;
  // The finished screen: the frame after which the slide has moved by the whole width.
  std::vector<int> lefts;
  int left = w;
  for (int step : tunedeck::kSlideInSteps) lefts.push_back(left -= step);
  ASSERT_EQ(left, 0);
  ASSERT_GE(frames.size(), lefts.size() + 1);
  const ce::sim::Image& finished = frames[lefts.size()];
  for (size_t k = 0; k < lefts.size(); ++k) {
    SCOPED_TRACE(k);
    const ce::sim::Image& frame = frames[k + 1];
    int64_t moved = 0, kept = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (x >= lefts[k])
          moved += frame.At(x, y) != finished.At(x - lefts[k], y);
        else
          kept += frame.At(x, y) != frames[0].At(x, y);
      }
    }
    EXPECT_EQ(moved, 0) << "left edge " << lefts[k];
    EXPECT_EQ(kept, 0) << "left edge " << lefts[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Small, SlideInTest, ::testing::Values(ScreenCase{320, 240, false}));

using PicturesTest = TunedeckScreensTest;

// The browser's close button and the play view's stop button come from the device variant's own
// pictures (+3000) only with HW_Sku 1 and Project_Define 5; the background stays the 480 one.
TEST_P(PicturesTest, TheButtonsUseTheVariantPicturesOnlyOnTheVariant) {
  const bool variant = GetParam().deviceVariant;
  ce::sim::Image browserShot, playShot;
  Step([&] {
    if (variant) {
      SetPlatformFlag(u"HW_Sku", 1);
      SetPlatformFlag(u"Project_Define", 5);
    }
    StartProcess();
    ce::Sleep(3000);
    const ce::HWND browser = Browser();
    ASSERT_TRUE(browser);
    browserShot = ce::sim::CaptureScreen(device_);
    Tap(browser, {200, 32 + 20});  // row 0: the play view opens and plays
    ce::Sleep(1500);
    ASSERT_TRUE(PlayView(browser));
    playShot = ce::sim::CaptureScreen(device_);
  });
  const uint32_t buttons = variant ? 3000 : 2000;
  EXPECT_EQ(PictureDifferences(browserShot, buttons + 225, 0, 0), 0);    // close
  EXPECT_EQ(PictureDifferences(browserShot, buttons + 230, 403, 0), 0);  // songs tab, checked
  EXPECT_EQ(PictureDifferences(playShot, buttons + 310, 403, 204), 0);   // stop
  EXPECT_EQ(PictureDifferences(playShot, buttons + 205, 403, 68), 0);    // next
  EXPECT_GT(PictureDifferences(playShot, (variant ? 2000 : 3000) + 310, 403, 204), 0);
}

INSTANTIATE_TEST_SUITE_P(Wide, PicturesTest,
                         ::testing::Values(ScreenCase{480, 272, false}, ScreenCase{480, 272, true}));

using RedrawTest = TunedeckScreensTest;

// A pressed button and the title label are drawn alone, each over its cached background; a repaint of the whole screen
// then changes none of it.
TEST_P(RedrawTest, AControlRedrawnAloneMatchesAWholeRepaint) {
  ce::sim::Image alone, whole;
  constexpr ce::POINT kStop{255 + 30, 180 + 30};
  Step([&] {
    StartProcess();
    ce::Sleep(3000);
    const ce::HWND browser = Browser();
    ASSERT_TRUE(browser);
    Tap(browser, {150, 30 + 17});  // row 0
    ce::Sleep(1500);
    const ce::HWND view = PlayView(browser);
    ASSERT_TRUE(view);
    Pen(view, ce::WM_LBUTTONDOWN, kStop);  // pressed: the button alone is drawn again
    ce::Sleep(600);                        // and the title once more by the 500-ms timer
    alone = ce::sim::CaptureScreen(device_);
    ce::InvalidateRect(view, nullptr, ce::FALSE);
    ce::Sleep(20);
    whole = ce::sim::CaptureScreen(device_);
    Pen(view, ce::WM_MOUSEMOVE, {10, 10});  // slid off: released, not clicked
    Pen(view, ce::WM_LBUTTONUP, {10, 10});
  });
  EXPECT_EQ(PictureDifferences(alone, 311, 255, 180), 0);  // the pressed picture
  EXPECT_EQ(RectDifferences(alone, whole, {255, 180, 320, 240}), 0);
  EXPECT_EQ(RectDifferences(alone, whole, {0, 210, 184, 240}), 0);  // picture button A and the title
}

INSTANTIATE_TEST_SUITE_P(Small, RedrawTest, ::testing::Values(ScreenCase{320, 240, false}));

using PlayViewTest = TunedeckScreensTest;

// Tapped as a person does: a song of the list opens the play view, whose title reads whole beside
// picture button A; a tap on the picture area brings up the panel, and the volume thumb dragged
// to the far right stands at the end of its track, which ends with the slider.
TEST_P(PlayViewTest, TheTitleReadsWholeAndTheVolumeThumbReachesTheTrackEnd) {
  const bool wide = GetParam().width == 480;
  const ce::RECT title = wide ? ce::RECT{13, 242, 308, 266} : ce::RECT{13, 216, 181, 238};
  const ce::RECT volume = wide ? ce::RECT{105, 8, 315, 28} : ce::RECT{73, 10, 213, 30};
  const uint32_t thumbId = wide ? 2318 : 318, trackId = wide ? 2238 : 238, backgroundId = wide ? 2190 : 190;
  const int thumbWidth = wide ? 24 : 20;
  const ce::POINT firstRow = wide ? ce::POINT{200, 32 + 20} : ce::POINT{150, 30 + 17};
  ce::sim::Image titleShot, panelShot;
  Step([&] {
    ce::sim::DeviceInput input(device_);
    StartProcess();
    ce::Sleep(3000);
    ASSERT_TRUE(Browser());
    input.Tap(firstRow);  // "A440 Tone", the first song by title
    ce::Sleep(1500);
    ASSERT_TRUE(PlayView(Browser()));
    titleShot = ce::sim::CaptureScreen(device_);
    input.Tap({120, 120});  // the picture area: the panel comes up
    ce::Sleep(100);
    const int y = (volume.top + volume.bottom) / 2;
    std::vector<ce::POINT> path;  // from the track's middle to beyond its right end
    for (int x = (volume.left + volume.right) / 2; x <= volume.right + 15; x += 10) path.push_back({x, y});
    input.Drag(path);  // the first touch outside the inner area also enables the sliders
    input.Drag(path);
    ce::Sleep(100);
    panelShot = ce::sim::CaptureScreen(device_);
  });
  if (testsupport::OcrAvailable()) {
    const auto read = testsupport::OcrText(titleShot, {title.left, title.top, title.right, title.bottom}, 3, true);
    ASSERT_TRUE(read);
    EXPECT_NE(read->find("A440 Tone"), std::string::npos) << *read;
  }
  // Picture button A shows whole and ends left of the title's rectangle.
  const ce::POINT pictureA = wide ? ce::POINT{0, 238} : ce::POINT{4, 213};
  const auto picture = ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" /
                                 (std::to_string(wide ? 2235 : 235) + ".bmp"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(PictureDifferences(titleShot, wide ? 2235 : 235, pictureA.x, pictureA.y), 0);
  EXPECT_LE(pictureA.x + picture->width, title.left);
  const auto background = ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" /
                                    (std::to_string(backgroundId) + ".bmp"));
  const auto track =
      ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" / (std::to_string(trackId) + ".bmp"));
  ASSERT_TRUE(background && track);
  // The thumb at the right end of the slider.
  EXPECT_EQ(PictureDifferences(panelShot, thumbId, volume.right - thumbWidth, volume.top), 0);
  int64_t trackEnd = 0, beyond = 0;
  const int rows = std::min<int>(volume.bottom - volume.top, track->height);
  const int firstRowOfTrack = (track->height - rows) / 2;
  for (int j = 0; j < rows; ++j) {
    // The track's last column is the slider's last column, beside the thumb.
    const int y = volume.top + (volume.bottom - volume.top - rows) / 2 + j;
    trackEnd += (panelShot.At(volume.right - 1, y) & 0xFFFFFF) !=
                track->rgb[static_cast<size_t>((firstRowOfTrack + j) * track->width + track->width - 1)];
  }
  for (int y = volume.top; y < volume.top + track->height; ++y) {
    for (int x = volume.right; x < (wide ? 400 : 250); ++x) {  // up to the buttons: the background
      beyond += (panelShot.At(x, y) & 0xFFFFFF) != background->rgb[static_cast<size_t>(y * background->width + x)];
    }
  }
  EXPECT_EQ(trackEnd, 0);
  EXPECT_EQ(beyond, 0);
}

INSTANTIATE_TEST_SUITE_P(BothSizes, PlayViewTest,
                         ::testing::Values(ScreenCase{320, 240, false}, ScreenCase{480, 272, false}));

using ListBackgroundTest = TunedeckScreensTest;

// Beside the rows (the plain rows have no icon) the list shows its part of the background
// picture, as the screen around it does.
TEST_P(ListBackgroundTest, TheListPagesShowTheBackgroundPicture) {
  ce::sim::Image shot;
  Step([&] {
    StartProcess();
    ce::Sleep(3000);
    ASSERT_TRUE(Browser());
    shot = ce::sim::CaptureScreen(device_);
  });
  const auto background = ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" / "2154.bmp");
  ASSERT_TRUE(background);
  int64_t differ = 0;
  for (int y = 32; y < 272; ++y) {
    for (int x = 0; x < 48; ++x) {
      differ += (shot.At(x, y) & 0xFFFFFF) != background->rgb[static_cast<size_t>(y * background->width + x)];
    }
  }
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Wide, ListBackgroundTest, ::testing::Values(ScreenCase{480, 272, false}));

}  // namespace
