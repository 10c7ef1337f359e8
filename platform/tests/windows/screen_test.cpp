// Broadcasts, z-order, visible regions and painting on one screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ce/kernel.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "platform/src/windows/region.h"
#include "platform/src/windows/surface.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

// Its wParam numbers the way it was sent, 1 to 4, so a single recorder can keep the four ways
// apart.
constexpr UINT kNotice = WM_APP + 40;

// Builds the union of the rectangles; pixels shared by several of them count once.
sim::Region RegionOf(std::initializer_list<RECT> rects) {
  sim::Region r;
  for (const RECT& rc : rects) r.Add(rc);
  return r;
}

// Sends one notice in four ways: sent, posted, sent without waiting, and posted by platform code
// on a host thread. Each must reach the same four top-level windows once and skip the child.
TEST(Broadcast, ReachesHiddenAndDisabledTopLevelWindowsButNoChildren) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  test::Recorder got;
  test::Handler h = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (msg == kNotice) got.Add(hwnd, msg, wp, lp);
    return std::nullopt;
  };
  std::map<HWND, const char*> names;
  auto app = device.StartProcess(u"app", [&] {
    const HWND shown = test::MakeWindow(&h, u"shown", RECT{0, 0, 100, 100});
    const HWND hidden = test::MakeWindow(&h, u"hidden", RECT{0, 0, 100, 100}, WS_POPUP);
    const HWND disabled = test::MakeWindow(&h, u"disabled", RECT{0, 0, 100, 100}, WS_POPUP | WS_VISIBLE | WS_DISABLED);
    // Made with the same last argument as the child below, but without WS_CHILD that window is an
    // owner and not a parent. The popup therefore stays top-level and gets the broadcasts.
    const HWND owned = test::MakeWindow(&h, u"owned", RECT{0, 0, 10, 10}, WS_POPUP, shown);
    const HWND child = test::MakeWindow(&h, u"child", RECT{0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, shown);
    // Filled before the event is set, because broadcasts may start right after it and the recorded
    // handles are later looked up here.
    names = {{shown, "shown"}, {hidden, "hidden"}, {disabled, "disabled"}, {owned, "owned"}, {child, "child"}};
    SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"app_ready"));
    return static_cast<DWORD>(test::RunLoop());
  });
  auto other = device.StartProcess(u"other", [&] {
    WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"app_ready"), INFINITE);
    SendMessage(HWND_BROADCAST, kNotice, 1, 0);
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, kNotice, 2, 0));
    SendNotifyMessage(HWND_BROADCAST, kNotice, 3, 0);
    return DWORD{0};
  });
  other->WaitForExit();
  sim::DeviceInput input(device);
  // The posted notice and the one sent without waiting may still be pending when their sender has
  // exited.
  input.WaitIdle();
  // Platform code (a power broadcast) from a host thread.
  EXPECT_EQ(sim::PostToTopLevelWindows(device, kNotice, 4, 0), 4u);
  input.WaitIdle();

  std::map<WPARAM, std::vector<std::string>> reached;
  for (const auto& r : got.All()) reached[r.wParam].push_back(names[r.hwnd]);
  // Sorted because the test asks who was reached, not in which order. A window reached twice would
  // stand in the list twice and fail the comparison.
  for (auto& [mode, list] : reached) std::sort(list.begin(), list.end());
  const std::vector<std::string> expected{"disabled", "hidden", "owned", "shown"};
  for (WPARAM mode : {1, 2, 3, 4}) EXPECT_EQ(reached[mode], expected) << "mode " << mode;
  // No handler here posts a quit message, so the loop is ended from outside.
  PostToTopLevelWindows(device, WM_QUIT, 0, 0);
  app->WaitForExit();
}

// Top to bottom, the titles of the top-level windows.
std::vector<std::u16string> Stack(sim::Device& device) {
  std::vector<std::u16string> out;
  for (const auto& w : sim::ListWindows(device)) {
    // Depth 0 leaves out child windows but keeps owned popups, which have a place of their own in
    // the stack.
    if (w.depth == 0) out.push_back(w.title);
  }
  return out;
}

// Checks the order of windows in the top-most band and the ordinary band below it. The cases build
// on one another: each starts from the stack the one before it left, so they cannot be reordered.
TEST(ZOrder, TopMostBandSetWindowPosAndOwnedWindowsAboveOwners) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([&] {
    // Windows belong to the thread that made them: one thread for the whole test.
    HWND a = test::MakeWindow(nullptr, u"A", RECT{0, 0, 50, 50});
    HWND b = test::MakeWindow(nullptr, u"B", RECT{0, 0, 50, 50}, WS_POPUP | WS_VISIBLE, nullptr, WS_EX_TOPMOST);
    HWND c = test::MakeWindow(nullptr, u"C", RECT{0, 0, 50, 50});
    EXPECT_EQ(GetForegroundWindow(), c);
    // B was made before C but is top-most, so it stays above; among the ordinary windows the newer
    // one comes first.
    EXPECT_EQ(Stack(device), (std::vector<std::u16string>{u"B", u"C", u"A"}));
    struct Case {
      const char* what;
      HWND* hwnd;
      HWND after;
      std::vector<std::u16string> stack;
    };
    // Start is B, C, A with B alone in the top-most band. Raising A gives B, A, C because HWND_TOP
    // does not lift it over that band. The fourth case lists the same order as the third, since B
    // leaves its band for the top of the ordinary one; the fifth then puts it below C.
    const Case cases[] = {
        {"A to the top of its band", &a, HWND_TOP, {u"B", u"A", u"C"}},
        {"C joins the top-most band", &c, HWND_TOPMOST, {u"C", u"B", u"A"}},
        {"C to the bottom leaves the band", &c, HWND_BOTTOM, {u"B", u"A", u"C"}},
        {"B leaves the band", &b, HWND_NOTOPMOST, {u"B", u"A", u"C"}},
        {"B after C", &b, c, {u"A", u"C", u"B"}},
    };
    for (const Case& k : cases) {
      // The flags make the call ignore the four zeros, so only the order changes.
      EXPECT_TRUE(SetWindowPos(*k.hwnd, k.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
      EXPECT_EQ(Stack(device), k.stack) << k.what;
    }
    const HWND owned = test::MakeWindow(nullptr, u"owned by C", RECT{0, 0, 20, 20}, WS_POPUP | WS_VISIBLE, c);
    EXPECT_EQ(GetParent(owned), c);
    EXPECT_TRUE(SetForegroundWindow(c));
    EXPECT_EQ(GetForegroundWindow(), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), owned);
    // Raising C from A, C, B brings its owned window along, directly above it.
    EXPECT_EQ(Stack(device), (std::vector<std::u16string>{u"owned by C", u"C", u"A", u"B"}));
  });
}

TEST(Geometry, ChildrenAreClippedByTheirParentAndClipIt) {
  test::TempDir dir;
  test::TempDir small_dir;
  // The screen size is an option of the device; a second device with the default options reports
  // 480 by 272.
  auto options = test::Options(small_dir);
  options.screen_width = 320;
  options.screen_height = 240;
  sim::Device small(options);
  small.NewProcess(u"app")->Run([] {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
  });
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([&] {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 272);
    const HWND parent =
        test::MakeWindow(nullptr, u"parent", RECT{100, 50, 300, 150}, WS_POPUP | WS_VISIBLE | WS_BORDER);
    const HWND child = test::MakeWindow(nullptr, nullptr, RECT{150, 20, 250, 60}, WS_CHILD | WS_VISIBLE, parent);
    RECT r{};
    GetClientRect(parent, &r);
    // The window is 200 by 100 and the border takes one pixel on each side, leaving 198 by 98.
    EXPECT_EQ(r, (RECT{0, 0, 198, 98}));
    GetWindowRect(child, &r);
    // The child's position counts from the parent's client origin (101, 51): 101 + 150 = 251 and
    // 51 + 20 = 71. The rectangle is reported in full to 351, although the parent cuts off what is
    // visible at 299.
    EXPECT_EQ(r, (RECT{251, 71, 351, 111}));
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 251);
    EXPECT_EQ(p.y, 71);
    ScreenToClient(parent, &p);
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(WindowFromPoint(POINT{260, 80}), child);
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), parent);
    EXPECT_EQ(WindowFromPoint(POINT{400, 80}), GetDesktopWindow());
    // Takes client coordinates of the parent, unlike WindowFromPoint, which takes screen
    // coordinates.
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT{160, 30}), child);

    sim::DeviceState& d = sim::CurrentDevice()->State();
    sim::WindowSurface cs{}, ps{}, ds{};
    ASSERT_TRUE(sim::GetWindowSurface(d, child, &cs));
    ASSERT_TRUE(sim::GetWindowSurface(d, parent, &ps));
    ASSERT_TRUE(sim::GetWindowSurface(d, GetDesktopWindow(), &ds));
    // The child ends at the parent's client edge (299) and leaves a hole in the parent.
    EXPECT_TRUE(cs.visible_region.SamePixels(RegionOf({RECT{251, 71, 299, 111}})));
    // Starts from the whole window rectangle, border included. The child is cut at 299, so the
    // border column from 299 to 300 remains the parent's.
    sim::Region parent_expected(RECT{100, 50, 300, 150});
    parent_expected.Subtract(RECT{251, 71, 299, 111});
    EXPECT_TRUE(ps.visible_region.SamePixels(parent_expected));
    EXPECT_EQ(ps.client_origin.x, 101);
    sim::Region desktop_expected(RECT{0, 0, 480, 272});
    // The parent's rectangle is all that is missing from the desktop, since the child shows
    // nothing outside it.
    desktop_expected.Subtract(RECT{100, 50, 300, 150});
    EXPECT_TRUE(ds.visible_region.SamePixels(desktop_expected));
  });
}

// Records the update region at each WM_PAINT and compares it with the pixels that a hide, a show
// and a move should have exposed. The lists are cleared between steps so that each one is judged
// alone.
TEST(Painting, HidingTheTopOfThreeStackedWindowsPaintsExactlyWhatItUncovered) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([&] {
    sim::DeviceState& d = sim::CurrentDevice()->State();
    std::map<HWND, std::vector<sim::Region>> painted;  // update region (screen) at each WM_PAINT
    std::map<HWND, std::vector<RECT>> rc_paint;
    int erased = 0;
    test::Handler h = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_ERASEBKGND) ++erased;
      if (msg != WM_PAINT) return std::nullopt;
      sim::WindowSurface s{};
      sim::GetWindowSurface(d, hwnd, &s);
      // Read before BeginPaint, which validates the update region and would leave nothing to
      // record.
      painted[hwnd].push_back(s.update_region);
      PAINTSTRUCT ps{};
      EXPECT_TRUE(BeginPaint(hwnd, &ps));  // a DC on the screen, clipped to the update
      rc_paint[hwnd].push_back(ps.rcPaint);
      // The BeginPaint and EndPaint pair is needed even though nothing is drawn: while an update
      // region remains, WM_PAINT keeps coming back.
      EndPaint(hwnd, &ps);
      return 0;
    };
    // C lies over parts of A and B, B covers A from 150 to 200, and the fourth window touches none
    // of them.
    const HWND a = test::MakeWindow(&h, u"A", RECT{0, 0, 200, 200});
    const HWND b = test::MakeWindow(&h, u"B", RECT{150, 0, 350, 200});
    const HWND c = test::MakeWindow(&h, u"C", RECT{100, 50, 250, 150});
    const HWND apart = test::MakeWindow(&h, u"apart", RECT{400, 0, 480, 100});
    test::Pump();
    for (HWND w : {a, b, c, apart}) EXPECT_EQ(painted[w].size(), 1u);  // shown once each
    painted.clear();
    rc_paint.clear();
    erased = 0;

    ShowWindow(c, SW_HIDE);
    test::Pump();
    ASSERT_EQ(painted.size(), 2u);
    ASSERT_EQ(painted[b].size(), 1u);
    ASSERT_EQ(painted[a].size(), 1u);
    // C covered 100 to 250 across. B lies above A, so it gets 150 to 250 and A just 100 to 150,
    // although A itself reaches to 200.
    EXPECT_TRUE(painted[b][0].SamePixels(RegionOf({RECT{150, 50, 250, 150}})));
    EXPECT_TRUE(painted[a][0].SamePixels(RegionOf({RECT{100, 50, 150, 150}})));
    // B starts at x = 150, so screen 150 to 250 becomes 0 to 100. A starts at the screen's origin,
    // and its numbers stay the same.
    EXPECT_EQ(rc_paint[b][0], (RECT{0, 50, 100, 150}));  // client coordinates
    EXPECT_EQ(rc_paint[a][0], (RECT{100, 50, 150, 150}));
    EXPECT_EQ(erased, 2);

    // Showing it again paints only the window shown; moving a window repaints all of it
    // where it lands and what it leaves in the window below.
    painted.clear();
    ShowWindow(c, SW_SHOW);
    test::Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(painted[c][0].SamePixels(RegionOf({RECT{100, 50, 250, 150}})));
    painted.clear();
    MoveWindow(apart, 380, 0, 80, 100, TRUE);
    test::Pump();
    // Moved from 400 to 380 with its width of 80 kept, it now spans 380 to 460 and still clears B,
    // which ends at 350.
    EXPECT_TRUE(painted[apart][0].SamePixels(RegionOf({RECT{380, 0, 460, 100}})));
    EXPECT_EQ(painted.size(), 1u);  // the strip it left is the desktop's

    // Invalidate, validate, and UpdateWindow painting at once.
    painted.clear();
    const RECT part{10, 10, 20, 20};
    InvalidateRect(a, &part, FALSE);
    RECT upd{};
    EXPECT_TRUE(GetUpdateRect(a, &upd, FALSE));
    EXPECT_EQ(upd, part);
    // A null rectangle validates the whole client area, so this first invalidation never leads to
    // a paint.
    ValidateRect(a, nullptr);
    EXPECT_FALSE(GetUpdateRect(a, &upd, FALSE));
    InvalidateRect(a, &part, FALSE);
    UpdateWindow(a);
    // One paint without a call to Pump: UpdateWindow delivered WM_PAINT itself.
    EXPECT_EQ(painted[a].size(), 1u);
    EXPECT_FALSE(GetUpdateRect(a, &upd, FALSE));
  });
}

TEST(Painting, VisibleRegionListenersHearOfEveryChange) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  std::map<HWND, sim::Region> last;
  // Keeps just the latest region per window, so the checks compare the state after all changes of
  // a step. Registered before any window exists, so that creation is heard too.
  const int id = sim::AddVisibleRegionListener(device.State(), [&](HWND h, const sim::Region& r) { last[h] = r; });
  device.NewProcess(u"app")->Run([&] {
    const HWND low = test::MakeWindow(nullptr, u"low", RECT{0, 0, 100, 100});
    const HWND high = test::MakeWindow(nullptr, u"high", RECT{50, 50, 150, 150});
    EXPECT_TRUE(last[high].SamePixels(RegionOf({RECT{50, 50, 150, 150}})));
    sim::Region low_expected(RECT{0, 0, 100, 100});
    low_expected.Subtract(RECT{50, 50, 150, 150});
    EXPECT_TRUE(last[low].SamePixels(low_expected));
    DestroyWindow(high);
    // The listener must be told of the destruction as well; without that call the old square would
    // still stand here.
    EXPECT_TRUE(last[high].Empty());
    EXPECT_TRUE(last[low].SamePixels(RegionOf({RECT{0, 0, 100, 100}})));
  });
  // The listener writes to last, which is destroyed before device because it was declared later.
  // Removing it first keeps the device from calling into a map that is gone.
  sim::RemoveVisibleRegionListener(device.State(), id);
}

// Each case compares an area worked out by hand, then checks that the region's rectangles are
// disjoint and so list no pixel twice.
TEST(Region, SubtractAddAndIntersectKeepPixelsExact) {
  struct Case {
    const char* what;
    sim::Region got;
    int64_t area;
  };
  sim::Region hole(RECT{0, 0, 10, 10});
  hole.Subtract(RECT{3, 3, 6, 6});
  sim::Region overlap(RECT{0, 0, 10, 10});
  overlap.Add(RECT{5, 5, 15, 15});
  sim::Region meet = overlap;
  // Of the union, the part from (8, 8) on is the 7 by 7 corner of the second square, 49 pixels.
  // What the first square has there lies inside it and adds nothing.
  meet.Intersect(RECT{8, 8, 20, 20});
  sim::Region outside(RECT{0, 0, 10, 10});
  outside.Subtract(RECT{20, 20, 30, 30});
  sim::Region all_gone(RECT{0, 0, 10, 10});
  all_gone.Subtract(RECT{-5, -5, 50, 50});
  sim::Region empty_rect(RECT{5, 5, 5, 10});
  // The hole leaves 100 - 9 = 91, and the overlap has 100 + 100 - 25 = 175, its shared 5 by 5
  // square counted once. The empty rectangle is 5 high but 0 wide.
  const Case cases[] = {
      {"hole", hole, 91},        {"overlap", overlap, 175}, {"meet", meet, 49},
      {"outside", outside, 100}, {"all gone", all_gone, 0}, {"empty rectangle", empty_rect, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.got.Area(), k.area) << k.what;
    // No two rectangles overlap.
    const auto& rs = k.got.Rects();
    for (size_t i = 0; i < rs.size(); ++i) {
      for (size_t j = i + 1; j < rs.size(); ++j) {
        RECT m{};
        // False means no common pixel; rectangles that merely touch at an edge pass.
        EXPECT_FALSE(IntersectRect(&m, &rs[i], &rs[j])) << k.what;
      }
    }
  }
  EXPECT_FALSE(hole.Contains(POINT{4, 4}));
  EXPECT_TRUE(hole.Contains(POINT{2, 4}));
  // The bounds enclose both squares, including corners such as (12, 2) that are not part of the
  // region.
  EXPECT_EQ(overlap.Bounds(), (RECT{0, 0, 15, 15}));
}

}  // namespace
}  // namespace ce
