// Restore of the user's settings from "RegBack.fdf", applying volume, backlight, time zone
// and daylight saving at once.
#include "app_shell/lumapilib/backlight_settings.h"
#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/registry_backup_file.h"
#include "app_shell/lumapilib/registry_backup_keys.h"
#include "app_shell/lumapilib/time_zone_record.h"
#include "ce/audio.h"
#include "ce/systime.h"

namespace {

// Writes DWORDs in order; false at the first failed write.
bool WriteAll(const LumRegKey& key, std::initializer_list<std::pair<ce::LPCWSTR, uint32_t>> values) {
  for (const auto& [name, value] : values) {
    if (Lum_Write_Dword(key.Get(), name, value) != ce::ERROR_SUCCESS) return false;
  }
  return true;
}

// Shared by the full restore and the calibration-only one. Writes only the length recorded at
// backup time, not the whole field.
bool WriteCalibration(const LumRegKey& key, const RegistryBackupRecord& r) {
  return ce::RegSetValueEx(key.Get(), u"CalibrationData", 0, ce::REG_SZ, r.calibration, r.calibrationLength) ==
         ce::ERROR_SUCCESS;
}

// Writes the groups in a fixed order and stops at the first failed required write. Nothing is
// rolled back, so after a false result the earlier groups already hold the restored values. A key
// that cannot be opened is skipped without failing.
bool Restore(const RegistryBackupRecord& r) {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTouchKey) == ce::ERROR_SUCCESS && !WriteCalibration(key, r)) return false;
  if (key.Open(ce::HKEY_CURRENT_USER, kVolumeKey) == ce::ERROR_SUCCESS) {
    if (!WriteAll(key, {{u"Key", r.keyClick},
                        {u"Screen", r.screenTap},
                        {u"Mute", r.mute},
                        {u"Volume", r.volume},
                        {u"FMTransFreq", r.fmFrequency},
                        {u"FMTrans", r.fmOn}})) {
      return false;
    }
    key.Close();
    // The registry value alone does not change the sound output. Setting the device too keeps both
    // in step; otherwise LumGetVolumeRate could find them different.
    ce::waveOutSetVolume(0, r.volume);
  }
  if (key.Open(ce::HKEY_CURRENT_USER, kBacklightKey) == ce::ERROR_SUCCESS) {
    // UseBattery and UseExt are kept in the file but not written back.
    if (!WriteAll(key, {{u"BatteryTimeout", r.batteryTimeout},
                        {u"ACTimeout", r.acTimeout},
                        {u"BattBrightness", r.battBrightness},
                        {u"ACBrightness", r.acBrightness},
                        {u"TurnOnByTapping", r.turnOnByTapping}})) {
      return false;
    }
    key.Close();
    // Runs after the values are written and the key is closed, so the load comes when the restored
    // values are already in place.
    BacklightSettings settings;
    Backlight_Load(&settings);
    Backlight_Save(settings);
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kPowerTimeoutsKey) == ce::ERROR_SUCCESS &&
      !WriteAll(key, {{u"ACUserIdle", r.acUserIdle}, {u"BattUserIdle", r.battUserIdle}})) {
    return false;
  }
  if (key.Open(ce::HKEY_CURRENT_USER, kLanguageKey) == ce::ERROR_SUCCESS &&
      !WriteAll(key, {{u"Text", r.textLanguage}, {u"Voice", r.voiceLanguage}, {u"ShellLang", r.shellLanguage}})) {
    return false;
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTimeKey) == ce::ERROR_SUCCESS &&
      ce::RegSetValueEx(key.Get(), u"MeridianInformation", 0, ce::REG_BINARY, r.timeZone, kTimeZoneBytes) !=
          ce::ERROR_SUCCESS) {
    return false;
  }
  key.Close();
  // The zone is decoded from the record, not read back from the registry, so it is set even when
  // the key above could not be opened.
  const ce::TIME_ZONE_INFORMATION zone = Time_Zone_Decode(r.timeZone);
  ce::SetMeridianInformation(&zone);
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kOverridesKey) == ce::ERROR_SUCCESS) {
    if (!WriteAll(key, {{u"TimeStyle", r.timeStyle}})) return false;
    // The style is UTF-16 text, so two zero bytes are an empty string, while "d" is stored as 0x64
    // 0x00 and counts as present. An empty one is not written, which leaves the device's current
    // DateStyle as it is.
    const bool dateStyleEmpty = r.dateStyle[0] == 0 && r.dateStyle[1] == 0;
    if (!dateStyleEmpty &&
        ce::RegSetValueEx(key.Get(), u"DateStyle", 0, ce::REG_SZ, r.dateStyle, kDateStyleBytes) != ce::ERROR_SUCCESS) {
      return false;
    }
  }
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kClockKey) == ce::ERROR_SUCCESS) {
    if (!WriteAll(key, {{u"AutoDST", r.autoDst}})) return false;
    key.Close();
    // Applies the flag to the running system; any non-zero value turns it on.
    ce::SetAutoDaylightTime(r.autoDst != 0 ? ce::TRUE : ce::FALSE);
  }
  // The only group whose key is created when missing. Its writes are not checked, so a failed
  // button does not fail the restore.
  if (key.Create(ce::HKEY_CURRENT_USER, kFavouritesKey) == ce::ERROR_SUCCESS) {
    for (size_t i = 0; i < kFavouriteButtons; ++i) Lum_Write_Dword(key.Get(), kFavouriteNames[i], r.favourites[i]);
    Lum_Write_Dword(key.Get(), u"FAV_BTN_COUNT", r.favouriteCount);
  }
  return true;
}

}  // namespace

ce::BOOL LumRestoreRegistry() {
  RegistryBackupRecord record{};
  // An unreadable file ends here, before any registry value has been touched.
  if (!Backup_File_Read(&record)) return 0;
  return Restore(record) ? 1 : 0;
}

ce::BOOL LumRestoreCalibrationReg() {
  RegistryBackupRecord record{};
  if (!Backup_File_Read(&record)) return 0;
  LumRegKey key;
  // A key that cannot be opened counts as success with nothing written, in line with Restore,
  // which skips it too.
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kTouchKey) != ce::ERROR_SUCCESS) return 1;
  return WriteCalibration(key, record) ? 1 : 0;
}
