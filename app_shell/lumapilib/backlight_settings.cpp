#include "app_shell/lumapilib/backlight_settings.h"

#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace {

constexpr const char16_t* kBacklightKey = u"ControlPanel\\Backlight";
constexpr const char16_t* kChangeEvent = u"BackLightChangeEvent";
constexpr ce::DWORD kSaveSettleMs = 50;
constexpr int kWideScreen = 480;

constexpr BrightnessTable kBrightTable = {40, 50, 60, 70, 80, 90, 100};
constexpr BrightnessTable kWideTable = {8, 11, 18, 25, 45, 75, 85};
constexpr BrightnessTable kNarrowTable = {10, 15, 25, 45, 60, 75, 86};

void ReadByte(ce::HKEY key, ce::LPCWSTR name, uint8_t* field) {
  ce::DWORD v = 0;
  if (Lum_Read_Dword(key, name, &v) == ce::ERROR_SUCCESS) *field = static_cast<uint8_t>(v);
}

}  // namespace

const BrightnessTable& Backlight_Build_Table() {
  BrightnessTable& table = Lum_Process().brightness;
  if (ce::GetSystemMetrics(ce::SM_CXSCREEN) == kWideScreen) {
    const ce::DWORD project = LumRegistryGetFlag(u"Project_Define");
    table = project == 5 || project == 501 ? kBrightTable : kWideTable;
  } else {
    table = kNarrowTable;
  }
  return table;
}

void Backlight_Read(BacklightSettings* s) {
  LumRegKey key;
  if (key.Open(ce::HKEY_CURRENT_USER, kBacklightKey) != ce::ERROR_SUCCESS) return;
  const ce::HKEY k = key.Get();
  Lum_Read_Dword(k, u"BatteryTimeout", &s->batteryTimeout);
  Lum_Read_Dword(k, u"ACTimeout", &s->acTimeout);
  Lum_Read_Dword(k, u"UseBattery", &s->useBattery);
  Lum_Read_Dword(k, u"UseExt", &s->useExt);
  ReadByte(k, u"BattBrightness", &s->battBrightness);
  ReadByte(k, u"ACBrightness", &s->acBrightness);
  ce::DWORD tapping = 0;
  if (Lum_Read_Dword(k, u"TurnOnByTapping", &tapping) == ce::ERROR_SUCCESS) s->turnOnByTapping = tapping & 0xFF;
  if (Lum_Read_Dword(k, u"AutoChageBrightness", &s->autoBrightness) != ce::ERROR_SUCCESS) s->autoBrightness = 0;
}

void Backlight_Load(BacklightSettings* s) {
  Backlight_Read(s);
  if (s->useBattery == 0) {
    s->useBattery = 1;
    s->batteryTimeout = 0;
  }
  if (s->useExt == 0) {
    s->useExt = 1;
    s->acTimeout = 0;
  }
}

void Backlight_Save(const BacklightSettings& s) {
  const ce::HANDLE changed = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kChangeEvent);
  {
    LumRegKey key;
    if (key.Open(ce::HKEY_CURRENT_USER, kBacklightKey) == ce::ERROR_SUCCESS) {
      const ce::HKEY k = key.Get();
      Lum_Write_Dword(k, u"BatteryTimeout", s.batteryTimeout);
      Lum_Write_Dword(k, u"ACTimeout", s.acTimeout);
      Lum_Write_Dword(k, u"UseBattery", s.useBattery);
      Lum_Write_Dword(k, u"UseExt", s.useExt);
      Lum_Write_Dword(k, u"BattBrightness", s.battBrightness);
      Lum_Write_Dword(k, u"ACBrightness", s.acBrightness);
      Lum_Write_Dword(k, u"TurnOnByTapping", s.turnOnByTapping);
      Lum_Write_Dword(k, u"AutoChageBrightness", s.autoBrightness);
    }
  }
  if (changed) {
    ce::SetEvent(changed);
    ce::Sleep(kSaveSettleMs);
    ce::CloseHandle(changed);
  }
}
