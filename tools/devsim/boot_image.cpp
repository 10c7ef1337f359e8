/*
 * Writes the files and registry values a device needs before its first boot. The model file marks
 * a device that already has an image: when it exists, nothing else is written. Otherwise the model
 * text goes in first and the registry values follow, each one only where the device has none. For
 * the "configured" profile the calibration is added and the registry saved at the end. The helpers
 * turn numbers and texts into the byte layout the registry stores.
 */
#include "tools/devsim/boot_image.h"

#include <cstdint>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"

namespace devsim {
namespace {

// Creates the key when it is missing and, unless `overwrite` is set, leaves a value that is
// already there alone. The query asks for the size and no data, which is enough to learn whether
// the value exists. A key that cannot be opened is passed over in silence.
void PutBytes(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD type, const std::vector<uint8_t>& v,
              bool overwrite) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(root, path, 0, nullptr, 0, 0, nullptr, &key, &disposition) != ce::ERROR_SUCCESS) return;
  ce::DWORD size = 0;
  if (overwrite || ce::RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) != ce::ERROR_SUCCESS) {
    ce::RegSetValueEx(key, name, 0, type, v.data(), static_cast<ce::DWORD>(v.size()));
  }
  ce::RegCloseKey(key);
}

// Low byte first, whatever the host's own byte order: 885 (0x375) becomes 75 03 00 00.
std::vector<uint8_t> Dword(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// UTF-16 with the low byte first and a two-byte terminator, which counts in the value's size:
// "dd/MM/yyyy" has 10 characters and takes 22 bytes.
std::vector<uint8_t> Wide(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

void SeedDword(ce::HKEY root, const char16_t* path, const char16_t* name, uint32_t v) {
  PutBytes(root, path, name, ce::REG_DWORD, Dword(v), false);
}

// GMT with the European summer time rules: last Sunday of March and of October.
std::vector<uint8_t> GmtZone() {
  // The value is a fixed layout of 44 bytes: three 32-bit biases in minutes (12 bytes), then the
  // dates on which standard and daylight time begin (16 bytes each). The -60 is the daylight bias.
  std::vector<uint8_t> tzi;
  for (int32_t v : {0, 0, -60}) {
    const auto b = Dword(static_cast<uint32_t>(v));
    tzi.insert(tzi.end(), b.begin(), b.end());
  }
  // Eight 16-bit fields in the order year, month, weekday, day, hour, minute, second, millisecond.
  // With year 0 the date recurs each year: weekday 0 is Sunday and day 5 means the last one of the
  // month.
  auto time = [&](uint16_t month, uint16_t hour) {
    for (uint16_t w : {uint16_t{0}, month, uint16_t{0}, uint16_t{5}, hour, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
      tzi.push_back(static_cast<uint8_t>(w));
      tzi.push_back(static_cast<uint8_t>(w >> 8));
    }
  };
  // The start of standard time comes first in the layout. Both hours are local time before the
  // change: 02:00 summer time in October and 01:00 winter time in March are the same moment in
  // GMT.
  time(10, 2);
  time(3, 1);
  return tzi;
}

bool Exists(const std::u16string& path) { return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES; }

bool WriteText(const std::u16string& path, const std::string& text) {
  ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE) return false;
  ce::DWORD written = 0;
  const bool ok = ce::WriteFile(f, text.data(), static_cast<ce::DWORD>(text.size()), &written, nullptr);
  ce::CloseHandle(f);
  // A write that stops short counts as failed, even when the call itself succeeds.
  return ok && written == text.size();
}

}  // namespace

std::string DefaultModelText() {
  return "; ZUVovud.ini - devsim boot model (480x272)\r\n"
         "[CustomizeProject]\r\nProjectDefine=501\r\nOnOffPlaySound=0\r\n"
         "[Initial]\r\nEnableBluetooth=1\r\nEnableDUN=1\r\nBackLightLevel=4\r\nBackLightBatteryTimer=60\r\n"
         "BackLightACTimer=0\r\nVolume=6\r\nEnableTap=1\r\nTimeStyle=24\r\nFmUSA=0\r\nFmCustomize=0\r\n"
         "[Navigation]\r\nCaption=NavStub\r\nClassName=NavStubClass\r\nPath=\\MyFlashDisk\\NavStub\\NavStub.exe\r\n"
         "[Initial_SKU1]\r\nLanguageNum=8\r\nLanguage0=0\r\nLanguage1=1\r\nLanguage2=2\r\nLanguage3=3\r\n"
         "Language4=4\r\nLanguage5=5\r\nLanguage6=6\r\nLanguage7=24\r\nDefaultText=0\r\nDefaultVoice=0\r\n"
         "DefaultShell=0\r\nDefaultMeridian=GMT Standard Time\r\nDisableLanugage=0\r\nFreqSettingJPN=0\r\n"
         "[Initial_SKU2]\r\nLanguageNum=3\r\nLanguage0=0\r\nLanguage1=1\r\nLanguage2=2\r\nDefaultText=0\r\n"
         "DefaultVoice=0\r\nDefaultShell=0\r\nDefaultMeridian=GMT Standard Time\r\nDisableLanugage=0\r\n"
         "FreqSettingJPN=0\r\n"
         "[CustomizeSystem]\r\nDisableMeridian=0\r\n"
         "[CustomizeEnt]\r\nEnableVideo=1\r\nEnableDTV=0\r\nEnableMusic=1\r\nEnablePhoto=1\r\n"
         "[Shell]\r\nModelZQ6=PND-320\r\nModelZQ7=PND-480\r\nVersion=1.0.0\r\n";
}

std::string WriteBootImage(const std::string& profile) {
  const std::u16string folder = kShellFolder;
  ce::CreateDirectory(u"\\ShellDisk", nullptr);
  // The constant ends in a backslash for joining file names; it is taken off to name the folder
  // itself. Its parent has to be made first, as one call creates one level.
  ce::CreateDirectory(folder.substr(0, folder.size() - 1).c_str(), nullptr);
  ce::CreateDirectory(u"\\MyFlashDisk", nullptr);
  const std::u16string model = folder + u"ZUVovud.ini";
  if (Exists(model)) return {};  // an image is there already
  if (!WriteText(model, DefaultModelText())) return "cannot write the model file";

  const ce::HKEY cu = ce::HKEY_CURRENT_USER, lm = ce::HKEY_LOCAL_MACHINE;
  for (const auto* name : {u"Volume", u"Key", u"Screen", u"Mute", u"FMTrans", u"PhoneMute"}) {
    SeedDword(cu, u"ControlPanel\\Volume", name, 0);
  }
  SeedDword(cu, u"ControlPanel\\Volume", u"FMTransFreq", 885);
  for (const auto* name : {u"BatteryTimeout", u"ACTimeout", u"UseBattery", u"UseExt", u"BattBrightness",
                           u"ACBrightness", u"TurnOnByTapping", u"AutoChageBrightness"}) {
    SeedDword(cu, u"ControlPanel\\Backlight", name, 0);
  }
  for (const auto* name : {u"Text", u"Voice", u"ShellLang"}) SeedDword(cu, u"ControlPanel\\Language", name, 0);
  SeedDword(lm, u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts", u"ACUserIdle", 0);
  SeedDword(lm, u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts", u"BattUserIdle", 0);
  PutBytes(lm, u"Time", u"MeridianInformation", ce::REG_BINARY, std::vector<uint8_t>(172, 0), false);
  PutBytes(lm, u"Time Zones\\GMT Standard Time", u"TZI", ce::REG_BINARY, GmtZone(), false);
  PutBytes(lm, u"Time Zones\\GMT Standard Time", u"Dlt", ce::REG_SZ, Wide(u"GMT Daylight Time"), false);
  SeedDword(lm, u"nls\\overrides", u"TimeStyle", 12);
  PutBytes(lm, u"nls\\overrides", u"DateStyle", ce::REG_SZ, Wide(u"dd/MM/yyyy"), false);
  SeedDword(lm, u"Software\\Microsoft\\Clock", u"AutoDST", 1);
  PutBytes(lm, u"Drivers\\USB\\FunctionDrivers", u"DefaultClientDriver", ce::REG_SZ, Wide(u"Serial_Class"), false);
  PutBytes(lm, u"HARDWARE\\DEVICEMAP\\TOUCH", u"MaxX", ce::REG_DWORD, Dword(4095), false);
  PutBytes(lm, u"Platform", u"GpsVersion", ce::REG_SZ, Wide(u"NVQ_GPS_2.31*build7"), false);
  // Comes last so that the saved registry holds the values seeded above. A profile other than
  // "configured" leaves the device without a calibration from here and without a saved copy.
  if (profile == "configured") {
    // The saved settings of a device that has been set up (written beside the shell's programs).
    PutBytes(lm, u"HARDWARE\\DEVICEMAP\\TOUCH", u"CalibrationData", ce::REG_SZ,
             Wide(u"512,512 200,200 824,200 824,824 200,824"), false);
    if (!LumBackupRegistry()) return "cannot save the settings (RegBack.fdf)";
  }
  return {};
}

}  // namespace devsim
