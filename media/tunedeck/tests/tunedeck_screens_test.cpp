// Tunedeck's screens as they are drawn: the 320x240 browser sliding in on its first paint, the
// device variant's own pictures on the 480x272 screen, and a control redrawn alone (over its
// cached background) looking the same as after a repaint of the whole screen.
#include <gtest/gtest.h>

#include "media/tunedeck/tests/tunedeck_screens_fixture.h"

namespace {

namespace fs = std::filesystem;
using tunedeck::test::ReadBmp24;
using tunedeck::test::ScreenCase;
using tunedeck::test::TunedeckScreensTest;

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
