/*
 * Builds single frames of a change from one picture to another, pixel by pixel. Each frame is
 * computed afresh from the two pictures and the step, so nothing is kept between calls. Progress
 * becomes a distance in columns and rows, which each effect compares with the pixel's position to
 * choose old or new.
 */
#include "transitions.h"

#include <algorithm>

namespace kspv {
namespace {

constexpr int32_t kBlinds = 8;

// Signed arithmetic lets a channel fall as well as rise: 200 to 0 at 5/10 gives 200 - 100 = 100.
// With num within 0..den no channel spills into its neighbour; bits 24 to 31 come out zero.
uint32_t Mix(uint32_t a, uint32_t b, int32_t num, int32_t den) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFF), cb = static_cast<int32_t>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
  }
  return out;
}

}  // namespace

PhotoImage TransitionFrame(int32_t effect, const PhotoImage& from, const PhotoImage& to, int32_t step, int32_t steps) {
  if (from.width != to.width || from.height != to.height || steps <= 0) return to;
  step = std::clamp(step, 0, steps);
  // The last step must return here: for an odd width of 37 the box's halves of 18 would leave the
  // last column old.
  if (effect == kCut || step == steps) return to;
  const int32_t w = to.width, h = to.height;
  // The product is widened to 64 bits so that it cannot overflow before the division.
  const int32_t dx = static_cast<int32_t>(static_cast<int64_t>(w) * step / steps);
  const int32_t dy = static_cast<int32_t>(static_cast<int64_t>(h) * step / steps);
  PhotoImage out(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = from.At(x, y);
      switch (effect) {
        case kFade:
          p = Mix(from.At(x, y), to.At(x, y), step, steps);
          break;
        case kWipeLeft:
          if (x < dx) p = to.At(x, y);
          break;
        case kWipeRight:
          if (x >= w - dx) p = to.At(x, y);
          break;
        case kWipeTop:
          if (y < dy) p = to.At(x, y);
          break;
        case kWipeBottom:
          if (y >= h - dy) p = to.At(x, y);
          break;
        case kPushLeft:
          p = x < w - dx ? from.At(x + dx, y) : to.At(x - (w - dx), y);
          break;
        case kPushRight:
          p = x >= dx ? from.At(x - dx, y) : to.At(x + w - dx, y);
          break;
        case kCoverUp:
          if (y >= h - dy) p = to.At(x, y - (h - dy));
          break;
        case kCoverDown:
          // The new picture's lower edge leads: with h 48 and dy 24, row 0 shows its row 24.
          if (y < dy) p = to.At(x, y + h - dy);
          break;
        case kBoxOut: {
          const int32_t hw = dx / 2, hh = dy / 2;
          if (x >= w / 2 - hw && x < w / 2 + hw && y >= h / 2 - hh && y < h / 2 + hh) p = to.At(x, y);
          break;
        }
        case kBlindsHorizontal: {
          // At least 1, since a height under 8 would otherwise make the modulo divide by zero.
          const int32_t band = std::max(h / kBlinds, 1);
          if ((y % band) < band * step / steps) p = to.At(x, y);
          break;
        }
        case kBlindsVertical: {
          const int32_t band = std::max(w / kBlinds, 1);
          if ((x % band) < band * step / steps) p = to.At(x, y);
          break;
        }
        default:
          p = to.At(x, y);
          break;
      }
      out.At(x, y) = p;
    }
  }
  return out;
}

}  // namespace kspv
