/*
 * Pure arithmetic that converts between slider positions and pixels for two sliders, with no state
 * kept between calls. For the image slider, a press or drag point gives a raw position,
 * ImageSliderClamp limits it, and ImageSliderThumb turns a position into the span to draw. The
 * window slider has one function for each direction.
 */
#include "media/kinolet/skin/slider_geometry.h"

#include <algorithm>
#include <cmath>

namespace kinolet {
namespace {

int32_t CeilDiv(int32_t a, int32_t b) { return b <= 0 ? 1 : (a + b - 1) / b; }

// Length of the shortened fill-mode thumb when a page spans several units.
int32_t PagedLength(int32_t channel, int32_t range, int32_t page) {
  // Below five pages the channel is divided by the number of pages, rounded up: range 12 with page
  // 5 gives 3, so a channel of 200 gives 66. From five pages on the length stays at a fifth.
  if (range < page * 5) return channel / std::max(1, CeilDiv(range, page));
  return channel / 5;
}

}  // namespace

ThumbSpan ImageSliderThumb(const ImageSliderShape& shape, int32_t position, int32_t range) {
  ThumbSpan span;
  if (!shape.fillMode) {
    span.length = shape.thumb;
    // The travel excludes the thumb, so the last position ends exactly at the client edge. With
    // client 200, thumb 20 and range 100, position 50 starts at 90. The 64-bit product avoids
    // overflow for long ranges.
    span.start =
        range <= 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(position) * (shape.client - shape.thumb) / range);
    return span;
  }
  if (range <= 0) {
    span.length = shape.channel;
    return span;
  }
  if (shape.vertical && shape.page == 1) {
    // The divisor is the number of positions, range + 1, until it reaches 5: range 3 gives a
    // quarter of the channel.
    span.length = range < 5 ? shape.channel / (range + 1) : shape.channel / 5;
    span.start = static_cast<int32_t>(static_cast<int64_t>(position) * (shape.client - span.length) / range);
    return span;
  }
  span.length = PagedLength(shape.channel, range, std::max(1, shape.page));
  // Here the scale is the whole client length, without subtracting the thumb.
  span.start = static_cast<int32_t>(static_cast<int64_t>(position) * shape.client / range);
  return span;
}

int32_t ImageSliderPosFromPoint(int32_t range, int32_t length, int32_t coordinate) {
  if (length <= 0) return 0;
  const int32_t c = std::clamp(coordinate, 0, length);
  const float scale = static_cast<float>(range) / static_cast<float>(length);
  return static_cast<int32_t>(std::floor(scale * static_cast<float>(c) + 0.5f));
}

int32_t ImageSliderDragPos(int32_t pressPosition, int32_t range, int32_t length, int32_t coordinate,
                           int32_t pressCoordinate) {
  if (length <= 0) return pressPosition;
  const float scale = static_cast<float>(range) / static_cast<float>(length);
  // The result is not limited and may fall below zero. floor keeps the rounding even there: -2.5
  // becomes -3, where a plain cast would give -2.
  return static_cast<int32_t>(
      std::floor(static_cast<float>(pressPosition) + scale * static_cast<float>(coordinate - pressCoordinate) + 0.5f));
}

int32_t ImageSliderClamp(int32_t position, int32_t minimum, int32_t maximum, bool fillMode, int32_t page) {
  // With 0 to 100 and page 10 the highest position is 90. A page longer than the range puts top
  // below the minimum, and the result is then the minimum.
  const int32_t top = fillMode && page != 1 ? maximum - page : maximum;
  return std::max(minimum, std::min(position, std::max(minimum, top)));
}

bool ImageSliderHitsThumb(const ThumbSpan& thumb, int32_t coordinate) {
  return coordinate >= thumb.start - 2 && coordinate <= thumb.start + thumb.length + 2;
}

int32_t WndSliderThumbX(int32_t position, int32_t minimum, int32_t maximum, int32_t barWidth, int32_t thumbWidth) {
  const int32_t range = maximum - minimum;
  if (range <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(position) * (barWidth - thumbWidth) / range);
}

int32_t WndSliderPosFromX(int32_t x, int32_t minimum, int32_t maximum, int32_t barWidth, int32_t thumbWidth) {
  const int32_t travel = barWidth - thumbWidth;
  const int32_t range = maximum - minimum;
  if (travel <= 0 || range <= 0) return 0;
  const int32_t half = thumbWidth / 2;
  // The point is taken as the thumb's centre. With bar 210, thumb 10 and 0 to 100, x = 105 gives
  // 100 * 100 / 200 = 50, and WndSliderThumbX(50) gives 100, which centres the thumb on 105 again.
  const int32_t cx = std::clamp(x, half, std::max(half, barWidth - half));
  return static_cast<int32_t>(static_cast<int64_t>(range) * (cx - half) / travel);
}

}  // namespace kinolet
