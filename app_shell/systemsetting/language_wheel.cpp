/*
 * Computes the wheel's positions as pure functions of count, offset and row height, without state
 * or drawing. An offset is the number of pixels the strip is shifted down, kept within one turn of
 * count x rowHeight. WheelPaintOffset turns an index into an offset, and WheelSettleIndex is its
 * inverse on row boundaries, so the two must change together with WheelRowShift.
 */
#include "app_shell/systemsetting/language_wheel.h"

namespace applets {
namespace {

// The % operator keeps the sign of a negative dividend, so n is added back: Mod(-1, 5) is 4. n
// must be positive.
int Mod(int a, int n) {
  const int m = a % n;
  return m < 0 ? m + n : m;
}

}  // namespace

// The selected language lands in rows[2] for every positive count. With 8 languages and 0 selected
// the rows are 6, 7, 0, 1, 2, 3.
std::array<int, 6> WheelRows(int count, int selected) {
  std::array<int, 6> rows;
  rows.fill(-1);
  if (count <= 0) return rows;
  auto at = [&](int d) { return Mod(selected + d, count); };
  if (count >= 6) {
    for (int r = 0; r < 6; ++r) rows[static_cast<std::size_t>(r)] = at(r - 2);
  } else if (count == 1) {
    rows[2] = at(0);
  } else if (count == 2) {
    rows[2] = at(0);
    rows[3] = at(1);
  } else if (count == 3 || count == 4) {
    for (int r = 1; r <= (count == 3 ? 3 : 4); ++r) rows[static_cast<std::size_t>(r)] = at(r - 2);
  } else {
    for (int r = 0; r < 5; ++r) rows[static_cast<std::size_t>(r)] = at(r - 2);
  }
  return rows;
}

int WheelRowShift(int count) { return count <= 2 ? 2 : (count == 3 || count == 4) ? 1 : 0; }

int WheelPaintOffset(int count, int selected, int rowHeight) {
  if (count <= 0) return 0;
  // With 8 languages, 5 selected and rows of 38: 38 x (8 - 5 + 2) = 190, which puts language 3 at
  // the top and 5 in the third row.
  const int offset = rowHeight * ((selected > 2 ? count : 0) - selected + 2) - WheelRowShift(count) * rowHeight;
  return Mod(offset, count * rowHeight);
}

int WheelScroll(int count, int offset, int delta, int rowHeight) {
  if (count <= 1) return offset;
  return Mod(count * rowHeight + offset + delta, count * rowHeight);
}

int WheelSettleIndex(int count, int offset, int rowHeight) {
  if (count <= 0 || rowHeight <= 0) return 0;
  if (count == 2) return (4 - (offset + 2 * rowHeight) / rowHeight) % 2;
  // The added row undoes the shift of short lists: three languages at offset 0 give (3 - 1 + 2) %
  // 3 = 1.
  if (count == 3 || count == 4) return (count - (offset + rowHeight) / rowHeight + 2) % count;
  return (count - offset / rowHeight + 2) % count;
}

GlideStep WheelGlide(int count, int offset, int rowHeight) {
  GlideStep g;
  if (count <= 0 || rowHeight <= 0) {
    g.settled = true;
    return g;
  }
  if (offset % rowHeight == 0 && offset >= 0 && offset <= count * rowHeight) {
    g.settled = true;
    g.index = WheelSettleIndex(count, offset, rowHeight);
    return g;
  }
  const int k = offset / rowHeight;
  // The distance to the next boundary, halved at each tick. At offset 30 with rows of 38, 8
  // remain, giving 34 and direction 1. With 1 pixel left the half is 0, and only the direction
  // step added by the drawing thread reaches the row.
  const int diff = (k + 1) * rowHeight - offset;
  if (diff > rowHeight / 2) {
    g.offset = offset - diff / 2;
    g.direction = -1;
  } else {
    g.offset = offset + diff / 2;
    g.direction = 1;
  }
  g.offset = Mod(g.offset, count * rowHeight);  // the wheel wraps
  return g;
}

int WheelIndexOfCode(const std::vector<uint8_t>& codes, uint32_t code) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == code) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace applets
