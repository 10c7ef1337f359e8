/*
 * Switches the cursor between an animation loaded from the executable's own module and no cursor;
 * calls are not counted, so one hide ends any number of shows.
 */
#include "bluetooth/phonedeck/busy_cursor.h"

#include "ce/loader.h"
#include "ce/windows.h"

namespace phonedeck {
namespace {
constexpr ce::DWORD kFirstFrame = 140;
constexpr int kFrames = 8;
constexpr int kFrameMs = 200;
}  // namespace

void ShowBusyCursor(bool on) {
  if (on) {
    ce::SetCursor(ce::LoadAnimatedCursor(ce::GetModuleHandle(nullptr), kFirstFrame, kFrames, kFrameMs));
  } else {
    ce::SetCursor(ce::HCURSOR{});
  }
}

}  // namespace phonedeck
