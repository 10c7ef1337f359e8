// The explorer grid's focus keys, paging and slider.
#include <gtest/gtest.h>

#include "media/kinolet/screens/explorer_pager.h"

namespace kinolet {
namespace {

// Table-driven checks of CExplorerPager's arithmetic, with no windows involved. A GridPlace pairs
// the offset of a page's first entry with a window index inside the grid, so the focused entry is
// offset + window, or offset + window - 1 when the up entry occupies window 0. The key cases
// change a place and compare it, while the second test covers the slider, the page buttons and the
// clamping of the focus.
enum class Key { Prev, Next, PrevLine, NextLine };

// The table fills this by position, so the field order matters. Where moves is false, to repeats
// from: a refused key must leave the place untouched.
struct KeyCase {
  const char* what;
  bool upEntry;
  Key key;
  GridPlace from;
  bool moves;
  GridPlace to;
};

// 2 columns x 2 rows, 10 entries.
const KeyCase kKeyCases[] = {
    {"prev on the very first entry", false, Key::Prev, {0, 0}, false, {0, 0}},
    {"prev inside a page", false, Key::Prev, {4, 2}, true, {4, 1}},
    {"prev from a page's first window", false, Key::Prev, {4, 0}, true, {0, 3}},
    {"next from a page's last window", false, Key::Next, {0, 3}, true, {4, 0}},
    {"next on the last entry", false, Key::Next, {8, 1}, false, {8, 1}},
    {"prev line from the second row", false, Key::PrevLine, {4, 3}, true, {4, 1}},
    {"prev line in the list's first row", false, Key::PrevLine, {0, 1}, false, {0, 1}},
    {"prev line from a first row: previous page one row lower", false, Key::PrevLine, {4, 1}, true, {0, 3}},
    {"next line from the first row", false, Key::NextLine, {0, 0}, true, {0, 2}},
    {"next line from a later row: next page one row higher", false, Key::NextLine, {0, 2}, true, {4, 0}},
    {"next line with no row following", false, Key::NextLine, {8, 0}, false, {8, 0}},
    {"next line to a last short row", false, Key::NextLine, {4, 3}, true, {8, 1}},
    // With the up entry window 0 is taken: three entries a page.
    {"up entry: prev from the first entry window", true, Key::Prev, {3, 1}, true, {0, 3}},
    {"up entry: next from the last window", true, Key::Next, {0, 3}, true, {3, 1}},
    {"up entry: prev line stops at the up entry", true, Key::PrevLine, {0, 2}, false, {0, 2}},
};

TEST(ExplorerPagerTest, FocusKeysAcrossPages) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.what);
    const CExplorerPager pager(2, 2, c.upEntry);
    // The pager changes the place it is given, so each case works on a copy and the table stays
    // constant. The list has 10 entries throughout, which makes the page at offset 8 a short one
    // with windows 0 and 1 only.
    GridPlace place = c.from;
    bool moved = false;
    switch (c.key) {
      case Key::Prev:
        moved = pager.Prev(place, 10);
        break;
      case Key::Next:
        moved = pager.Next(place, 10);
        break;
      case Key::PrevLine:
        moved = pager.PrevLine(place, 10);
        break;
      case Key::NextLine:
        moved = pager.NextLine(place, 10);
        break;
    }
    EXPECT_EQ(moved, c.moves);
    EXPECT_EQ(place.offset, c.to.offset);
    EXPECT_EQ(place.window, c.to.window);
  }
}

TEST(ExplorerPagerTest, SliderPagesAndPageButtons) {
  struct Case {
    bool upEntry;
    int32_t entries;
    int32_t sliderMax;
  };
  // A division without remainder leaves out the empty page.
  const Case cases[] = {{false, 0, 0}, {false, 3, 0}, {false, 4, 0}, {false, 5, 1},
                        {false, 8, 1}, {false, 9, 2}, {true, 6, 1},  {true, 7, 2}};
  // The maximum is the index of the last page, (entries - 1) / entries per page, and 0 for an
  // empty list. With four a page, 8 entries give 1 and 9 give 2; the up entry leaves three a page,
  // so 7 entries already give 2.
  for (const Case& c : cases) {
    const CExplorerPager pager(2, 2, c.upEntry);
    EXPECT_EQ(pager.SliderMax(c.entries), c.sliderMax) << c.entries << " entries, up " << c.upEntry;
  }
  const CExplorerPager pager(2, 2, false);
  // The slider counts pages and the offset counts entries: position 2 times 4 entries is offset 8,
  // and the next check converts it back.
  EXPECT_EQ(pager.OffsetOfSlider(2), 8);
  EXPECT_EQ(pager.SliderPosition(8), 2);
  // A full page back from 2 would be -2, so the result is held at 0.
  EXPECT_EQ(pager.PreviousPage(2), 0);
  EXPECT_EQ(pager.NextPage(4, 10), 8);
  EXPECT_EQ(pager.NextPage(8, 10), 8) << "beyond the entries: back to the last page";
  EXPECT_EQ(pager.NextPage(4, 8), 4) << "never a page past the end";
  // A fill's focus is kept inside the grid, after the up entry.
  EXPECT_EQ(CExplorerPager(2, 2, true).FocusWindow(0), 1);
  // Without an up entry the valid windows are 0 to 3, so -3 is raised to 0 and 9 is lowered to 3.
  EXPECT_EQ(CExplorerPager(2, 2, false).FocusWindow(-3), 0);
  EXPECT_EQ(CExplorerPager(2, 2, false).FocusWindow(9), 3);
}

}  // namespace
}  // namespace kinolet
