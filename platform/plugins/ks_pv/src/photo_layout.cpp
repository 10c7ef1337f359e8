/*
 * Computes where a photo lands in a view and builds the view's pixels. RenderView asks PlaceInView
 * for the geometry, which starts from FitSize and applies the zoom step, then scales the photo and
 * copies the visible part onto black. Rotation is separate and has to come first, because the fit
 * depends on the turned sides. The functions keep no state.
 */
#include "photo_layout.h"

#include <algorithm>

#include "photo_decoder.h"

namespace kspv {

PhotoImage Rotate(const PhotoImage& in, int32_t degrees) {
  if (in.Empty() || (degrees != 90 && degrees != 180 && degrees != 270)) return in;
  const bool quarter = degrees != 180;
  PhotoImage out(quarter ? in.height : in.width, quarter ? in.width : in.height);
  // Walks the source and computes the target. In a 3x2 picture, pixel (0, 0) goes to (1, 0) at 90
  // degrees, (2, 1) at 180 and (0, 2) at 270.
  for (int32_t y = 0; y < in.height; ++y) {
    for (int32_t x = 0; x < in.width; ++x) {
      const uint32_t p = in.At(x, y);
      switch (degrees) {
        case 90:
          out.At(in.height - 1 - y, x) = p;
          break;
        case 180:
          out.At(in.width - 1 - x, in.height - 1 - y) = p;
          break;
        default:
          out.At(y, in.width - 1 - x) = p;
          break;
      }
    }
  }
  return out;
}

SizeI FitSize(SizeI picture, SizeI box) {
  if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0) return {};
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  // Tries the full box width first and falls back to the full height. 6000x4000 in 800x480 would
  // be 533 high, too much, so it becomes 720x480.
  const int64_t byWidth = static_cast<int64_t>(picture.height) * box.width / picture.width;
  SizeI fit =
      byWidth <= box.height
          ? SizeI{box.width, static_cast<int32_t>(byWidth)}
          : SizeI{static_cast<int32_t>(static_cast<int64_t>(picture.width) * box.height / picture.height), box.height};
  // A very thin picture can round to 0: 5000x1 in 800x480 gives height 0, raised to 1.
  fit.width = std::max(fit.width, 1);
  fit.height = std::max(fit.height, 1);
  return fit;
}

ViewPlacement PlaceInView(SizeI picture, SizeI view, int32_t zoomStep) {
  ViewPlacement p;
  const SizeI fit = FitSize(picture, view);
  const int32_t percent = kZoomSteps[std::clamp(zoomStep, 0, kZoomStepCount - 1)];
  p.zoomed = {static_cast<int32_t>(static_cast<int64_t>(fit.width) * percent / 100),
              static_cast<int32_t>(static_cast<int64_t>(fit.height) * percent / 100)};
  // On each axis at most one of crop and margin is nonzero. A 720x480 fit in an 800x480 view has x
  // = 40; at 150 percent it is 1080x720, with left = 140 and top = 120.
  p.left = std::max(0, (p.zoomed.width - view.width) / 2);
  p.top = std::max(0, (p.zoomed.height - view.height) / 2);
  p.x = std::max(0, (view.width - p.zoomed.width) / 2);
  p.y = std::max(0, (view.height - p.zoomed.height) / 2);
  return p;
}

PhotoImage RenderView(const PhotoImage& picture, SizeI view, int32_t zoomStep) {
  PhotoImage out(view.width, view.height, 0);
  if (picture.Empty() || view.width <= 0 || view.height <= 0) return out;
  const ViewPlacement p = PlaceInView({picture.width, picture.height}, view, zoomStep);
  const PhotoImage zoomed = ScaleImage(picture, p.zoomed.width, p.zoomed.height);
  if (zoomed.Empty()) return out;
  // The smaller of the room in the view and what is left of the zoomed picture, so neither index
  // runs out of its picture.
  const int32_t w = std::min(view.width - p.x, zoomed.width - p.left);
  const int32_t h = std::min(view.height - p.y, zoomed.height - p.top);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) out.At(p.x + x, p.y + y) = zoomed.At(p.left + x, p.top + y);
  }
  return out;
}

}  // namespace kspv
