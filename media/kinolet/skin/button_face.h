// Which frame of a skinned button's strip shows for the button's state.
#pragma once

#include <cstdint>

namespace kinolet {

struct ButtonFaceState {
  bool disabled = false;  // ODS_DISABLED or the enabled flag cleared
  bool pressed = false;   // ODS_SELECTED or the pressed flag
  bool checked = false;
};

// Frame index for a strip of frameCount frames (frameCount >= 1).
int32_t ButtonFrameFor(int32_t frameCount, ButtonFaceState state);

// Frame an image static shows while pressed: 2, or n - 1 for strips shorter than 3.
int32_t ImageStaticPressedFrame(int32_t frameCount);

}  // namespace kinolet
