// Input into the device's window system from its touch screen and keys (tests, devsim, the
// live view). Any thread, guest or host.
#pragma once

#include "ce/kernel.h"
#include "ce/types.h"

namespace ce::sim {

struct DeviceState;

enum class StylusAction { Down, Move, Up };

// Two taps whose downs lie within this box (pixels, centred on the first) and within the
// double-click time make a double tap.
inline constexpr int kDoubleTapBox = 8;
inline constexpr UINT kDefaultDoubleTapMs = 500;

// Posts the stylus message to the window under the point, or to the capture window; a down
// on nothing or on a disabled window reaches nothing (null). Returns the window reached.
// The second down of a double tap on a window whose class has CS_DBLCLKS is WM_LBUTTONDBLCLK.
HWND InjectStylus(DeviceState& device, StylusAction action, POINT screen);
// Posts WM_KEYDOWN/WM_KEYUP to the focus window (else the foreground window).
HWND InjectKey(DeviceState& device, BYTE vk, bool down);
// Posts WM_CHAR with the character to the focus window (else the foreground window).
HWND InjectChar(DeviceState& device, WCHAR ch);

}  // namespace ce::sim
