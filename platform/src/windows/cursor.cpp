// Animated cursors: loaded from a module's bitmap resources and set device-wide.
#include "ce/resources.h"
#include "ce/sim/cursor.h"
#include "ce/sim/device.h"
#include "ce/windows.h"
#include "platform/src/windows/window_system.h"

namespace ce {

HCURSOR LoadAnimatedCursor(HINSTANCE module, DWORD firstBitmap, int frames, int frameMs) {
  sim::ThreadState& self = sim::Guest();
  if (frames <= 0 || frameMs <= 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return HCURSOR{};
  }
  for (int i = 0; i < frames; ++i) {
    if (FindBitmapResource(module, firstBitmap + static_cast<DWORD>(i)).empty()) {
      self.last_error = ERROR_RESOURCE_NAME_NOT_FOUND;
      return HCURSOR{};
    }
  }
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  const uint32_t id = ws.next_cursor++;
  ws.cursors[id] = sim::WindowSystem::AnimatedCursor{module, firstBitmap, frames, frameMs};
  return HCURSOR{id};
}

HCURSOR SetCursor(HCURSOR cursor) {
  sim::WindowSystem& ws = sim::Windows(sim::Guest());
  auto s = ws.Lock();
  const HCURSOR previous = ws.current_cursor;
  ws.current_cursor = ws.cursors.count(cursor.value) != 0 ? cursor : HCURSOR{};
  return previous;
}

}  // namespace ce

namespace ce::sim {

CursorInfo CurrentCursor(Device& device) {
  WindowSystem& ws = Windows(device.State());
  auto s = ws.Lock();
  CursorInfo info;
  const auto it = ws.cursors.find(ws.current_cursor.value);
  if (it == ws.cursors.end()) return info;
  info.shown = true;
  info.firstBitmap = it->second.first_bitmap;
  info.frames = it->second.frames;
  info.frameMs = it->second.frame_ms;
  return info;
}

}  // namespace ce::sim
