// Backlight steps 0..6 and the backlight time-outs.
#include <algorithm>

#include "app_shell/lumapilib/backlight_settings.h"
#include "app_shell/lumapilib/lumapi.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace {
constexpr ce::DWORD kBacklightSetMode = 2;
}

int LumLcdLightGetMaxValue() { return kBacklightTopStep; }

// Works in two stages: the brightness goes into the stored settings, then the driver is told the
// mode. A result of -1 means the driver could not be opened, though the settings have been saved
// by then. Otherwise the step really used comes back: with a top step of 6, a request for 9
// returns 6.
int LumLcdLightSetValue(int step, ce::DWORD mode) {
  const BrightnessTable& table = Backlight_Build_Table();
  BacklightSettings s;
  // Loaded before the change so that saving writes the other settings, such as the time-outs, back
  // with their old values.
  Backlight_Load(&s);
  step = std::clamp(step, 0, kBacklightTopStep);
  // The clamp above keeps this index inside the table. Battery and external power get the same
  // brightness.
  s.battBrightness = static_cast<uint8_t>(table[static_cast<size_t>(step)]);
  s.acBrightness = s.battBrightness;
  Backlight_Save(s);
  const ce::HANDLE driver = ce::CreateFile(u"BKL1:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_ALWAYS,
                                           ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (driver == ce::INVALID_HANDLE_VALUE) {
    ce::NKDbgPrintfW(u"CreateFile(BKL) Failed!\r\n");
    return -1;
  }
  // The mode is laid out lowest byte first: 0x102 becomes 02 01 00 00.
  uint8_t input[4] = {static_cast<uint8_t>(mode), static_cast<uint8_t>(mode >> 8), static_cast<uint8_t>(mode >> 16),
                      static_cast<uint8_t>(mode >> 24)};
  ce::DeviceIoControl(driver, kBacklightSetMode, input, sizeof input, nullptr, 0, nullptr, nullptr);
  ce::CloseHandle(driver);
  return step;
}

int LumLcdLightGetValue() {
  const BrightnessTable& table = Backlight_Build_Table();
  BacklightSettings s;
  Backlight_Load(&s);
  for (int step = 0; step <= kBacklightTopStep; ++step) {
    // Looks for the first step brighter than the stored value and takes the one below, which
    // relies on the table rising. With 10, 20, 30 and a stored 25, step 2 is the first brighter
    // one, so the answer is 1. A value below the first entry gives 0.
    if (table[static_cast<size_t>(step)] > s.acBrightness) return step == 0 ? 0 : step - 1;
  }
  return kBacklightTopStep;
}

ce::DWORD LumLcdLightGetBattOffTimeout() {
  BacklightSettings s;
  Backlight_Load(&s);
  return s.batteryTimeout;
}

ce::DWORD LumLcdLightGetAcOffTimeout() {
  BacklightSettings s;
  Backlight_Load(&s);
  return s.acTimeout;
}

ce::DWORD LumLcdLightSetBattOffTimeout(ce::DWORD timeout) {
  BacklightSettings s;
  Backlight_Load(&s);
  s.batteryTimeout = timeout;
  Backlight_Save(s);
  // Returns the argument as given; it is not read back from the settings.
  return timeout;
}

ce::DWORD LumLcdLightSetAcOffTimeout(ce::DWORD timeout) {
  BacklightSettings s;
  Backlight_Load(&s);
  s.acTimeout = timeout;
  Backlight_Save(s);
  return timeout;
}

ce::DWORD LumLcdLightGetAutoBacklite() {
  BacklightSettings s;
  Backlight_Read(&s);
  return s.autoBrightness;
}

ce::BOOL LumLcdLightSetAutoBacklite(ce::DWORD value) {
  BacklightSettings s;
  Backlight_Load(&s);
  s.autoBrightness = value;
  Backlight_Save(s);
  return 1;
}
