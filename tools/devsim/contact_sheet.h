// A contact sheet: screenshots as small tiles in rows, each with its caption below.
#pragma once

#include <string>
#include <vector>

#include "ce/sim/screen.h"

namespace devsim {

struct SheetTile {
  ce::sim::Image image;
  std::string caption;  // UTF-8
};

// Call on a guest thread (the captions are drawn with the device's text). Tiles are the
// images scaled down by `shrink` (box filter), `columns` to a row, on a dark ground.
ce::sim::Image MakeContactSheet(const std::vector<SheetTile>& tiles, int columns, int shrink);

}  // namespace devsim
