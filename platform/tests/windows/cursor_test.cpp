// Animated cursors: every frame must be a bitmap resource of the module; the device's cursor
// follows SetCursor, and an unknown handle hides it.
#include <gtest/gtest.h>

#include "ce/loader.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/cursor.h"
#include "ce/sim/device.h"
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

}  // namespace
