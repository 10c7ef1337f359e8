/*
 * Turns a page offset and a window number into an entry, and moves that pair by an entry, a row or
 * a page. With an up entry, window 0 stands for no entry, so the first entry sits in window 1 and
 * a page holds one entry fewer. The class keeps just the grid's shape; callers pass in the place
 * and the entry count, and a focus key writes the place back when it returns true.
 */
#include "media/kinolet/screens/explorer_pager.h"

#include <algorithm>

namespace kinolet {

CExplorerPager::CExplorerPager(int32_t columns, int32_t rows, bool upEntry)
    : columns_(std::max<int32_t>(columns, 1)), rows_(std::max<int32_t>(rows, 1)), upEntry_(upEntry) {}

// A 1 x 1 grid with an up entry would give 0 here; the floor of 1 keeps the divisions below
// defined.
int32_t CExplorerPager::PerPage() const { return std::max<int32_t>(WindowCount() - FirstEntryWindow(), 1); }

int32_t CExplorerPager::EntryAt(int32_t offset, int32_t window) const {
  if (window < FirstEntryWindow() || window >= WindowCount()) return -1;
  return offset + window - FirstEntryWindow();
}

int32_t CExplorerPager::FocusWindow(int32_t focus) const {
  // Focus counts from the first entry window. With 12 windows and an up entry, focus 11 becomes 12
  // and the second bound brings it back to 11.
  const int32_t w = std::min(WindowCount() - 1, std::max<int32_t>(focus, 0)) + FirstEntryWindow();
  return std::min(w, WindowCount() - 1);
}

int32_t CExplorerPager::SliderMax(int32_t entries) const {
  if (entries <= 0) return 0;
  // With 12 per page, 24 entries give 1 (positions 0 and 1) and 25 give 2.
  const int32_t pages = entries / PerPage();
  return entries % PerPage() == 0 ? pages - 1 : pages;
}

int32_t CExplorerPager::SliderPosition(int32_t offset) const { return offset / PerPage(); }

int32_t CExplorerPager::OffsetOfSlider(int32_t position) const { return std::max<int32_t>(position, 0) * PerPage(); }

int32_t CExplorerPager::LastPageStart(int32_t entries) const {
  return entries <= 0 ? 0 : PerPage() * ((entries - 1) / PerPage());
}

int32_t CExplorerPager::PreviousPage(int32_t offset) const { return std::max<int32_t>(offset - PerPage(), 0); }

int32_t CExplorerPager::NextPage(int32_t offset, int32_t entries) const {
  const int32_t next = offset + PerPage();
  return next >= entries ? LastPageStart(entries) : next;
}

bool CExplorerPager::Prev(GridPlace& place, int32_t entries) const {
  const int32_t entry = EntryAt(place.offset, place.window);
  if (entry <= 0 || entry > entries) return false;
  if (place.window > FirstEntryWindow()) {
    --place.window;
  } else {
    place.offset = PreviousPage(place.offset);
    // Lands on the entry just before: from offset 12, window 0, it goes to offset 0, window 11.
    place.window = std::min(WindowCount() - 1, entry - 1 - place.offset + FirstEntryWindow());
  }
  return true;
}

bool CExplorerPager::Next(GridPlace& place, int32_t entries) const {
  const int32_t entry = EntryAt(place.offset, place.window);
  if (entry < 0 || entry + 1 >= entries) return false;
  if (place.window < WindowCount() - 1) {
    ++place.window;
  } else {
    place.offset += PerPage();
    place.window = FirstEntryWindow();
  }
  return true;
}

bool CExplorerPager::PrevLine(GridPlace& place, int32_t entries) const {
  const int32_t entry = EntryAt(place.offset, place.window);
  if (entry < 0 || entry >= entries) return false;
  if (place.window - columns_ >= FirstEntryWindow()) {
    place.window -= columns_;
    return true;
  }
  // The first half also stops the window right below the up entry.
  if (place.window >= columns_ || place.offset == 0) return false;  // first row of the list
  // From the first row: the previous page, same column one row lower.
  const GridPlace moved{PreviousPage(place.offset), std::min(place.window + columns_, WindowCount() - 1)};
  const int32_t target = EntryAt(moved.offset, moved.window);
  if (target < 0 || target >= entries) return false;
  place = moved;
  return true;
}

bool CExplorerPager::NextLine(GridPlace& place, int32_t entries) const {
  const int32_t entry = EntryAt(place.offset, place.window);
  if (entry < 0 || entry >= entries) return false;
  GridPlace moved = place;
  if (place.window < columns_) {
    moved.window += columns_;  // first row to the second
  } else {
    moved.offset += PerPage();  // a later row: the next page, one row higher
    moved.window -= columns_;
  }
  if (moved.window >= WindowCount()) return false;
  const int32_t target = EntryAt(moved.offset, moved.window);
  if (target < 0 || target >= entries) return false;  // no row follows
  place = moved;
  return true;
}

}  // namespace kinolet
