/*
 * Computes where a scaled picture sits in a box and paints it there; ComposeCanvas relies on the
 * offsets from FitToBox to stay inside its buffer.
 */
#include "media/miniframe/thumbnail/box_fit.h"

#include <algorithm>
#include <cstring>

namespace miniframe {

BoxFit FitToBox(int32_t pictureWidth, int32_t pictureHeight, int32_t boxWidth, int32_t boxHeight) {
  const int64_t W = pictureWidth;
  const int64_t H = pictureHeight;
  const int64_t w = boxWidth;
  const int64_t h = boxHeight;
  BoxFit fit{};
  // Compares the aspect ratios by cross-multiplying, without rounding. 320 x 240 in 100 x 100:
  // 24000 < 32000, so the width is 100 and the height 24000 / 320 = 75.
  if (H * w < W * h) {  // width-bound
    fit.targetWidth = static_cast<int32_t>(w);
    fit.targetHeight = static_cast<int32_t>(H * w / W);
  } else {
    fit.targetHeight = static_cast<int32_t>(h);
    fit.targetWidth = static_cast<int32_t>(W * h / H);
  }
  fit.targetWidth = fit.targetWidth / 2 * 2;
  fit.canvasRow = 2 * ((boxWidth + 1) / 2);
  // An odd remainder goes to the bottom: 100 - 75 = 25 gives 12 rows above and 13 below.
  fit.top = (boxHeight - fit.targetHeight) / 2;
  fit.left = (fit.canvasRow - fit.targetWidth) / 2;
  fit.right = fit.canvasRow - fit.left - fit.targetWidth;
  fit.bottom = boxHeight - fit.top - fit.targetHeight;
  return fit;
}

uint16_t FillToRgb565(uint32_t fill) {
  return static_cast<uint16_t>(((fill >> 8) & 0xF800) | ((fill >> 5) & 0x07E0) | ((fill >> 3) & 0x001F));
}

std::vector<uint16_t> ComposeCanvas(const BoxFit& fit, int32_t boxHeight, const uint16_t* picture, uint16_t fill) {
  std::vector<uint16_t> canvas(static_cast<size_t>(fit.canvasRow) * static_cast<size_t>(boxHeight), fill);
  // Only the picture's rows are overwritten; the borders keep the fill from construction.
  for (int32_t r = 0; r < fit.targetHeight; ++r) {
    std::memcpy(canvas.data() + static_cast<size_t>(fit.top + r) * static_cast<size_t>(fit.canvasRow) +
                    static_cast<size_t>(fit.left),
                picture + static_cast<size_t>(r) * static_cast<size_t>(fit.targetWidth),
                static_cast<size_t>(fit.targetWidth) * 2);
  }
  return canvas;
}

}  // namespace miniframe
