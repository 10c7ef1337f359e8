// Backup of the user's settings into "RegBack.fdf".
#include <cstring>

#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/registry_backup_file.h"
#include "app_shell/lumapilib/registry_backup_keys.h"

namespace {

// Used by Collect when FMTransFreq cannot be read; the Freq_JPN platform flag picks between the
// two.
constexpr ce::DWORD kFmDefaultJapan = 760;
constexpr ce::DWORD kFmDefaultOther = 882;

// Reads a DWORD that must exist.
bool Required(const LumRegKey& key, ce::LPCWSTR name, uint32_t* field) {
  return Lum_Read_Dword(key.Get(), name, field) == ce::ERROR_SUCCESS;
}

void Optional(const LumRegKey& key, ce::LPCWSTR name, uint32_t* field, uint32_t fallback) {
  if (Lum_Read_Dword(key.Get(), name, field) != ce::ERROR_SUCCESS) *field = fallback;
}

// On entry *size is the room in field, on success the number of bytes read; a value larger than
// the room fails.
bool ReadBytes(const LumRegKey& key, ce::LPCWSTR name, uint8_t* field, ce::DWORD* size) {
  return ce::RegQueryValueEx(key.Get(), name, nullptr, nullptr, field, size) == ce::ERROR_SUCCESS;
}

// Fills the record group by group, one group per registry key. A key that cannot be opened skips
// its group, which keeps the zeros the caller put there; a required value missing from an opened
// key gives up the whole backup. The single LumRegKey serves all groups, since each Open closes
// the key before it.
bool Collect(RegistryBackupRecord* r) {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTouchKey) == ce::ERROR_SUCCESS) {
    ce::DWORD length = kCalibrationBytes;
    if (!ReadBytes(key, u"CalibrationData", r->calibration, &length)) return false;
    // The true length is kept because the restore writes back exactly this many bytes, not the
    // whole field.
    r->calibrationLength = length;
  }
  if (key.Open(ce::HKEY_CURRENT_USER, kVolumeKey) == ce::ERROR_SUCCESS) {
    if (!Required(key, u"Key", &r->keyClick) || !Required(key, u"Screen", &r->screenTap) ||
        !Required(key, u"Mute", &r->mute) || !Required(key, u"Volume", &r->volume)) {
      return false;
    }
    // These two may be absent without failing the backup, unlike the four values above.
    Optional(key, u"FMTransFreq", &r->fmFrequency,
             LumRegistryGetFlag(u"Freq_JPN") != 0 ? kFmDefaultJapan : kFmDefaultOther);
    Optional(key, u"FMTrans", &r->fmOn, 0);
  }
  if (key.Open(ce::HKEY_CURRENT_USER, kBacklightKey) == ce::ERROR_SUCCESS) {
    if (!Required(key, u"BatteryTimeout", &r->batteryTimeout) || !Required(key, u"ACTimeout", &r->acTimeout) ||
        !Required(key, u"UseBattery", &r->useBattery) || !Required(key, u"UseExt", &r->useExt) ||
        !Required(key, u"BattBrightness", &r->battBrightness) || !Required(key, u"ACBrightness", &r->acBrightness) ||
        !Required(key, u"TurnOnByTapping", &r->turnOnByTapping)) {
      return false;
    }
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kPowerTimeoutsKey) == ce::ERROR_SUCCESS) {
    if (!Required(key, u"ACUserIdle", &r->acUserIdle) || !Required(key, u"BattUserIdle", &r->battUserIdle)) {
      return false;
    }
  }
  if (key.Open(ce::HKEY_CURRENT_USER, kLanguageKey) == ce::ERROR_SUCCESS) {
    if (!Required(key, u"Text", &r->textLanguage) || !Required(key, u"Voice", &r->voiceLanguage) ||
        !Required(key, u"ShellLang", &r->shellLanguage)) {
      return false;
    }
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTimeKey) == ce::ERROR_SUCCESS) {
    ce::DWORD size = kTimeZoneBytes;
    if (!ReadBytes(key, u"MeridianInformation", r->timeZone, &size)) return false;
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kOverridesKey) == ce::ERROR_SUCCESS) {
    if (!Required(key, u"TimeStyle", &r->timeStyle)) return false;
    ce::DWORD size = kDateStyleBytes;
    // An unreadable style is not an error. The field is cleared in full, as a failed read may have
    // left something in it, and Restore takes two leading zero bytes to mean that there is no
    // style to write.
    if (!ReadBytes(key, u"DateStyle", r->dateStyle, &size)) std::memset(r->dateStyle, 0, kDateStyleBytes);
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kClockKey) == ce::ERROR_SUCCESS) Optional(key, u"AutoDST", &r->autoDst, 0);
  if (key.Open(ce::HKEY_CURRENT_USER, kFavouritesKey) == ce::ERROR_SUCCESS) {
    // Results are ignored on purpose of the loop: a button without a value keeps its 0 and the
    // others are still read.
    for (size_t i = 0; i < kFavouriteButtons; ++i) Lum_Read_Dword(key.Get(), kFavouriteNames[i], &r->favourites[i]);
    Lum_Read_Dword(key.Get(), u"FAV_BTN_COUNT", &r->favouriteCount);
  }
  return true;
}

}  // namespace

ce::BOOL LumBackupRegistry() {
  // Must start zeroed, as Collect leaves skipped groups untouched. The file is written only after
  // a complete collection, so a failed one never reaches Backup_File_Write.
  RegistryBackupRecord record{};
  if (!Collect(&record)) return 0;
  return Backup_File_Write(record) ? 1 : 0;
}
