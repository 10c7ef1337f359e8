/*
 * Turns a button's state into a frame index, with disabled taking precedence over pressed and
 * pressed over checked, and falls back to lower frames when the strip is short.
 */
#include "media/kinolet/skin/button_face.h"

namespace kinolet {

int32_t ButtonFrameFor(int32_t frameCount, ButtonFaceState state) {
  const int32_t n = frameCount < 1 ? 1 : frameCount;
  // Frame 2 when it exists, otherwise the last one: 1 for two frames, 0 for one.
  const int32_t second = n >= 3 ? 2 : n - 1;
  if (state.disabled) {
    if (n > 4 || n == 4) return 3;
    return n - 1;
  }
  if (state.pressed) {
    if (state.checked && n >= 6) return 5;
    // With five frames, pressed and checked gives 4, the same frame as checked alone.
    if (n > 4) return state.checked ? n - 1 : 2;
    return second;
  }
  if (state.checked) return n > 4 ? 4 : second;
  return 0;
}

int32_t ImageStaticPressedFrame(int32_t frameCount) { return frameCount < 3 ? frameCount - 1 : 2; }

}  // namespace kinolet
