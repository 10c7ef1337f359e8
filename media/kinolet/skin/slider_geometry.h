// Geometry of the two skinned sliders: where the thumb is drawn for a position and which
// position a stylus point gives. Lengths are along the slider's axis.
#pragma once

#include <cstdint>

namespace kinolet {

struct ThumbSpan {
  int32_t start = 0;   // first pixel along the axis
  int32_t length = 0;  // pixels along the axis
};

struct ImageSliderShape {
  bool vertical = false;
  bool fillMode = false;  // the thumb is a long bar drawn shortened
  int32_t page = 1;
  int32_t client = 0;   // client length along the axis
  int32_t channel = 0;  // channel picture length along the axis
  int32_t thumb = 0;    // thumb picture length along the axis
};

// The trackbar slider: thumb for drawn position p with range = maximum - minimum.
ThumbSpan ImageSliderThumb(const ImageSliderShape& shape, int32_t position, int32_t range);
// Normal mode (and vertical fill mode with notification): the coordinate clamped to
// [0, length], then floor(range / length * coordinate + 0.5) in single precision.
int32_t ImageSliderPosFromPoint(int32_t range, int32_t length, int32_t coordinate);
// Fill mode while dragging: the position at the press moved by the stylus travel.
int32_t ImageSliderDragPos(int32_t pressPosition, int32_t range, int32_t length, int32_t coordinate,
                           int32_t pressCoordinate);
// What SetPos stores: [minimum, maximum - page] in fill mode with a page other than 1, else
// [minimum, maximum].
int32_t ImageSliderClamp(int32_t position, int32_t minimum, int32_t maximum, bool fillMode, int32_t page);
// The press lies on the thumb: from 2 pixels before its start to 2 pixels after its end.
bool ImageSliderHitsThumb(const ThumbSpan& thumb, int32_t coordinate);

// The seek bar: thumb x for a position, and the position a press or drag at x gives.
int32_t WndSliderThumbX(int32_t position, int32_t minimum, int32_t maximum, int32_t barWidth, int32_t thumbWidth);
int32_t WndSliderPosFromX(int32_t x, int32_t minimum, int32_t maximum, int32_t barWidth, int32_t thumbWidth);

}  // namespace kinolet
