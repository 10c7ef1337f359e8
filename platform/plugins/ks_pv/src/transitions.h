// The slide show's transition effects between two view pictures of the same size.
#pragma once

#include <cstdint>

#include "photo_image.h"

namespace kspv {

// 0 cut, 1 fade, 2-5 wipes (from the left, right, top, bottom), 6-7 pushes (to the left,
// right), 8-9 covers (from the bottom, top), 10 box out from the middle, 11 horizontal blinds,
// 12 vertical blinds.
enum TransitionEffect : int32_t {
  kCut = 0,
  kFade,
  kWipeLeft,
  kWipeRight,
  kWipeTop,
  kWipeBottom,
  kPushLeft,
  kPushRight,
  kCoverUp,
  kCoverDown,
  kBoxOut,
  kBlindsHorizontal,
  kBlindsVertical
};

inline constexpr int32_t kTransitionSteps = 10;  // frames of a transition
inline constexpr uint32_t kTransitionStepMs = 50;

// The frame at step / steps of the way from `from` to `to` (step 0 shows `from` except for the
// cut, step == steps shows `to`). Both pictures must have the same size.
PhotoImage TransitionFrame(int32_t effect, const PhotoImage& from, const PhotoImage& to, int32_t step, int32_t steps);

}  // namespace kspv
