// SetParent: the window moves in the tree, GetParent and hit testing follow it, loops are refused.
#include <gtest/gtest.h>

#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

TEST(SetParent, TheWindowMovesUnderItsNewParentAndLoopsAreRefused) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([] {
    test::Handler h = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
    const HWND left = test::MakeWindow(&h, u"left", RECT{0, 0, 100, 100});
    const HWND right = test::MakeWindow(&h, u"right", RECT{200, 0, 300, 100});
    const HWND child = test::MakeWindow(&h, nullptr, RECT{10, 10, 30, 30}, WS_CHILD | WS_VISIBLE, left);
    const HWND grandchild = test::MakeWindow(&h, nullptr, RECT{2, 2, 8, 8}, WS_CHILD | WS_VISIBLE, child);
    EXPECT_EQ(WindowFromPoint(POINT{25, 25}), child);

    struct Case {
      HWND window, to;
      HWND answer;   // the old parent, or null when refused
      HWND parent;   // GetParent afterwards
      POINT inside;  // a screen point the window is now hit at
    } cases[] = {
        {child, right, left, right, {225, 25}},         // its place is kept, in the new parent's client area
        {child, grandchild, HWND{}, right, {225, 25}},  // under its own child: a loop
        {child, child, HWND{}, right, {225, 25}},       // under itself
        {child, left, right, left, {25, 25}},           // and back
    };
    for (const Case& c : cases) {
      SetLastError(0);
      EXPECT_EQ(SetParent(c.window, c.to), c.answer);
      if (!c.answer) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      }
      EXPECT_EQ(GetParent(c.window), c.parent);
      EXPECT_TRUE(IsChild(c.parent, grandchild));  // the subtree moves along
      EXPECT_EQ(WindowFromPoint(c.inside), c.window);
    }
    // Where the child was, its old parent is hit (and repainted) again.
    ValidateRect(left, nullptr);
    SetParent(child, right);
    EXPECT_EQ(WindowFromPoint(POINT{25, 25}), left);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(left, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 10);
    EXPECT_EQ(SetParent(HWND{}, right), HWND{});
  });
}

}  // namespace
}  // namespace ce
