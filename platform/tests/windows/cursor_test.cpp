// Animated cursors: every frame must be a bitmap resource of the module; the device's cursor
// follows SetCursor, and an unknown handle hides it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ce/loader.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/cursor.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"

namespace {

constexpr ce::BitmapResource kFrames[] = {
    {140, u"\\f0.png"}, {141, u"\\f1.png"}, {142, u"\\f2.png"}, {144, u"\\f4.png"}};
constexpr ce::ResourceTable kTable = {{}, {}, kFrames};

TEST(Cursor, FramesFromResourcesAndTheDevicesCursor) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  ce::sim::RegisterResources(device, u"Cursors.exe", kTable);
  auto p = device.NewProcess(u"Cursors.exe");
  ce::sim::SetProgramPath(*p, u"\\Cursors.exe");
  EXPECT_FALSE(ce::sim::CurrentCursor(device).shown);
  p->Run([&] {
    const ce::HMODULE self = ce::GetModuleHandle(nullptr);
    EXPECT_FALSE(ce::LoadAnimatedCursor(self, 140, 4, 200)) << "frame 143 is missing";
    EXPECT_FALSE(ce::LoadAnimatedCursor(self, 140, 0, 200));
    const ce::HCURSOR three = ce::LoadAnimatedCursor(self, 140, 3, 200);
    ASSERT_TRUE(three);
    EXPECT_FALSE(ce::SetCursor(three));
    const ce::sim::CursorInfo info = ce::sim::CurrentCursor(device);
    EXPECT_TRUE(info.shown);
    EXPECT_EQ(info.firstBitmap, 140u);
    EXPECT_EQ(info.frames, 3);
    EXPECT_EQ(info.frameMs, 200);
    EXPECT_EQ(ce::SetCursor(ce::HCURSOR{}), three);
    EXPECT_FALSE(ce::sim::CurrentCursor(device).shown);
    ce::SetCursor(ce::HCURSOR{12345});
    EXPECT_FALSE(ce::sim::CurrentCursor(device).shown) << "an unknown handle hides the cursor";
  });
}

// Three 8x8 frames, red, green and blue, the last with a see-through half.
void WriteFrames(const std::filesystem::path& root) {
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; ++i) {
    ce::sim::Image frame{8, 8, std::vector<uint32_t>(64, colours[i])};
    if (i == 2) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 5; x < 8; ++x) frame.argb[static_cast<size_t>(y * 8 + x)] = 0x00000000u;
      }
    }
    std::string error;
    ASSERT_TRUE(ce::sim::WritePng(root / ("f" + std::to_string(i) + ".png"), frame, &error)) << error;
  }
}

TEST(Cursor, TheCurrentFrameIsDrawnOverTheScreenAtTheStylusOrTheCentre) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  WriteFrames(device.FileSystemRoot());
  ce::sim::RegisterResources(device, u"Cursors.exe", kTable);
  auto p = device.NewProcess(u"Cursors.exe");
  ce::sim::SetProgramPath(*p, u"\\Cursors.exe");
  ce::sim::DeviceInput input(device);
  p->Run([&] {
    const ce::HCURSOR cursor = ce::LoadAnimatedCursor(ce::GetModuleHandle(nullptr), 140, 3, 200);
    ASSERT_TRUE(cursor);
    const uint32_t black = ce::sim::CaptureScreen(device).At(240, 136);
    ce::SetCursor(cursor);
    struct Step {
      ce::DWORD waitMs;
      uint32_t centre;  // at the screen's centre (240, 136)
      uint32_t right;   // 3 pixels right of it: the see-through half of frame 2
    };
    const Step steps[] = {
        {0, 0xFFFF0000u, 0xFFFF0000u},
        {200, 0xFF00FF00u, 0xFF00FF00u},
        {200, 0xFF0000FFu, black},
        {200, 0xFFFF0000u, 0xFFFF0000u},  // round again
    };
    for (const Step& s : steps) {
      ce::Sleep(s.waitMs);
      const ce::sim::Image shot = ce::sim::CaptureScreen(device);
      EXPECT_EQ(shot.At(240, 136), s.centre) << s.waitMs;
      EXPECT_EQ(shot.At(243, 136), s.right) << s.waitMs;
      EXPECT_EQ(shot.At(240, 141), black) << "8 pixels high";
    }
    // A part of the screen shows it too, in its own coordinates.
    const ce::RECT part{236, 132, 250, 150};
    EXPECT_EQ(ce::sim::CaptureScreen(device, &part).At(4, 4), 0xFFFF0000u);

    // The display count hides it below zero.
    EXPECT_EQ(ce::ShowCursor(ce::FALSE), -1);
    EXPECT_EQ(ce::sim::CaptureScreen(device).At(240, 136), black);
    EXPECT_FALSE(ce::sim::CurrentCursor(device).shown);
    EXPECT_EQ(ce::ShowCursor(ce::TRUE), 0);

    // After a touch it follows the stylus.
    input.Tap(ce::POINT{40, 50});
    const ce::sim::Image touched = ce::sim::CaptureScreen(device);
    EXPECT_NE(touched.At(40, 50), black);
    EXPECT_EQ(touched.At(240, 136), black);
    ce::SetCursor(ce::HCURSOR{});
    EXPECT_EQ(ce::sim::CaptureScreen(device).At(40, 50), black);
  });
}

// GetCursorPos: the screen's centre before the first touch, then where the stylus last was,
// whether or not a window was under it.
TEST(Cursor, TheCursorPositionIsTheStylussLastPoint) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  ce::sim::DeviceInput input(device);
  auto p = device.NewProcess(u"Cursors.exe");
  p->Run([&] {
    ce::POINT at{};
    ASSERT_TRUE(ce::GetCursorPos(&at));
    EXPECT_EQ(at.x, 240);
    EXPECT_EQ(at.y, 136);
    input.StylusDown(ce::POINT{40, 50});
    ASSERT_TRUE(ce::GetCursorPos(&at));
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(at.y, 50);
    input.StylusMove(ce::POINT{100, 60});
    input.StylusUp(ce::POINT{300, 200});
    ASSERT_TRUE(ce::GetCursorPos(&at));
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 200);
    EXPECT_FALSE(ce::GetCursorPos(nullptr));
  });
}

}  // namespace
