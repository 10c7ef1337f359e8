// Registry values the phone program and the mini pad share, and its window look-ups.
#pragma once

#include "ce/types.h"

namespace phonedeck {

// HKCU\ControlPanel\Volume "PhoneMute": non-zero while the microphone is muted.
ce::DWORD ReadPhoneMute();
void WritePhoneMute(ce::DWORD value);
// The mini pad's show command for the current mute state: 21 muted, 22 not.
ce::LPARAM CallbarShowParam();
// Posts when the window is known.
void PostTo(ce::HWND window, ce::UINT msg, ce::WPARAM w, ce::LPARAM l = 0);

}  // namespace phonedeck
