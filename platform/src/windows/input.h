// Input into the device's window system from its touch screen and keys (tests, devsim, the
// live view). Any thread, guest or host.
#pragma once

#include "ce/kernel.h"
#include "ce/types.h"

namespace ce::sim {

struct DeviceState;

enum class StylusAction { Down, Move, Up };

// Posts the stylus message to the window under the point, or to the capture window; a down
// on nothing or on a disabled window reaches nothing (null). Returns the window reached.
HWND InjectStylus(DeviceState& device, StylusAction action, POINT screen);
// Posts WM_KEYDOWN/WM_KEYUP to the focus window (else the foreground window).
HWND InjectKey(DeviceState& device, BYTE vk, bool down);

}  // namespace ce::sim
