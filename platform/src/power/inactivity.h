// The backlight's time-outs: the screen goes dark after the user-idle time of the current power
// source (HKCU\ControlPanel\Backlight) and a tap lights it again when TurnOnByTapping is set.
#pragma once

namespace ce::sim {

struct DeviceState;

enum class UserInput { TapDown, TapMoveOrUp, Key };

// Whether the backlight is off now.
bool BacklightDark(DeviceState& device);
// A person's input: counts as activity. True for a tap that is not delivered: one that lights
// the screen again, or falls on a dark screen that taps do not wake. Keys are always delivered.
// Called without window locks held.
bool TakeUserInput(DeviceState& device, UserInput input);

}  // namespace ce::sim
