// The boot-configuration step: "ZUVovud.ini" beside Warden into the registry.
#include <cstring>
#include <vector>

#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/shellcommon/profile_int.h"
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/warden_dialog.h"
#include "app_shell/warden/warden_registry.h"
#include "ce/devices.h"
#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/systime.h"

namespace warden {
namespace {

constexpr const char16_t* kIniName = u"ZUVovud.ini";
constexpr ce::DWORD kIoctlHardwareSku = 0x01012304;
// Valid backlight levels are 0 to 6, and each table below needs one entry per level.
constexpr int kLevels = 7;
constexpr ce::DWORD kNarrowScreenTable[kLevels] = {10, 15, 25, 45, 60, 75, 86};
constexpr ce::DWORD kBrightTable[kLevels] = {40, 50, 60, 70, 80, 90, 100};
constexpr ce::DWORD kWideScreenTable[kLevels] = {8, 11, 18, 25, 45, 75, 85};
constexpr int kMaxLanguages = 31;
constexpr int kMaxLanguageIndex = 29;
// Three 4-byte biases and two 16-byte dates: 12 + 32 = 44.
constexpr size_t kTziBytes = 44;

bool FileExists(const std::u16string& path) {
  return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES;
}

void MissingFileBox(ce::HWND owner) {
  ce::MessageBox(owner, u"'ZUVovud.ini' doesn't exist!", u"Warden_Error", ce::MB_OK);
}

int Int(const std::u16string& ini, const char16_t* section, const char16_t* key, int fallback = 0) {
  return ProfileGetInt(section, key, fallback, ini.c_str());
}

// Here `size` counts characters with the terminating zero and must be at least 1, because the last
// element is overwritten to guarantee termination.
std::u16string Text(const std::u16string& ini, const char16_t* section, const char16_t* key, ce::DWORD size) {
  std::vector<char16_t> buffer(size, u'\0');
  ProfileQueryString(section, key, buffer.data(), size, ini.c_str());
  buffer[size - 1] = u'\0';
  return std::u16string(buffer.data());
}

// These defaults are also the answer when the query fails: SKU 1, no Bluetooth.
struct HardwareSku {
  ce::DWORD sku = 1;
  bool bluetooth = false;
};

// Reads the SKU from bytes 0 to 3, low byte first, and takes Bluetooth as fitted when one of bytes
// 8 to 11 is non-zero. A SKU other than 1 or 2 becomes 1, so a reply of 7 selects the SKU 1
// settings.
HardwareSku QueryHardwareSku() {
  uint8_t out[32] = {};
  ce::DWORD returned = 0;
  HardwareSku hw;
  if (!ce::KernelIoControl(kIoctlHardwareSku, nullptr, 0, out, sizeof out, &returned)) return hw;
  const ce::DWORD sku = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
  hw.sku = (sku == 1 || sku == 2) ? sku : 1;
  hw.bluetooth = (out[8] | out[9] | out[10] | out[11]) != 0;
  return hw;
}

// The top byte is made unsigned before the shift, since moving it into an int's sign bit could
// overflow. E4 FD FF FF gives -540.
int32_t LittleInt(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Eight 16-bit words in SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
// milliseconds.
ce::SYSTEMTIME LittleTime(const uint8_t* p) {
  auto w = [p](int i) { return static_cast<ce::WORD>(p[2 * i] | (p[2 * i + 1] << 8)); };
  return ce::SYSTEMTIME{w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7)};
}

}  // namespace

// Without the INI it shows a box and returns before writing to the registry. The project number
// and SKU come first because later steps depend on them: ApplyBacklight picks its table by
// project, and the SKU names the section for languages and time zone.
void CWardenDlg::ApplyBootConfiguration() {
  const std::u16string ini = shell::OwnFolder() + kIniName;
  if (!FileExists(ini)) {
    MissingFileBox(m_hWnd);
    return;
  }
  projectNumber_ = Int(ini, u"CustomizeProject", u"ProjectDefine");
  WardenSetFlag(u"Project_Define", static_cast<ce::DWORD>(projectNumber_));
  WardenSetFlag(u"REG_ENABLE_PLAYSOUND", static_cast<ce::DWORD>(Int(ini, u"CustomizeProject", u"OnOffPlaySound")));

  const HardwareSku hw = QueryHardwareSku();
  bluetoothFitted_ = hw.bluetooth;
  WardenSetFlag(u"HW_Sku", hw.sku);

  // Needs both the setting and the module. Nothing is written otherwise, so an ENABLE_BT value
  // from an earlier boot stays as it is.
  if (Int(ini, u"Initial", u"EnableBluetooth") == 1 && hw.bluetooth) {
    WardenSetFlag(u"ENABLE_BT", 1);
    bluetoothEnabled_ = true;
  }
  if (Int(ini, u"Initial", u"EnableDUN") == 1) WardenSetFlag(u"ENABLE_DUN", 1);

  ApplyBacklight(ini);

  // Only the low byte is passed on: 300 would arrive as 44.
  lumApi_.SetVolumeRate(static_cast<ce::BYTE>(Int(ini, u"Initial", u"Volume") & 0xFF));
  // Only an exact 1 turns the tap on; other values, or a missing key, write 0 to both entries.
  const ce::DWORD tap = Int(ini, u"Initial", u"EnableTap") == 1 ? 0x10002u : 0u;
  WriteDwordExisting(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Key", tap);
  WriteDwordExisting(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", u"Screen", tap);
  lumApi_.AudioUpdateFromRegistry();

  navCaption_.clear();
  navClass_.clear();
  navPath_.clear();
  if (FileExists(ini)) {
    navCaption_ = Text(ini, u"Navigation", u"Caption", 260);
    navClass_ = Text(ini, u"Navigation", u"ClassName", 260);
    navPath_ = Text(ini, u"Navigation", u"Path", 260);
  } else {
    MissingFileBox(m_hWnd);
  }

  const char16_t* skuSection = hw.sku == 2 ? u"Initial_SKU2" : u"Initial_SKU1";
  ApplyLanguages(ini, skuSection);

  // Room for 31 characters and the zero, the same limit that ApplyTimeZone keeps for the standard
  // name.
  const std::u16string zone = Text(ini, skuSection, u"DefaultMeridian", 32);
  if (!zone.empty()) ApplyTimeZone(zone);

  WriteDwordExisting(ce::HKEY_LOCAL_MACHINE, u"nls\\overrides", u"TimeStyle",
                     static_cast<ce::DWORD>(Int(ini, u"Initial", u"TimeStyle", 12)));
  {
    ce::HKEY key;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"nls\\overrides", 0, 0, &key) == ce::ERROR_SUCCESS) {
      static constexpr char16_t kDateStyle[] = u"dd'/'MM'/'yyyy";
      // The stored value has a fixed 100 bytes: the 14 characters take 28, low byte first, and the
      // zeros after them end the string.
      uint8_t value[100] = {};
      for (size_t i = 0; i + 1 < sizeof kDateStyle / 2; ++i) {
        value[2 * i] = static_cast<uint8_t>(kDateStyle[i]);
        value[2 * i + 1] = static_cast<uint8_t>(kDateStyle[i] >> 8);
      }
      ce::RegSetValueEx(key, u"DateStyle", 0, ce::REG_SZ, value, sizeof value);
      ce::RegCloseKey(key);
    }
  }

  WardenSetFlag(u"DISABLE_SYS_LANG", static_cast<ce::DWORD>(Int(ini, skuSection, u"DisableLanugage")));
  WardenSetFlag(u"DISABLE_SYS_MERIDIAN", static_cast<ce::DWORD>(Int(ini, u"CustomizeSystem", u"DisableMeridian")));
  WardenSetFlag(u"ENABLE_ENT_VIDEO", static_cast<ce::DWORD>(Int(ini, u"CustomizeEnt", u"EnableVideo")));
  WardenSetFlag(u"ENABLE_ENT_DTV", static_cast<ce::DWORD>(Int(ini, u"CustomizeEnt", u"EnableDTV")));
  WardenSetFlag(u"ENABLE_ENT_MUSIC", static_cast<ce::DWORD>(Int(ini, u"CustomizeEnt", u"EnableMusic")));
  WardenSetFlag(u"ENABLE_ENT_PHOTO", static_cast<ce::DWORD>(Int(ini, u"CustomizeEnt", u"EnablePhoto")));
  WardenSetFlag(u"Freq_JPN", static_cast<ce::DWORD>(Int(ini, skuSection, u"FreqSettingJPN")));
}

// Sets the light through LumApi, stores the matching brightness and timeouts, then signals the
// change. It reads projectNumber_ and the Project_Define flag, so both must be set before the
// call.
void CWardenDlg::ApplyBacklight(const std::u16string& ini) {
  const int level = Int(ini, u"Initial", u"BackLightLevel");
  // The level indexes a table of seven; any other value is not a configuration: nothing is written.
  if (level < 0 || level >= kLevels) return;
  ce::HKEY key{};
  // The key is opened, not created. Without it the light is still set, but nothing is stored.
  const bool opened =
      ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, 0, &key) == ce::ERROR_SUCCESS;
  ce::HANDLE changed = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"BackLightChangeEvent");
  // Level 4 gives 45 from this table, 60 when the screen is not 480 wide, and 80 when it is 480
  // wide with project 5 or 501.
  const ce::DWORD* table = kWideScreenTable;
  if (ce::GetSystemMetrics(ce::SM_CXSCREEN) != 480) {
    table = kNarrowScreenTable;
  } else if (projectNumber_ == 5 || WardenGetFlag(u"Project_Define") == 501) {
    table = kBrightTable;
  }
  lumApi_.LcdLightSetValue(level, 2);
  if (opened) {
    auto put = [&](const char16_t* name, ce::DWORD v) {
      const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
      ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, b, 4);
    };
    put(u"BattBrightness", table[level]);
    put(u"ACBrightness", table[level]);
    put(u"BatteryTimeout", static_cast<ce::DWORD>(Int(ini, u"Initial", u"BackLightBatteryTimer")));
    put(u"ACTimeout", static_cast<ce::DWORD>(Int(ini, u"Initial", u"BackLightACTimer")));
    ce::RegCloseKey(key);
  }
  if (changed) {
    // Signalled only after the values are written and the key is closed, so a woken waiter finds
    // the new settings. The short sleep keeps this handle open meanwhile, since a named event
    // vanishes with its last handle.
    ce::SetEvent(changed);
    ce::Sleep(50);
    ce::CloseHandle(changed);
  }
}

// Stores the list of available languages, then the three defaults, then tells the other windows.
// The defaults are written and broadcast even when the list is left alone.
void CWardenDlg::ApplyLanguages(const std::u16string& ini, const char16_t* skuSection) {
  const int count = Int(ini, skuSection, u"LanguageNum");
  // More than 31 languages do not fit the list: the list is left as it was.
  if (count > 0 && count <= kMaxLanguages) {
    // Layout is the count, then one byte per language: languages 0, 2 and 5 are stored as 3, 0, 2,
    // 5.
    std::vector<uint8_t> value(static_cast<size_t>(count) + 1);
    value[0] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
      std::u16string key = u"Language";
      // The tens digit is added only from 10 on, giving "Language9" and then "Language10".
      if (i >= 10) key += static_cast<char16_t>(u'0' + i / 10);
      key += static_cast<char16_t>(u'0' + i % 10);
      value[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(Int(ini, skuSection, key.c_str()) & 0xFF);
    }
    ce::HKEY key;
    ce::DWORD disposition = 0;
    if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, nullptr, 0, 0, nullptr, &key,
                           &disposition) == ce::ERROR_SUCCESS) {
      ce::RegSetValueEx(key, u"AvailableLangs", 0, ce::REG_BINARY, value.data(), static_cast<ce::DWORD>(value.size()));
      ce::RegCloseKey(key);
    }
  }
  // Indices outside 0 to 29 fall back to 0, so 35 is stored as 0. Each default is judged on its
  // own.
  auto language = [&](const char16_t* name) {
    const int v = Int(ini, skuSection, name);
    return static_cast<ce::DWORD>(v >= 0 && v <= kMaxLanguageIndex ? v : 0);
  };
  const ce::DWORD text = language(u"DefaultText");
  const ce::DWORD voice = language(u"DefaultVoice");
  const ce::DWORD shellLanguage = language(u"DefaultShell");
  WriteDwordExisting(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"Text", text);
  WriteDwordExisting(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"Voice", voice);
  WriteDwordExisting(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang", shellLanguage);
  // Posted after the writes, so a receiver that reads the registry sees the new values, and
  // without waiting for other windows to handle it.
  ce::PostMessage(ce::HWND_BROADCAST, shell::WM_AP_LANGUAGE_CHANGED, shellLanguage,
                  static_cast<ce::LPARAM>(shellLanguage));
}

// The zone text is both the subkey to open and the standard name to set; an unknown zone leaves
// the clock settings alone.
void CWardenDlg::ApplyTimeZone(const std::u16string& zone) {
  const std::u16string path = u"Time Zones\\" + zone;
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ce::ERROR_SUCCESS) return;
  uint8_t tzi[kTziBytes] = {};
  ce::DWORD size = kTziBytes;
  const bool haveTzi =
      ce::RegQueryValueEx(key, u"TZI", nullptr, nullptr, tzi, &size) == ce::ERROR_SUCCESS && size == kTziBytes;
  // The query may fill 64 bytes, which is 32 characters; the 33rd element stays zero. Cutting at
  // index 31 then limits the name to what the record can hold with its terminator.
  char16_t daylightName[33] = {};
  ce::DWORD dltSize = 64;
  if (ce::RegQueryValueEx(key, u"Dlt", nullptr, nullptr, reinterpret_cast<ce::BYTE*>(daylightName), &dltSize) !=
      ce::ERROR_SUCCESS) {
    daylightName[0] = u'\0';
  }
  daylightName[31] = u'\0';
  ce::RegCloseKey(key);
  // A record without its 44 bytes describes no zone: nothing is set.
  if (!haveTzi) return;

  // The stored bytes keep the biases together, while this structure places names and dates between
  // them, so each field is decoded separately.
  ce::TIME_ZONE_INFORMATION record{};
  record.Bias = LittleInt(tzi);
  record.StandardBias = LittleInt(tzi + 4);
  record.DaylightBias = LittleInt(tzi + 8);
  record.StandardDate = LittleTime(tzi + 12);
  record.DaylightDate = LittleTime(tzi + 28);
  // Stops at 31 characters; the zero-initialised record supplies the terminator.
  for (size_t i = 0; i < zone.size() && i < 31; ++i) record.StandardName[i] = zone[i];
  for (size_t i = 0; i < 31 && daylightName[i] != u'\0'; ++i) record.DaylightName[i] = daylightName[i];
  // A daylight month of 0 means the zone has no changeover. Both dates and the bias are then
  // cleared together, because one date without the other is not a valid record.
  if (record.DaylightDate.wMonth == 0 || record.DaylightBias == 0) {
    record.StandardDate = ce::SYSTEMTIME{};
    record.DaylightDate = ce::SYSTEMTIME{};
    record.DaylightBias = 0;
  }
  ce::HKEY clock;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Clock", 0, nullptr, 0, 0, nullptr, &clock,
                         &disposition) == ce::ERROR_SUCCESS) {
    const uint8_t zero[4] = {};
    ce::RegSetValueEx(clock, u"AutoDST", 0, ce::REG_DWORD, zero, 4);
    ce::RegCloseKey(clock);
  }
  ce::SetMeridianInformation(&record);
  ce::SetDaylightTime(0);
  ce::Sleep(100);
}

}  // namespace warden
