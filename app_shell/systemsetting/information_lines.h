// The information page's lines: which facts are shown, in which row, with which alignment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ce/rect.h"
#include "ce/types.h"

namespace applets {

// The facts as read (labels already in the shell language); an absent optional hides its line.
struct InfoFacts {
  bool wideLayout = false;  // projects 5, 501, 502, 503
  bool largeScreen = true;
  int uuidStyle = 0;
  std::u16string modelLabel, model;  // model: the whole value (or the failure text)
  bool modelFailed = false;
  std::u16string osLabel, os, shellLabel, shell, gpsLabel, gps, serialLabel, serial;
  std::u16string stepLoader, eboot, videoPlayer, bootLoader, uuid;
  std::optional<std::u16string> dtv, bluetooth;
  bool serialWithBluetoothRow = true;  // wide layout: "HW_Sku" 1 puts the serial number in R8
};

struct InfoLine {
  std::u16string text;
  ce::RECT rect{};
  ce::UINT flags = 4;
  int height = 20;  // text height in pixels
};

// A text's width in pixels as drawn at the given height.
using InfoTextWidth = std::function<int(const std::u16string& text, int height)>;

// The rows of a layout (R0..), before the indent.
std::vector<ce::RECT> InformationRows(bool wideLayout, bool largeScreen);
// The lines in their places, each readable whole: a line wider than its row takes the room to
// its right, then the lines' column starts further left (all of them together, as far as the
// panel's edge), then the line gets a smaller height (down to a floor).
std::vector<InfoLine> InformationLines(const InfoFacts& facts, const InfoTextWidth& width);

}  // namespace applets
