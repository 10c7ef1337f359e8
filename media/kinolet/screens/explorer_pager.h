// CExplorerPager: the explorer grid's paging, slider and focus keys over a list of entries.
// Windows are numbered 0..window count - 1; with the up entry window 0 holds it and the
// entries start at window 1.
#pragma once

#include <cstdint>

namespace kinolet {

struct GridPlace {
  int32_t offset = 0;  // first shown entry
  int32_t window = 0;  // highlighted window
  bool operator==(const GridPlace&) const = default;
};

class CExplorerPager {
 public:
  CExplorerPager(int32_t columns, int32_t rows, bool upEntry);

  int32_t WindowCount() const { return columns_ * rows_; }
  int32_t Columns() const { return columns_; }
  // Entries per page: the window count, minus the up entry's window.
  int32_t PerPage() const;
  int32_t FirstEntryWindow() const { return upEntry_ ? 1 : 0; }
  // Entry shown by a window, -1 for the up entry or a window outside the grid.
  int32_t EntryAt(int32_t offset, int32_t window) const;
  // The window highlighted by a fill with focus f.
  int32_t FocusWindow(int32_t focus) const;

  // Slider: range 0..SliderMax, disabled with no entries.
  int32_t SliderMax(int32_t entries) const;
  int32_t SliderPosition(int32_t offset) const;
  int32_t OffsetOfSlider(int32_t position) const;
  int32_t LastPageStart(int32_t entries) const;

  int32_t PreviousPage(int32_t offset) const;
  int32_t NextPage(int32_t offset, int32_t entries) const;

  // Focus keys: false when the key does nothing (place unchanged).
  bool Prev(GridPlace& place, int32_t entries) const;
  bool Next(GridPlace& place, int32_t entries) const;
  bool PrevLine(GridPlace& place, int32_t entries) const;
  bool NextLine(GridPlace& place, int32_t entries) const;

 private:
  int32_t columns_;
  int32_t rows_;
  bool upEntry_;
};

}  // namespace kinolet
