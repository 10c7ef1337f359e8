// Window regions: a window paints and takes taps only inside its region; the window below
// shows and answers through the rest, a child's region cuts it out of its parent too.
#include <gtest/gtest.h>

#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

test::Handler Filler(COLORREF fill) {
  return [fill](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    const HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  };
}

TEST(WindowRegion, ClipsPaintingAndTapsAndShowsTheWindowBelow) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto p = device.NewProcess(u"regions");
  p->Run([&] {
    test::Handler blue = Filler(RGB(0, 0, 200)), red = Filler(RGB(200, 0, 0)), green = Filler(RGB(0, 200, 0));
    const HWND below = test::MakeWindow(&blue, u"below", RECT{0, 0, 200, 200});
    const HWND above = test::MakeWindow(&red, u"above", RECT{20, 20, 180, 180});
    // A ring: the window without its middle square, plus a child cut to a bar.
    const HRGN ring = CreateRectRgn(0, 0, 160, 160);
    const HRGN hole = CreateRectRgn(40, 40, 120, 120);
    CombineRgn(ring, ring, hole, RGN_DIFF);
    DeleteObject(hole);
    ASSERT_NE(SetWindowRgn(above, ring, TRUE), 0);
    const HWND child = test::MakeWindow(&green, u"child", RECT{0, 60, 160, 100}, WS_CHILD | WS_VISIBLE, above);
    ASSERT_NE(SetWindowRgn(child, CreateRectRgn(0, 10, 30, 30), TRUE), 0);
    test::Pump();

    const HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(above, copy), COMPLEXREGION);
    EXPECT_EQ(PtInRegion(copy, 50, 50), FALSE);
    EXPECT_EQ(GetWindowRgn(below, copy), ERROR) << "no region";
    EXPECT_EQ(SetWindowRgn(above, HRGN{0xDEAD}, TRUE), 0) << "no such region";
    DeleteObject(copy);

    struct Case {
      POINT at;
      HWND hit;
      COLORREF shown;
    };
    const Case cases[] = {
        {{30, 30}, above, 0xC80000},    // the ring
        {{100, 100}, below, 0x0000C8},  // the hole: the window below
        {{10, 10}, below, 0x0000C8},    // outside both
        {{25, 95}, child, 0x00C800},    // the child's bar, on the ring
        {{25, 85}, above, 0xC80000},    // the child's rectangle outside its region: the parent
        {{70, 95}, below, 0x0000C8},    // the child's rectangle in the parent's hole
    };
    const sim::Image shot = sim::CaptureScreen(device);
    for (const Case& c : cases) {
      EXPECT_EQ(WindowFromPoint(c.at), c.hit) << c.at.x << "," << c.at.y;
      EXPECT_EQ(shot.At(c.at.x, c.at.y) & 0xFFFFFFu, c.shown) << c.at.x << "," << c.at.y;
    }

    // A null region gives the whole window back, and it paints the hole.
    ASSERT_NE(SetWindowRgn(above, HRGN{}, TRUE), 0);
    test::Pump();
    EXPECT_EQ(WindowFromPoint(POINT{100, 100}), above);
    EXPECT_EQ(sim::CaptureScreen(device).At(100, 100) & 0xFFFFFFu, 0xC80000u);
    DestroyWindow(above);
    DestroyWindow(below);
  });
}

}  // namespace
}  // namespace ce
