// The scrolling list's pages, taps and drags, and flings; the slider's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "media/tunedeck/list/scroll_model.h"

namespace {

using namespace tunedeck;

struct Rendered {
  std::vector<std::pair<int32_t, int32_t>> calls;  // page, bitmap
};

TEST(ScrollModelTest, ThirteenItemsEndWithOneRowOnPageTwo) {
  Rendered r;
  CScrollModel list(35, 35, [&](int32_t page, int32_t bitmap) { r.calls.emplace_back(page, bitmap); });
  list.Rebuild(13);
  EXPECT_EQ(list.LastPage(), 2);
  EXPECT_EQ(list.RowsOnLastPage(), 1);
  EXPECT_EQ(r.calls.size(), 4u);
  EXPECT_EQ((std::vector<int32_t>{list.Slot(0), list.Slot(1), list.Slot(2), list.Slot(3)}),
            (std::vector<int32_t>{0, 3, 1, 2}));
  r.calls.clear();
  for (int i = 0; i < 100; ++i) list.Scroll(-30);  // towards the end
  // The list rests with its last row at the bottom of the view: rows 7..12, no empty row.
  EXPECT_EQ(list.CurrentPage(), 1);
  EXPECT_EQ(list.Offset(), 35);
  EXPECT_EQ(list.HitTest(100, 10).position, 7);
  EXPECT_EQ(list.HitTest(100, 5 * 35 + 10).position, 12);
  EXPECT_TRUE(r.calls.empty());  // pages 0..3 were rendered already: no page crossing renders
  // Back to the start: page 0 is still in the bitmap it was first rendered into.
  for (int i = 0; i < 100; ++i) list.Scroll(30);
  EXPECT_EQ(list.CurrentPage(), 0);
  EXPECT_EQ(list.Offset(), 0);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(list.Slot(0), 0);
}

TEST(ScrollModelTest, LongListRendersOnePageAheadPerCrossing) {
  Rendered r;
  CScrollModel list(40, 48, [&](int32_t page, int32_t bitmap) { r.calls.emplace_back(page, bitmap); });
  list.Rebuild(60);  // pages 0..9
  r.calls.clear();
  list.Scroll(-240);  // exactly one page
  EXPECT_EQ(list.CurrentPage(), 1);
  EXPECT_EQ(list.Offset(), 0);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].first, 3);
  EXPECT_EQ(list.Slot(3), r.calls[0].second);
  list.Scroll(-100);
  const ListHit hit = list.HitTest(10, 200);  // 300 px below the top of page 1: page 2, row 1
  EXPECT_EQ(hit.position, 13);
  EXPECT_TRUE(hit.icon);
  EXPECT_FALSE(list.HitTest(48, 200).icon);
}

// Wherever a drag or fling ends, the view never shows an empty row below the last song, and a
// list shorter than the view does not move.
TEST(ScrollModelTest, TheEndOfTheListRestsAtTheBottomOfTheView) {
  struct Case {
    int32_t count, step;
  } const cases[] = {{1, -7}, {6, -50}, {7, -7}, {12, -240}, {13, -239}, {16, -30}, {18, -1000}, {61, -13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " rows, steps of " << c.step);
    CScrollModel list(40, 48, [](int32_t, int32_t) {});
    list.Rebuild(c.count);
    for (int i = 0; i < 400; ++i) list.Scroll(c.step);
    const int32_t bottom = list.HitTest(100, list.Height() - 1).position;
    EXPECT_EQ(bottom, std::max(c.count, kRowsPerPage) - 1);
    EXPECT_EQ(list.HitTest(100, 0).position, std::max(c.count - kRowsPerPage, 0));
  }
}

TEST(ScrollModelTest, EmptyListCannotScroll) {
  CScrollModel list(35, 35, [](int32_t, int32_t) {});
  list.Rebuild(0);
  EXPECT_EQ(list.LastPage(), 0);
  EXPECT_EQ(list.RowsOnLastPage(), 0);
  list.Scroll(-50);
  list.Scroll(50);
  EXPECT_EQ(list.Offset(), 0);
}

TEST(ScrollModelTest, FivePixelsAreATapSixStartADrag) {
  CScrollModel list(35, 35, [](int32_t, int32_t) {});
  list.Rebuild(30);
  struct Case {
    std::vector<int32_t> ys;
    bool tap;
  };
  for (const Case& c :
       {Case{{100, 102, 105}, true}, Case{{100, 95}, true}, Case{{100, 103, 106}, false}, Case{{100, 94}, false}}) {
    list.PenDown(c.ys[0], true);
    for (size_t i = 1; i < c.ys.size(); ++i) list.PenMove(c.ys[i]);
    EXPECT_EQ(list.PenUp(), c.tap) << c.ys.back() - c.ys[0];
    list.SetVelocity(0);
    while (list.State() == kFlinging) list.WorkerStep();
  }
}

TEST(ScrollModelTest, FlingSlowsByFourFifthsAndAPenDownStopsIt) {
  CScrollModel list(35, 35, [](int32_t, int32_t) {});
  list.Rebuild(600);
  list.Scroll(-1000);
  list.PenDown(300, true);
  list.PenMove(290);
  list.PenMove(270);  // the move before the last one: 20 px towards the end
  list.PenMove(265);
  EXPECT_FALSE(list.PenUp());
  EXPECT_EQ(list.State(), kFlinging);
  std::vector<int32_t> speeds;
  while (list.Velocity() != 0) {
    speeds.push_back(list.Velocity());
    EXPECT_TRUE(list.Timer1());
    list.WorkerStep();
    list.Timer2();
  }
  EXPECT_EQ(speeds, (std::vector<int32_t>{-40, -32, -25, -20, -16, -12, -9, -7, -5, -4, -3, -2, -1}));
  EXPECT_TRUE(list.WorkerStep());  // the fling ends
  EXPECT_EQ(list.State(), kDragIdle);

  // A pen down during a fling stops it where it is.
  list.PenDown(100, true);
  list.PenMove(80);
  list.PenMove(60);
  list.PenMove(55);
  list.PenUp();
  ASSERT_EQ(list.State(), kFlinging);
  list.WorkerStep();
  list.PenDown(200, true);
  const int32_t page = list.CurrentPage();
  const int32_t offset = list.Offset();
  EXPECT_EQ(list.Velocity(), 0);
  EXPECT_FALSE(list.Timer1());  // interrupted: the timers leave the worker asleep
  list.Timer2();
  list.WorkerStep();
  EXPECT_EQ(list.State(), kDragging);
  EXPECT_EQ(list.CurrentPage(), page);
  EXPECT_EQ(list.Offset(), offset);
}

// The fling worker steps while the interface thread drags, taps and reads the ring as drawing
// does: the two never change the ring at once, so it keeps four different bitmaps (and
// ThreadSanitizer sees no race).
TEST(ScrollModelTest, AFlingAndTapsFromTwoThreadsKeepTheRingWhole) {
  std::atomic<int32_t> renders{0};
  CScrollModel list(35, 35, [&](int32_t, int32_t) { ++renders; });
  list.Rebuild(600);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) {
      list.WorkerStep();
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 300; ++round) {
    const bool down = round < 150;  // towards the end, then back
    list.PenDown(150, true);
    for (int32_t y : {140, 120, 100, 90}) list.PenMove(down ? y : 300 - y);
    list.PenUp();
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // the fling runs a little
    for (int tap = 0; tap < 3; ++tap) {
      list.PenDown(50, true);
      list.PenUp();
      EXPECT_GE(list.HitTest(100, 50).position, 0);
    }
    const std::set<int32_t> slots{list.Slot(0), list.Slot(1), list.Slot(2), list.Slot(3)};
    EXPECT_EQ(slots.size(), 4u);
  }
  stop = true;
  worker.join();
  EXPECT_GT(renders.load(), 4);
}

TEST(SliderGeometryTest, RangeAndPenPositions) {
  const SliderGeometry slider{13, 166, 20};
  EXPECT_EQ(slider.Range(), 146);
  EXPECT_EQ(slider.PositionAt(13 - 10), 0);  // far left, within the 10-px margin
  EXPECT_EQ(slider.PositionAt(13 + 10 + 10 + 50), 50);
  EXPECT_EQ(slider.PositionAt(500), 146);
}

}  // namespace
