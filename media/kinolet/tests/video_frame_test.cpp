// Pictures the engine's video renderer draws into its window: the native-size frame against
// ffmpeg's own decode, the two zoom modes, the brightness table and a text over the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/tests/engine_test_support.h"

namespace kinolet {
namespace {

using test::EngineDevice;

// A plain window of the given client size at (x, y) on the screen, for the video.
ce::HWND VideoOwner(int x, int y, int w, int h) {
  // The result of the registration is not checked here: callers test the window handle that comes
  // back instead.
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = &ce::DefWindowProc;
  wc.lpszClassName = reinterpret_cast<ce::LPCWSTR>(u"VideoOwner");
  ce::RegisterClass(&wc);
  return ce::CreateWindowEx(0, reinterpret_cast<ce::LPCWSTR>(u"VideoOwner"), nullptr, ce::WS_POPUP | ce::WS_VISIBLE, x,
                            y, w, h, ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
}

struct Shown {
  ce::sim::Image image;
};

// Each test gets its own device, and its clip must be written there with VideoClip before FrameAt
// opens it by its device path.
class VideoFrameTest : public ::testing::Test {
 protected:
  // The picture at `seconds`, paused there, as the window shows it.
  ce::sim::Image FrameAt(const std::u16string& clip, double seconds, int w, int h,
                         const std::function<void(CPlayerEngine&)>& setup = {}) {
    // An ASSERT inside the lambda leaves only the lambda, so after a failed step this image is
    // returned as it was constructed. Tests that index pixels check the size first.
    ce::sim::Image out;
    dev_.Run([&] {
      const ce::HWND owner = VideoOwner(0, 0, w, h);
      ASSERT_TRUE(owner);
      CPlayerEngine engine;
      engine.SetOwnerWindow(owner);
      ASSERT_TRUE(engine.OpenPath(clip.c_str()));
      // Runs after the clip is open and before the seek, so that zoom, brightness or text is
      // already set when the paused frame is drawn.
      if (setup) setup(engine);
      // Positions are in 100 ns units: 1.5 s becomes 15,000,000.
      ASSERT_TRUE(engine.SetPositions(static_cast<int64_t>(seconds * 1e7), 0));
      ASSERT_TRUE(engine.Pause(0, 0));
      ce::Sleep(200);
      auto image = ce::sim::CaptureWindow(dev_.device(), owner);
      ASSERT_TRUE(image.has_value());
      out = *image;
      // The engine lets go of the clip before the window it draws into is destroyed.
      engine.Close(0, 0);
      ce::DestroyWindow(owner);
    });
    return out;
  }

  EngineDevice dev_;
};

// Mean of the red, green and blue levels over the full height of columns x0 to x1 - 1, on a scale
// of 0 to 255. An empty range gives 0, the same as pure black.
double MeanLevel(const ce::sim::Image& img, int x0, int x1) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = img.At(x, y);
      sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
      n += 3;
    }
  }
  return n > 0 ? sum / n : 0;
}

TEST_F(VideoFrameTest, NativeSizeFrameMatchesFfmpegsDecode) {
  const std::string host = dev_.VideoClip("clip.mp4", 3);
  const std::string rgb =
      test::Shell("ffmpeg -v error -ss 1.5 -i '" + host + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // Guards the raw pointer reads below: a failed ffmpeg run would return fewer than the 57,600
  // bytes they index.
  ASSERT_EQ(rgb.size(), 160u * 120u * 3u);
  const ce::sim::Image shown = FrameAt(u"\\SDMMC\\clip.mp4", 1.5, 160, 120);
  ASSERT_EQ(shown.width, 160);
  ASSERT_EQ(shown.height, 120);
  double diff = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const uint32_t p = shown.At(x, y);
      // The reference is packed by rows, 3 bytes a pixel: x = 2, y = 1 starts at byte (160 + 2) *
      // 3 = 486.
      const auto* ref = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * 160 + x) * 3;
      diff += std::abs(static_cast<int>((p >> 16) & 0xFF) - ref[0]) +
              std::abs(static_cast<int>((p >> 8) & 0xFF) - ref[1]) + std::abs(static_cast<int>(p & 0xFF) - ref[2]);
    }
  }
  // The decoders may round differently, so the bound is on the average: less than one level per
  // colour channel, a summed difference below 57,600.
  EXPECT_LT(diff / (160.0 * 120.0 * 3.0), 1.0);
}

TEST_F(VideoFrameTest, ZoomWholeHasBarsAndFillCoversTheWindow) {
  dev_.VideoClip("clip.mp4", 2);
  struct Case {
    int32_t zoom;
    bool barsAtTheSides;
  };
  // Both modes use a window twice as wide as the clip but equally high, so bars can only come at
  // the sides.
  for (const Case c : {Case{ks::kZoomWhole, true}, Case{ks::kZoomFill, false}}) {
    SCOPED_TRACE(c.zoom);
    const ce::sim::Image shown = FrameAt(u"\\SDMMC\\clip.mp4", 0.5, 320, 120, [&](CPlayerEngine& e) {
      ASSERT_NE(e.GetVideoRenderFilter(), nullptr);
      e.GetVideoRenderFilter()->SetZoomMode(c.zoom);
    });
    ASSERT_EQ(shown.width, 320);
    // The whole 4:3 picture in a 8:3 window leaves 80 columns of black at each side.
    EXPECT_EQ(MeanLevel(shown, 0, 78) == 0.0, c.barsAtTheSides);
    // The picture covers columns 80 to 239 in whole mode. The samples stop two columns short of it
    // on both sides, so a softened edge does not spoil the exact test for black.
    EXPECT_EQ(MeanLevel(shown, 242, 320) == 0.0, c.barsAtTheSides);
    // Without this check a window left entirely black would pass the whole-picture case.
    EXPECT_GT(MeanLevel(shown, 100, 220), 20.0);
  }
}

TEST_F(VideoFrameTest, BrightnessRaisesTheLevelsAndTextShowsOverThePicture) {
  dev_.VideoClip("clip.mp4", 2);
  const ce::sim::Image plain = FrameAt(u"\\SDMMC\\clip.mp4", 0.5, 160, 120);
  const ce::sim::Image bright = FrameAt(u"\\SDMMC\\clip.mp4", 0.5, 160, 120,
                                        [](CPlayerEngine& e) { e.GetVideoRenderFilter()->SetBrightness(40); });
  EXPECT_GT(MeanLevel(bright, 0, 160), MeanLevel(plain, 0, 160) + 20);
  const ce::sim::Image text = FrameAt(u"\\SDMMC\\clip.mp4", 0.5, 160, 120, [](CPlayerEngine& e) {
    uint32_t handle = 0;
    e.GetVideoRenderFilter()->ShowOsdText(handle, u"x4 >>");
    EXPECT_NE(handle, 0u);
  });
  // Both frames come from the same position and size, so the differing pixels are those of the
  // text.
  EXPECT_GT(ce::sim::CountDifferentPixels(plain, text), 20);
}

}  // namespace
}  // namespace kinolet
