// The backlight's time-outs: the screen goes dark after the user-idle time of the current power
// source (HKCU\ControlPanel\Backlight) and a tap lights it again when TurnOnByTapping is set.
// A sleeping device's screen is dark too, and its first tap or key wakes it.
#pragma once

namespace ce::sim {

struct DeviceState;

enum class UserInput { TapDown, TapMoveOrUp, Key };

// Whether the backlight is off now (a sleeping device's is).
bool BacklightDark(DeviceState& device);
// A person's input: counts as activity. True for input that is not delivered: a tap or key that
// wakes a sleeping device, a tap that lights the screen again, or one that falls on a dark
// screen that taps do not wake. On an awake device keys are always delivered.
// Called without window locks held.
bool TakeUserInput(DeviceState& device, UserInput input);

}  // namespace ce::sim
