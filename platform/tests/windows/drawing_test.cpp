// Window DCs on the screen: windows of two guest processes paint in their places, and hiding
// the upper one repaints the lower one where it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"
#include "platform/tests/golden.h"

namespace ce {
namespace {

// A window that fills its client area with one colour and writes its title in it.
test::Handler Painter(COLORREF fill, std::atomic<int>* paints) {
  return [fill, paints](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_CLOSE) {
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      return 0;
    }
    if (msg != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    WCHAR title[32]{};
    GetWindowText(hwnd, title, 32);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawText(dc, title, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(hwnd, &ps);
    ++*paints;
    return 0;
  };
}

DWORD WindowProcessMain(const WCHAR* title, COLORREF fill, RECT place, std::atomic<int>* paints) {
  test::Handler h = Painter(fill, paints);
  test::MakeWindow(&h, title, place);
  return static_cast<DWORD>(test::RunLoop());
}

TEST(WindowDrawing, HidingTheUpperWindowOfAnotherProcessRepaintsTheLowerOne) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::SetDrawingOptions(device, sim::DrawingOptions{false, true});  // the built-in test font
  std::atomic<int> lower_paints{0};
  std::atomic<int> upper_paints{0};
  auto lower = device.StartProcess(u"lower", [&] {
    return WindowProcessMain(u"lower", RGB(0, 0, 160), RECT{20, 20, 260, 180}, &lower_paints);
  });
  sim::DeviceInput input(device);
  ASSERT_TRUE(input.WaitIdle(5000));
  auto upper = device.StartProcess(u"upper", [&] {
    return WindowProcessMain(u"upper", RGB(160, 0, 0), RECT{140, 100, 400, 240}, &upper_paints);
  });
  ASSERT_TRUE(input.WaitIdle(5000));
  EXPECT_EQ(lower_paints, 1);
  EXPECT_EQ(upper_paints, 1);
  const sim::Image both = sim::CaptureScreen(device);
  // The upper window's colour where the two overlap.
  EXPECT_EQ(both.argb[static_cast<size_t>(150 * both.width + 200)] & 0xFFFFFFu, 0xA00000u);

  HWND upper_window{};
  for (const sim::WindowInfo& w : sim::ListWindows(device)) {
    if (w.title == u"upper") upper_window = w.hwnd;
  }
  ASSERT_TRUE(upper_window);
  device.NewProcess(u"tool")->Run([&] { ShowWindow(upper_window, SW_HIDE); });
  ASSERT_TRUE(input.WaitIdle(5000));
  EXPECT_EQ(lower_paints, 2);
  const sim::Image shot = sim::CaptureScreen(device);
  EXPECT_EQ(shot.argb[static_cast<size_t>(150 * shot.width + 200)] & 0xFFFFFFu, 0x0000A0u);

  test::ExpectGolden(shot, "platform/tests/windows/data", "lower_uncovered");

  PostToTopLevelWindows(device, WM_CLOSE, 0, 0);
  EXPECT_EQ(lower->WaitForExit(), 0u);
  EXPECT_EQ(upper->WaitForExit(), 0u);
}

}  // namespace
}  // namespace ce
