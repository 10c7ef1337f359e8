// Where a photo goes in the view: rotation by quarter turns, the fitted size, the zoom steps
// and the view's picture (the zoomed photo centred on black, its middle shown when larger).
#pragma once

#include <cstdint>

#include "photo_image.h"

namespace kspv {

// Zoom steps in percent of the fitted size.
inline constexpr int32_t kZoomSteps[] = {100, 150, 200, 300, 400};
inline constexpr int32_t kZoomStepCount = static_cast<int32_t>(sizeof kZoomSteps / sizeof kZoomSteps[0]);

struct SizeI {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const SizeI&) const = default;
};

// The picture turned clockwise by 0, 90, 180 or 270 degrees (other angles: unchanged).
PhotoImage Rotate(const PhotoImage& in, int32_t degrees);
// The largest size with the picture's proportions inside the box, never above the picture's own
// size (small photos are not enlarged); at least 1x1 for a non-empty picture.
SizeI FitSize(SizeI picture, SizeI box);
// The picture at a zoom step; with it `left` and `top`, the corner of the shown part in the
// zoomed picture.
struct ViewPlacement {
  SizeI zoomed;
  int32_t left = 0;  // shown part's corner inside the zoomed picture (0 when it fits)
  int32_t top = 0;
  int32_t x = 0;  // where the zoomed picture's shown part starts in the view
  int32_t y = 0;
};
ViewPlacement PlaceInView(SizeI picture, SizeI view, int32_t zoomStep);
PhotoImage RenderView(const PhotoImage& picture, SizeI view, int32_t zoomStep);

}  // namespace kspv
