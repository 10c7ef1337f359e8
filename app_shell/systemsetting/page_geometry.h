// The layout every settings page shares: screen size, the skin variant and the rectangles of
// the caption and the exit button.
#pragma once

#include "ce/rect.h"
#include "ce/types.h"

namespace applets {

struct PageGeometry {
  int width = 480, height = 272;
  bool large = true;  // the 480x272 layout; any other width takes the 320x240 one
  bool zq8 = false;   // the "_ZQ8" skin (480 only)
  ce::RECT caption{}, exitHit{}, exitImage{};
};

// The "_ZQ8" skin is project 5 with hardware SKU 1.
PageGeometry MakePageGeometry(int screenWidth, int screenHeight, ce::DWORD projectDefine, ce::DWORD hwSku);

inline bool Contains(const ce::RECT& r, ce::POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The 320x240 slide-in steps, applied from the last to the first (89, 88, ..., 1; 320 in all).
inline constexpr int kSlideSteps[] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 88, 89};

}  // namespace applets
