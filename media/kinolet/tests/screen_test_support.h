// What the screen tests share: the message pump of a test's guest thread.
#pragma once

#include <cstdint>

#include "ce/kernel.h"
#include "ce/windows.h"

namespace kinolet::test {

// Dispatches the thread's messages for `ms` of device time.
inline void Pump(ce::DWORD ms) {
  const ce::DWORD end = ce::GetTickCount() + ms;
  for (;;) {
    ce::MSG msg;
    while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) {
      ce::TranslateMessage(&msg);
      ce::DispatchMessage(&msg);
    }
    if (static_cast<int32_t>(end - ce::GetTickCount()) <= 0) break;
    ce::Sleep(10);
  }
}

}  // namespace kinolet::test
