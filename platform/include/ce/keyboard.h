// Key events of the device's keyboard.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
inline constexpr DWORD KEYEVENTF_SILENT = 0x0004;
// WM_KEYDOWN (WM_KEYUP with KEYEVENTF_KEYUP) to the device's focus window, else its
// foreground window, as the keyboard sends it; the scan code and extra are not used.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, UINT_PTR extra);

}  // namespace ce
