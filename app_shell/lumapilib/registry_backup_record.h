// "RegBack.fdf": one 704-byte record of the user's settings, integers little-endian, texts
// UTF-16, no header and no checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Backup_File_Read accepts a file of exactly this length, so a new size makes existing backups
// unreadable.
inline constexpr size_t kRegistryBackupSize = 704;
inline constexpr size_t kCalibrationBytes = 200;
inline constexpr size_t kTimeZoneBytes = 172;
inline constexpr size_t kDateStyleBytes = 100;
inline constexpr size_t kFavouriteButtons = 6;

// Each member is a 4-byte word or a byte array whose size is a multiple of 4, so there is no
// padding and a member's offset in memory is also its offset in the file. The encoder and decoder
// take their offsets from here, so moving or resizing a member changes the file format.
struct RegistryBackupRecord {
  uint8_t calibration[kCalibrationBytes];  // HKLM\HARDWARE\DEVICEMAP\TOUCH CalibrationData
  // At most kCalibrationBytes in a usable record; Backup_File_Read returns false for a larger
  // value, though it has filled the record by then.
  uint32_t calibrationLength;              // bytes of it as read
  // The number in an unused name is its offset, here 200 + 4. These members are encoded and
  // decoded like the others, so whatever they hold survives a round trip.
  uint32_t unused204;
  uint32_t fmFrequency;      // HKCU\ControlPanel\Volume FMTransFreq (0.1 MHz)
  uint32_t volume;           // Volume
  uint32_t keyClick;         // Key
  uint32_t screenTap;        // Screen
  uint32_t mute;             // Mute
  uint32_t fmOn;             // FMTrans
  uint32_t batteryTimeout;   // HKCU\ControlPanel\Backlight BatteryTimeout
  uint32_t acTimeout;        // ACTimeout
  uint32_t useBattery;       // UseBattery
  uint32_t useExt;           // UseExt
  uint32_t battBrightness;   // BattBrightness
  uint32_t acBrightness;     // ACBrightness
  uint32_t turnOnByTapping;  // TurnOnByTapping
  uint32_t unused260;
  uint32_t acUserIdle;    // HKLM\SYSTEM\CurrentControlSet\Control\Power\Timeouts ACUserIdle
  uint32_t battUserIdle;  // BattUserIdle
  uint32_t unused272[3];
  uint32_t textLanguage;                   // HKCU\ControlPanel\Language Text
  uint32_t voiceLanguage;                  // Voice
  uint32_t shellLanguage;                  // ShellLang
  // Six words from offset 296, so the count that follows lies at 296 + 24 = 320.
  uint32_t favourites[kFavouriteButtons];  // HKCU\Software\StartdeckFavBtn FAV_1ST_IBTN_ID ...
  uint32_t favouriteCount;                 // FAV_BTN_COUNT
  // Copied as raw bytes with no conversion of the integers inside; 324 + 172 puts timeStyle at
  // 496.
  uint8_t timeZone[kTimeZoneBytes];        // HKLM\Time MeridianInformation
  uint32_t timeStyle;                      // HKLM\nls\overrides TimeStyle
  // Room for 50 UTF-16 units, any terminator included.
  uint8_t dateStyle[kDateStyleBytes];      // DateStyle
  uint32_t autoDst;                        // HKLM\Software\Microsoft\Clock AutoDST
  uint8_t unused604[100];
};

// These checks pin the file layout: a member inserted, dropped or resized stops the build instead
// of quietly shifting the settings in files already saved. A new setting can take over an unused
// word without moving anything.
static_assert(sizeof(RegistryBackupRecord) == kRegistryBackupSize);
static_assert(offsetof(RegistryBackupRecord, calibrationLength) == 200);
static_assert(offsetof(RegistryBackupRecord, fmFrequency) == 208);
static_assert(offsetof(RegistryBackupRecord, volume) == 212);
static_assert(offsetof(RegistryBackupRecord, keyClick) == 216);
static_assert(offsetof(RegistryBackupRecord, screenTap) == 220);
static_assert(offsetof(RegistryBackupRecord, mute) == 224);
static_assert(offsetof(RegistryBackupRecord, fmOn) == 228);
static_assert(offsetof(RegistryBackupRecord, batteryTimeout) == 232);
static_assert(offsetof(RegistryBackupRecord, acTimeout) == 236);
static_assert(offsetof(RegistryBackupRecord, useBattery) == 240);
static_assert(offsetof(RegistryBackupRecord, useExt) == 244);
static_assert(offsetof(RegistryBackupRecord, battBrightness) == 248);
static_assert(offsetof(RegistryBackupRecord, acBrightness) == 252);
static_assert(offsetof(RegistryBackupRecord, turnOnByTapping) == 256);
static_assert(offsetof(RegistryBackupRecord, acUserIdle) == 264);
static_assert(offsetof(RegistryBackupRecord, battUserIdle) == 268);
static_assert(offsetof(RegistryBackupRecord, textLanguage) == 284);
static_assert(offsetof(RegistryBackupRecord, voiceLanguage) == 288);
static_assert(offsetof(RegistryBackupRecord, shellLanguage) == 292);
static_assert(offsetof(RegistryBackupRecord, favourites) == 296);
static_assert(offsetof(RegistryBackupRecord, favouriteCount) == 320);
static_assert(offsetof(RegistryBackupRecord, timeZone) == 324);
static_assert(offsetof(RegistryBackupRecord, timeStyle) == 496);
static_assert(offsetof(RegistryBackupRecord, dateStyle) == 500);
static_assert(offsetof(RegistryBackupRecord, autoDst) == 600);
// The last member fills the record to its end: 604 + 100 = 704.
static_assert(offsetof(RegistryBackupRecord, unused604) == 604);

using RegistryBackupBytes = std::array<uint8_t, kRegistryBackupSize>;

// Field by field, little-endian.
RegistryBackupBytes Backup_Record_Encode(const RegistryBackupRecord& r);
// The result has every member set, since the field list covers the whole record.
RegistryBackupRecord Backup_Record_Decode(const RegistryBackupBytes& bytes);
