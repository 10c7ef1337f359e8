// System notices (storage card, USB cable) reach the top-level windows of every program.
#include <gtest/gtest.h>

#include "ce/sim/notifications.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

// A host thread raises two notices while an app with a hidden top-level window and a visible child
// runs its loop. The handler records just these two messages, so a total of two means the child
// got neither.
TEST(SystemNotices, ReachHiddenTopLevelWindowsButNoChildren) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  test::Recorder got;
  auto app = device.StartProcess(u"app", [&] {
    test::Handler h = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      if (msg == sim::kMsgStorageCard || msg == sim::kMsgUsbCable) got.Add(hwnd, msg, wp, lp);
      if (msg == WM_CLOSE) PostQuitMessage(0);
      return std::nullopt;
    };
    const HWND main = test::MakeWindow(&h, u"main", RECT{0, 0, 100, 100}, WS_POPUP);  // hidden
    test::MakeWindow(&h, u"child", RECT{0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, main);
    return static_cast<DWORD>(test::RunLoop());
  });
  sim::DeviceInput input(device);
  // Gives the app time to create its windows and settle in its loop; a notice raised earlier would
  // find no window to go to.
  ASSERT_TRUE(input.WaitIdle(5000));
  sim::InsertStorageCard(device);
  sim::SetUsbCable(device, true);
  ASSERT_TRUE(input.WaitIdle(5000));
  const auto all = got.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].msg, sim::kMsgStorageCard);
  EXPECT_EQ(all[0].wParam, 0u);
  EXPECT_EQ(all[1].msg, sim::kMsgUsbCable);
  EXPECT_EQ(all[1].wParam, 1u);
  EXPECT_EQ(sim::RecordedBroadcasts(device).size(), 3u);  // still kept for tools, WM_DEVICECHANGE too
  // The handler answers WM_CLOSE by posting the quit message, which ends the app's loop with code
  // 0.
  sim::PostToTopLevelWindows(device, WM_CLOSE, 0, 0);
  EXPECT_EQ(app->WaitForExit(), 0u);
}

}  // namespace
}  // namespace ce
