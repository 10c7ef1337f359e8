// The language wheel's arithmetic: which languages the six visible rows show, the scroll
// offset that matches that picture, the glide towards a row and the row it settles on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace applets {

// Indices of the languages in the six rows (top first); -1 for an empty row.
std::array<int, 6> WheelRows(int count, int selected);
// The offset of the picture WheelRows draws, in 0..count x h - 1.
int WheelPaintOffset(int count, int selected, int rowHeight);
// (count x h + offset + d) mod (count x h); unchanged for one language.
int WheelScroll(int count, int offset, int delta, int rowHeight);
// Rows the strip starts lower by: 2 for one or two languages (the band), 1 for three or four.
int WheelRowShift(int count);

struct GlideStep {
  bool settled = false;
  int index = 0;      // when settled: the selected language
  int offset = 0;     // otherwise: the new offset
  int direction = 0;  // and the one-pixel step to follow
};
// One expiry of the glide timer.
GlideStep WheelGlide(int count, int offset, int rowHeight);
// The row in the band for an offset on a row boundary.
int WheelSettleIndex(int count, int offset, int rowHeight);
// The first index whose code equals `code`, else 0.
int WheelIndexOfCode(const std::vector<uint8_t>& codes, uint32_t code);

}  // namespace applets
