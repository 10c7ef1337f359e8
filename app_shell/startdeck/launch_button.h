// One page button, favourite slot or page tab of the launcher.
#pragma once

#include <cstdint>

#include "ce/rect.h"
#include "ce/types.h"
#include "mfc/cstring.h"

namespace startdeck {

struct LaunchButton {
  ce::RECT rect{};        // drawing and hit rectangle
  ce::RECT normalSrc{};   // normal frame in the picture
  ce::RECT pressedSrc{};  // pressed frame (tabs: selected)
  int centreX = 0, centreY = 0;
  int homeX = 0, homeY = 0;
  mfc::CString caption;
  int image = -1;  // index in the image list
  int type = 0;
  uint8_t favourite = 0;
  uint8_t pressed = 0;
};

}  // namespace startdeck
