// The busy cursor over a window: a golden shot of frame 1, the animation's pace, a missing
// frame, a missing first frame, and start and stop in every order.
#include <fstream>
#include <iterator>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_screen_fixture.h"

namespace lumtest {
namespace {

constexpr const char16_t* kCursorFolder = u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\";
constexpr ce::RECT kSign{200, 96, 280, 176};  // 80 x 80 in the middle of 480 x 272

// Frame k: a translucent disc with an opaque mark that steps round with k.
std::string FramePng(const std::filesystem::path& scratch, int k) {
  ce::sim::Image image;
  image.width = image.height = 80;
  image.argb.assign(80 * 80, 0);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      const int dx = x - 40, dy = y - 40;
      if (dx * dx + dy * dy < 30 * 30) image.argb[static_cast<size_t>(y * 80 + x)] = 0x80FFFFFFu;
    }
  }
  const int mx = 10 + (k % 4) * 15, my = 10 + (k / 4) * 40;
  for (int y = my; y < my + 12; ++y) {
    for (int x = mx; x < mx + 12; ++x) image.argb[static_cast<size_t>(y * 80 + x)] = 0xFFE04010u;
  }
  const auto file = scratch / ("frame" + std::to_string(k) + ".png");
  std::string error;
  EXPECT_TRUE(ce::sim::WritePng(file, image, &error)) << error;
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CursorTest : public LumApiScreenFixture {
 protected:
  void SetUp() override {
    LumApiScreenFixture::SetUp();
    const auto scratch = root_.parent_path() / (root_.filename().string() + "_frames");
    std::filesystem::create_directories(scratch);
    std::vector<std::string> frames;
    for (int k = 0; k < 8; ++k) frames.push_back(FramePng(scratch, k));
    std::filesystem::remove_all(scratch);
    InShell([&] {
      ce::CreateDirectory(u"\\ShellDisk\\Shell\\ZOVORad", nullptr);
      ce::CreateDirectory(kCursorFolder, nullptr);
      for (int k = 0; k < 8; ++k) {
        WriteDeviceFile(kCursorFolder + std::u16string(1, static_cast<char16_t>(u'1' + k)) + u".png", frames[k]);
      }
    });
    // A teal window under the sign.
    shell_->StartThread([]() -> ce::DWORD {
      ce::WNDCLASS wc{};
      wc.lpfnWndProc = &ce::DefWindowProc;
      wc.lpszClassName = u"Below";
      wc.hbrBackground = ce::CreateSolidBrush(ce::RGB(0, 128, 128));
      ce::RegisterClass(&wc);
      ce::CreateWindowEx(0, u"Below", u"Below", ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 480, 272, ce::HWND{}, ce::HMENU{},
                         ce::HINSTANCE{}, nullptr);
      ce::MSG m;
      while (ce::GetMessage(&m, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&m);
      return 0;
    });
    ASSERT_TRUE(WaitForWindow(u"Below"));
  }
};

// Shots are taken on a guest thread: device time stands still while it runs.
TEST_F(CursorTest, FramesChangeEvery300MsOverTheWindowUntilStopped) {
  ce::sim::Image first, second, cycled, after, later;
  InShell([&] {
    EXPECT_EQ(LumStartCursor(), ce::TRUE);
    ce::Sleep(10);
    first = ce::sim::CaptureScreen(*device_, &kSign);
    ce::Sleep(300);
    second = ce::sim::CaptureScreen(*device_, &kSign);
    ce::Sleep(2100);  // a whole cycle of 2.4 s after the first frame
    cycled = ce::sim::CaptureScreen(*device_, &kSign);
    EXPECT_EQ(LumStartCursor(), ce::TRUE);  // running: nothing new
    EXPECT_EQ(LumStopCursor(), ce::TRUE);
    EXPECT_EQ(LumStopCursor(), ce::FALSE);
    after = ce::sim::CaptureScreen(*device_, &kSign);
    ce::Sleep(1000);
    later = ce::sim::CaptureScreen(*device_, &kSign);
  });
  ce::test::ExpectGolden(first, "app_shell/lumapilib/tests/golden", "busy_cursor");
  EXPECT_GT(ce::sim::CountDifferentPixels(first, second), 100);
  EXPECT_EQ(ce::sim::CountDifferentPixels(first, cycled), 0);
  // The last frame stays until the window below repaints.
  EXPECT_EQ(ce::sim::CountDifferentPixels(after, later), 0);
}

TEST_F(CursorTest, MissingFramesSkipTheirTurnAndAMissingFirstFrameMeansNoCursor) {
  InShell([&] {
    ce::DeleteFile((kCursorFolder + std::u16string(u"5.png")).c_str());
    LumStartCursor();
    ce::Sleep(1210);  // frame 5's turn: frame 4 stays
    const ce::sim::Image fourth = ce::sim::CaptureScreen(*device_, &kSign);
    ce::Sleep(280);
    EXPECT_EQ(ce::sim::CountDifferentPixels(fourth, ce::sim::CaptureScreen(*device_, &kSign)), 0);
    ce::Sleep(300);
    EXPECT_GT(ce::sim::CountDifferentPixels(fourth, ce::sim::CaptureScreen(*device_, &kSign)), 100);
    EXPECT_EQ(LumStopCursor(), ce::TRUE);
  });
  InShell([&] {
    ce::DeleteFile((kCursorFolder + std::u16string(u"1.png")).c_str());
    const ce::sim::Image before = ce::sim::CaptureScreen(*device_, &kSign);
    EXPECT_EQ(LumStartCursor(), ce::TRUE);
    ce::Sleep(700);
    EXPECT_EQ(ce::sim::CountDifferentPixels(before, ce::sim::CaptureScreen(*device_, &kSign)), 0);
    EXPECT_EQ(LumStopCursor(), ce::FALSE);
  });
}

}  // namespace
}  // namespace lumtest
