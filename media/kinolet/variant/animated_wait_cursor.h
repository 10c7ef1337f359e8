// CAnimatedWaitCursor: while in scope, the animated wait cursor (bitmaps from resource 154 on,
// 12 frames of 200 ms) replaces the current cursor.
#pragma once

#include "ce/loader.h"
#include "ce/windows.h"

namespace kinolet {

class CAnimatedWaitCursor {
 public:
  static constexpr ce::DWORD kFirstFrame = 154;
  static constexpr int kFrames = 12;
  static constexpr int kFrameMs = 200;

  CAnimatedWaitCursor()
      : cursor_(ce::LoadAnimatedCursor(ce::GetModuleHandle(nullptr), kFirstFrame, kFrames, kFrameMs)),
        previous_(cursor_ ? ce::SetCursor(cursor_) : ce::HCURSOR{}) {}
  ~CAnimatedWaitCursor() {
    if (cursor_) ce::SetCursor(previous_);
  }
  CAnimatedWaitCursor(const CAnimatedWaitCursor&) = delete;
  CAnimatedWaitCursor& operator=(const CAnimatedWaitCursor&) = delete;

 private:
  ce::HCURSOR cursor_;
  ce::HCURSOR previous_;
};

}  // namespace kinolet
