// Words read back from a screenshot with tesseract, for tests that check what a person reads.
#pragma once

#include <optional>
#include <string>

#include "ce/sim/screen.h"

namespace testsupport {

struct OcrArea {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive; all zero: the whole image
};

// The text tesseract reads in the area, scaled `scale` times (nearest neighbour), as one block
// (singleLine: one line of text); nullopt when tesseract is missing or fails.
std::optional<std::string> OcrText(const ce::sim::Image& image, OcrArea area = {}, int scale = 3,
                                   bool singleLine = false);

// True when tesseract can be run.
bool OcrAvailable();

}  // namespace testsupport
