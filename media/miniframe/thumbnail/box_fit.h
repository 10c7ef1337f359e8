// The fit of a W x H picture into a w x h box with the aspect ratio kept, and the canvas the
// fitted picture is placed on.
#pragma once

#include <cstdint>
#include <vector>

namespace miniframe {

struct BoxFit {
  int32_t targetWidth;  // even
  int32_t targetHeight;
  int32_t canvasRow;  // box width rounded up to even (pixels per canvas row)
  int32_t top;
  int32_t left;
  int32_t right;
  int32_t bottom;
};

// Box 0 x 0 means the picture's own size. Sizes must be positive.
BoxFit FitToBox(int32_t pictureWidth, int32_t pictureHeight, int32_t boxWidth, int32_t boxHeight);

// Fill 0x00RRGGBB as RGB565.
uint16_t FillToRgb565(uint32_t fill);

// The w x h canvas (rows of fit.canvasRow pixels) with the tw x th picture between borders of fill.
std::vector<uint16_t> ComposeCanvas(const BoxFit& fit, int32_t boxHeight, const uint16_t* picture, uint16_t fill);

}  // namespace miniframe
