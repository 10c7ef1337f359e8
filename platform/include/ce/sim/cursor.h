// What the device's cursor is: for tests and tools (the screen shows no cursor).
#pragma once

#include "ce/types.h"

namespace ce::sim {

class Device;

struct CursorInfo {
  bool shown = false;
  UINT firstBitmap = 0;  // the module's bitmap resource of frame 0
  int frames = 0;
  int frameMs = 0;
};
CursorInfo CurrentCursor(Device& device);

}  // namespace ce::sim
