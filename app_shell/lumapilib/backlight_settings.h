// The backlight's settings under HKCU\ControlPanel\Backlight, and the brightness of each of
// the 7 backlight steps.
#pragma once

#include <array>
#include <cstdint>

#include "ce/types.h"

struct BacklightSettings {
  ce::DWORD batteryTimeout = 0;   // BatteryTimeout
  ce::DWORD acTimeout = 0;        // ACTimeout
  ce::DWORD useBattery = 0;       // UseBattery
  ce::DWORD useExt = 0;           // UseExt
  uint8_t battBrightness = 0;     // BattBrightness
  uint8_t acBrightness = 0;       // ACBrightness
  ce::DWORD turnOnByTapping = 0;  // low 8 bits of TurnOnByTapping
  ce::DWORD autoBrightness = 0;   // AutoChageBrightness, 0 when missing
};

inline constexpr int kBacklightTopStep = 6;
using BrightnessTable = std::array<int32_t, kBacklightTopStep + 1>;

// The table for this screen width and project (Project_Define 5 or 501 on a 480-pixel screen
// selects the bright one); also kept in the process's table.
const BrightnessTable& Backlight_Build_Table();

void Backlight_Read(BacklightSettings* s);
// Read, then a time-out not in use counts as in use with time-out 0.
void Backlight_Load(BacklightSettings* s);
// Writes the eight values (when the key exists) and signals "BackLightChangeEvent".
void Backlight_Save(const BacklightSettings& s);
