// "RegBack.fdf": every field of the 704-byte record through a backup and a restore, the
// defaults and required values of the backup, and files that are refused.
#include <cstring>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/audio.h"
#include "ce/sim/audio.h"
#include "ce/systime.h"

namespace lumtest {
namespace {

using ce::HKEY_CURRENT_USER;
using ce::HKEY_LOCAL_MACHINE;

// The backup takes shape under this name plus ".tmp" and is then renamed, so the tests below look
// at both names.
constexpr const char16_t* kBackupPath = u"\\ShellDisk\\Shell\\RegBack.fdf";
// The key paths carry no root. Each use pairs them with HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE,
// and a wrong pairing would seed a key that the backup does not read.
constexpr const char16_t* kTouch = u"HARDWARE\\DEVICEMAP\\TOUCH";
constexpr const char16_t* kVolume = u"ControlPanel\\Volume";
constexpr const char16_t* kBacklight = u"ControlPanel\\Backlight";
constexpr const char16_t* kTimeouts = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
constexpr const char16_t* kLanguage = u"ControlPanel\\Language";
constexpr const char16_t* kTime = u"Time";
constexpr const char16_t* kOverrides = u"nls\\overrides";
constexpr const char16_t* kClock = u"Software\\Microsoft\\Clock";
constexpr const char16_t* kFavourites = u"Software\\StartdeckFavBtn";

// A DWORD of the record: where it lives in the registry and at which offset of the file.
struct DwordField {
  ce::HKEY root;
  const char16_t* key;
  const char16_t* name;
  // Byte offset in the file, where the value stands as four bytes, low byte first.
  size_t offset;
  // Seeded into the registry, then expected in the file and, if writtenBack is set, in the
  // registry again after a restore.
  uint32_t value;
  // False for a value that the backup records but the restore must leave as it finds it in the
  // registry.
  bool writtenBack;
};

// One table drives seeding, the file check, the overwriting and the check after the restore, so a
// new DWORD needs only a row here. The offsets skip 204, 260, 272, 276 and 280, which the
// round-trip test expects to be zero.
const std::vector<DwordField>& DwordFields() {
  static const std::vector<DwordField> fields = {
      {HKEY_CURRENT_USER, kVolume, u"FMTransFreq", 208, 1005, true},
      {HKEY_CURRENT_USER, kVolume, u"Volume", 212, 0x9999'9999, true},
      {HKEY_CURRENT_USER, kVolume, u"Key", 216, 2, true},
      {HKEY_CURRENT_USER, kVolume, u"Screen", 220, 3, true},
      {HKEY_CURRENT_USER, kVolume, u"Mute", 224, 4, true},
      {HKEY_CURRENT_USER, kVolume, u"FMTrans", 228, 1, true},
      {HKEY_CURRENT_USER, kBacklight, u"BatteryTimeout", 232, 30, true},
      {HKEY_CURRENT_USER, kBacklight, u"ACTimeout", 236, 120, true},
      {HKEY_CURRENT_USER, kBacklight, u"UseBattery", 240, 1, false},
      {HKEY_CURRENT_USER, kBacklight, u"UseExt", 244, 1, false},
      {HKEY_CURRENT_USER, kBacklight, u"BattBrightness", 248, 45, true},
      {HKEY_CURRENT_USER, kBacklight, u"ACBrightness", 252, 86, true},
      {HKEY_CURRENT_USER, kBacklight, u"TurnOnByTapping", 256, 1, true},
      {HKEY_LOCAL_MACHINE, kTimeouts, u"ACUserIdle", 264, 600, true},
      {HKEY_LOCAL_MACHINE, kTimeouts, u"BattUserIdle", 268, 180, true},
      {HKEY_CURRENT_USER, kLanguage, u"Text", 284, 5, true},
      {HKEY_CURRENT_USER, kLanguage, u"Voice", 288, 6, true},
      {HKEY_CURRENT_USER, kLanguage, u"ShellLang", 292, 7, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_1ST_IBTN_ID", 296, 11, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_2ND_IBTN_ID", 300, 12, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_3RD_IBTN_ID", 304, 13, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_4TH_IBTN_ID", 308, 14, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_5TH_IBTN_ID", 312, 15, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_6TH_IBTN_ID", 316, 16, true},
      {HKEY_CURRENT_USER, kFavourites, u"FAV_BTN_COUNT", 320, 6, true},
      {HKEY_LOCAL_MACHINE, kOverrides, u"TimeStyle", 496, 24, true},
      {HKEY_LOCAL_MACHINE, kClock, u"AutoDST", 600, 1, true},
  };
  return fields;
}

// Gives the bytes as the registry stores them, low byte of each unit first. For example, u"0,0"
// with its terminator becomes 8 bytes. Without the terminator the value ends at its last
// character, which the 150-byte calibration test relies on.
std::vector<uint8_t> Utf16Bytes(const std::u16string& text, bool terminator) {
  std::vector<uint8_t> b;
  for (char16_t c : text) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminator) b.insert(b.end(), {0, 0});
  return b;
}

// Central European time: daylight time from the last Sunday of March to the last of October.
ce::TIME_ZONE_INFORMATION Berlin() {
  ce::TIME_ZONE_INFORMATION z{};
  // UTC is local time plus the bias, so -60 minutes means one hour ahead of UTC.
  z.Bias = -60;
  const std::u16string standard = u"W. Europe Standard Time";
  const std::u16string daylight = u"W. Europe Daylight Time";
  std::copy(standard.begin(), standard.end(), z.StandardName);
  std::copy(daylight.begin(), daylight.end(), z.DaylightName);
  // Year 0 makes this a yearly rule rather than a date: month 10, weekday 0 (Sunday), day 5 for
  // the last such weekday of the month, at 3:00 local time. The daylight rule below reads the same
  // way for March at 2:00.
  z.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};
  z.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};
  // Added to Bias while daylight time runs: -60 + -60 = -120, two hours ahead of UTC.
  z.DaylightBias = -60;
  return z;
}

// Lays the zone out at fixed offsets instead of copying the struct's memory. The parts are 4
// (bias) + 64 (name) + 16 (date) + 4 (bias), then 64 + 16 + 4 for daylight time, 172 bytes in all.
std::vector<uint8_t> ZoneBytes(const ce::TIME_ZONE_INFORMATION& z) {
  std::vector<uint8_t> b(172);
  auto put32 = [&](size_t at, int32_t v) {
    // The cast to unsigned comes before the shift, so a negative bias gives its two's complement
    // bytes: -60 becomes C4 FF FF FF.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto putDate = [&](size_t at, const ce::SYSTEMTIME& t) {
    // The weekday comes before the day of the month, as in SYSTEMTIME. Swapping them would still
    // give 16 bytes but another rule.
    const uint16_t w[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    for (int i = 0; i < 8; ++i) put16(at + 2 * i, w[i]);
  };
  put32(0, z.Bias);
  // All 32 units of both names are copied, including the zeros after the text, because the whole
  // 172 bytes are compared.
  for (int i = 0; i < 32; ++i) {
    put16(4 + 2 * i, z.StandardName[i]);
    put16(88 + 2 * i, z.DaylightName[i]);
  }
  putDate(68, z.StandardDate);
  put32(84, z.StandardBias);
  putDate(152, z.DaylightDate);
  put32(168, z.DaylightBias);
  return b;
}

const std::u16string kCalibration = u"512,512 200,200 824,200 824,824 200,824 600,400 100,";  // 53 chars
const std::u16string kDateStyle = u"dd.MM.yyyy";

// Puts in place everything that a backup needs to succeed. The tests call it first and then remove
// or change single values, so that a failure has one known cause.
void SeedAll() {
  for (const DwordField& f : DwordFields()) SetDword(f.root, f.key, f.name, f.value);
  SetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData", ce::REG_SZ, Utf16Bytes(kCalibration, true));
  SetBytes(HKEY_LOCAL_MACHINE, kTime, u"MeridianInformation", ce::REG_BINARY, ZoneBytes(Berlin()));
  SetBytes(HKEY_LOCAL_MACHINE, kOverrides, u"DateStyle", ce::REG_SZ, Utf16Bytes(kDateStyle, true));
}

// Returns an empty string for a file that cannot be opened as well as for an empty one. Callers
// that need the difference must check the size or the result of the backup.
std::string ReadDeviceFile(const std::u16string& path) {
  std::string bytes;
  ce::HANDLE f =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE) return bytes;
  char buffer[1024];
  // ReadFile succeeds with a count of zero at the end of the file, so the loop has to test the
  // count as well as the result.
  ce::DWORD n = 0;
  while (ce::ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  ce::CloseHandle(f);
  return bytes;
}

// Each char passes through uint8_t first, since a signed char 0x99 would otherwise widen to
// 0xFFFFFF99 and spoil the upper bytes. The top byte is widened to 32 unsigned bits before its
// shift for the same kind of value. The caller must make sure that at + 3 lies inside the string.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

class LumApiBackup : public LumApiFixture {
 protected:
  // The pointer type comes from the header's declaration and follows any change to it, but the
  // name in quotes is only looked up when the test runs. The tests call these wrappers inside
  // InShell.
  ce::BOOL Backup() { return Bind<decltype(&LumBackupRegistry)>("LumBackupRegistry")(); }
  ce::BOOL Restore() { return Bind<decltype(&LumRestoreRegistry)>("LumRestoreRegistry")(); }
  ce::BOOL RestoreCalibration() { return Bind<decltype(&LumRestoreCalibrationReg)>("LumRestoreCalibrationReg")(); }
};

// Checks the file by raw offsets as well as the registry after the restore. A round trip alone
// would not notice two fields swapped in the same way when writing and when reading.
TEST_F(LumApiBackup, EveryFieldGoesThroughTheFileAndBackIntoRegistryVolumeZoneAndDaylightSwitch) {
  InShell([&] {
    SeedAll();
    ASSERT_EQ(Backup(), 1);
    const std::string file = ReadDeviceFile(kBackupPath);
    // An assertion that stops the test, because the reads below index the string without a bounds
    // check.
    ASSERT_EQ(file.size(), 704u);
    for (const DwordField& f : DwordFields()) EXPECT_EQ(Le32(file, f.offset), f.value) << "offset " << f.offset;
    const std::vector<uint8_t> calibration = Utf16Bytes(kCalibration, true);
    // The length at offset 200 counts bytes, terminator included: 52 characters and the terminator
    // are 53 units, so 106.
    EXPECT_EQ(Le32(file, 200), calibration.size());
    EXPECT_EQ(file.substr(0, calibration.size()), std::string(calibration.begin(), calibration.end()));
    const std::vector<uint8_t> zone = ZoneBytes(Berlin());
    // The zone fills 324 to 495, right up to TimeStyle at 496.
    EXPECT_EQ(file.substr(324, 172), std::string(zone.begin(), zone.end()));
    const std::vector<uint8_t> date = Utf16Bytes(kDateStyle, true);
    // The date style's field runs from 500 to 599, before AutoDST at 600. This text takes 22 bytes
    // of it.
    EXPECT_EQ(file.substr(500, date.size()), std::string(date.begin(), date.end()));
    for (size_t unused : {204u, 260u, 272u, 276u, 280u}) EXPECT_EQ(Le32(file, unused), 0u) << unused;
    EXPECT_EQ(file.substr(604), std::string(100, '\0'));

    // Everything changes; UseBattery and UseExt hold values the restore must keep.
    for (const DwordField& f : DwordFields()) SetDword(f.root, f.key, f.name, f.writtenBack ? 0 : 3);
    SetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData", ce::REG_SZ, Utf16Bytes(u"0,0", true));
    SetBytes(HKEY_LOCAL_MACHINE, kTime, u"MeridianInformation", ce::REG_BINARY, std::vector<uint8_t>(172, 0));
    SetBytes(HKEY_LOCAL_MACHINE, kOverrides, u"DateStyle", ce::REG_SZ, Utf16Bytes(u"M/d/yy", true));
    // Silences the device itself, so the volume check after the restore passes only if the restore
    // also sets the sound driver and not just the registry value.
    ce::waveOutSetVolume(0, 0);

    ASSERT_EQ(Restore(), 1);
    for (const DwordField& f : DwordFields()) {
      // The message shows the first four units of the name. Even the shortest, "Key", has that
      // many with its terminator.
      EXPECT_EQ(GetDword(f.root, f.key, f.name), f.writtenBack ? f.value : 3) << std::string(f.name, f.name + 4);
    }
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData"), calibration);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, kTime, u"MeridianInformation"), zone);
    // The restored value is longer than the seeded one: 22 bytes of text and terminator, then 78
    // zeros.
    std::vector<uint8_t> dateStored = date;
    dateStored.resize(100, 0);  // all 100 bytes go back
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, kOverrides, u"DateStyle"), dateStored);

    // The low and high 16 bits are the left and right channels, each at 0x9999 of 0xFFFF, or 60
    // percent.
    EXPECT_EQ(ce::sim::GetAudioState(*device_).volume, 0x9999'9999u);
    ce::TIME_ZONE_INFORMATION now{};
    // The device boots on 1 July: with the automatic switch on, the zone's rules give daylight time.
    EXPECT_EQ(ce::GetTimeZoneInformation(&now), ce::TIME_ZONE_ID_DAYLIGHT);
    // Bias stays at the zone's base value even in daylight time, as the daylight part is reported
    // separately in DaylightBias.
    EXPECT_EQ(now.Bias, -60);
    EXPECT_EQ(std::u16string(now.StandardName), u"W. Europe Standard Time");
  });
}

TEST_F(LumApiBackup, MissingValuesTakeTheirDefaultsOrFailTheBackupLeavingTheOldFile) {
  InShell([&] {
    SeedAll();
    ce::HKEY key;
    ASSERT_EQ(ce::RegOpenKeyEx(HKEY_CURRENT_USER, kVolume, 0, ce::KEY_ALL_ACCESS, &key), 0);
    ce::RegDeleteValue(key, u"FMTransFreq");
    ce::RegCloseKey(key);
    // The default for a missing FMTransFreq depends on Freq_JPN: 760 when it is 1, 882 when it is
    // 0. The second pass also needs the first backup to have left the registry alone, since a
    // stored 760 would be found there instead.
    for (auto [japan, expected] : {std::pair{1u, 760u}, {0u, 882u}}) {
      SetDword(HKEY_LOCAL_MACHINE, u"Platform", u"Freq_JPN", japan);
      ASSERT_EQ(Backup(), 1);
      EXPECT_EQ(Le32(ReadDeviceFile(kBackupPath), 208), expected);
    }
    const std::string before = ReadDeviceFile(kBackupPath);

    ASSERT_EQ(ce::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTimeouts, 0, ce::KEY_ALL_ACCESS, &key), 0);
    ce::RegDeleteValue(key, u"BattUserIdle");
    ce::RegCloseKey(key);
    // Makes the registry differ from the last good backup. Otherwise a backup that wrongly
    // replaced the file could write the same bytes, and the comparison would not show it.
    SetDword(HKEY_CURRENT_USER, kVolume, u"Volume", 1);
    EXPECT_EQ(Backup(), 0);
    EXPECT_EQ(ReadDeviceFile(kBackupPath), before);

    // Puts the required value back, so the next failure can come only from the missing
    // calibration.
    SetDword(HKEY_LOCAL_MACHINE, kTimeouts, u"BattUserIdle", 1);
    ASSERT_EQ(ce::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTouch, 0, ce::KEY_ALL_ACCESS, &key), 0);
    ce::RegDeleteValue(key, u"CalibrationData");
    ce::RegCloseKey(key);
    EXPECT_EQ(Backup(), 0);  // the touch key without its calibration
    EXPECT_EQ(ReadDeviceFile(kBackupPath), before);
    // A failed backup must not leave its temporary file behind either.
    EXPECT_EQ(ce::GetFileAttributes(u"\\ShellDisk\\Shell\\RegBack.fdf.tmp"), ce::INVALID_FILE_ATTRIBUTES);
  });
}

// A new backup that cannot take the old one's name (its temporary file is held open elsewhere)
// fails and leaves the old backup as it was.
TEST_F(LumApiBackup, AFailedRenameKeepsTheOldBackup) {
  InShell([&] {
    SeedAll();
    ASSERT_EQ(Backup(), 1);
    const std::string before = ReadDeviceFile(kBackupPath);
    SetDword(HKEY_CURRENT_USER, kVolume, u"Volume", 1);
    // The share flags let another handle write to the file but do not allow it to be renamed while
    // this one is open, so the backup fails at its last step.
    const ce::HANDLE holder = ce::CreateFile(u"\\ShellDisk\\Shell\\RegBack.fdf.tmp", ce::GENERIC_READ,
                                             ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr, ce::CREATE_ALWAYS,
                                             ce::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, ce::INVALID_HANDLE_VALUE);
    EXPECT_EQ(Backup(), 0);
    ce::CloseHandle(holder);
    EXPECT_EQ(ReadDeviceFile(kBackupPath), before) << "the old backup is still there";
    // With the holder closed the same call succeeds, and the file now differs from the old one by
    // the Volume of 1.
    EXPECT_EQ(Backup(), 1);
    EXPECT_NE(ReadDeviceFile(kBackupPath), before);
  });
}

TEST_F(LumApiBackup, MissingTruncatedZeroedOrOverlongFilesAreRefusedWithNothingChangedAndTheDamageSaid) {
  InShell([&] {
    SeedAll();
    ASSERT_EQ(Backup(), 1);
    std::string good = ReadDeviceFile(kBackupPath);
    // No seeded value is 77, so a field that a refused restore wrote from the file would show.
    for (const DwordField& f : DwordFields()) SetDword(f.root, f.key, f.name, 77);
    std::string badLength = good;
    // Changes only the low byte of the length, from 106 to 201, one more than the 200 bytes before
    // it. The file keeps its 704 bytes, so the size check cannot be what refuses it.
    badLength[200] = static_cast<char>(201);  // a calibration longer than its field

    struct Case {
      std::string file;  // empty: no file at all
      const char* said;  // what the debug output says of it; null: nothing
    };
    const Case cases[] = {
        {std::string(), nullptr},
        {good.substr(0, 700), "RegBack.fdf is 700 bytes, not 704: damaged, settings not restored"},
        {std::string(1, '\x07'), "RegBack.fdf is 1 bytes, not 704: damaged"},
        {good + "x", "RegBack.fdf is 705 bytes, not 704: damaged"},
        {std::string(704, '\0'), "RegBack.fdf holds only zero bytes: damaged, settings not restored"},
        {badLength, "RegBack.fdf gives a calibration of 201 bytes, beyond 200: damaged"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file.size());
      if (c.file.empty()) {
        // The file must exist here, which holds because this case comes first, straight after the
        // good backup.
        ASSERT_TRUE(ce::DeleteFile(kBackupPath));
      } else {
        WriteDeviceFile(kBackupPath, c.file);
      }
      // Marks the end of the log so far, so that a message from an earlier case cannot satisfy
      // this one.
      const size_t logged = device_->DebugLog().size();
      EXPECT_EQ(Restore(), 0);
      EXPECT_EQ(RestoreCalibration(), 0);
      for (const DwordField& f : DwordFields()) EXPECT_EQ(GetDword(f.root, f.key, f.name), 77);
      EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData"), Utf16Bytes(kCalibration, true));
      std::string said;
      const std::vector<std::string> log = device_->DebugLog();
      for (size_t i = logged; i < log.size(); ++i) said += log[i];
      if (c.said == nullptr) {
        // Having no backup is not damage, so the file must not be mentioned at all.
        EXPECT_EQ(said.find("RegBack.fdf"), std::string::npos) << said;
      } else {
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
      }
    }
  });
}

TEST_F(LumApiBackup, CalibrationOfAnyLengthUpTo200BytesComesBackExactlyAndAnEmptyDateStyleIsLeft) {
  InShell([&] {
    SeedAll();
    // 75 units without a terminator are 150 bytes. A restore that added a terminator or filled the
    // field to 200 bytes would fail the exact comparison below.
    const std::vector<uint8_t> text150 = Utf16Bytes(std::u16string(75, u'7'), false);
    SetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData", ce::REG_SZ, text150);
    ce::HKEY key;
    ASSERT_EQ(ce::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kOverrides, 0, ce::KEY_ALL_ACCESS, &key), 0);
    ce::RegDeleteValue(key, u"DateStyle");
    ce::RegCloseKey(key);
    ASSERT_EQ(Backup(), 1);
    EXPECT_EQ(Le32(ReadDeviceFile(kBackupPath), 200), 150u);

    SetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData", ce::REG_SZ, Utf16Bytes(u"new", true));
    // A style set after the backup. The file's field is empty, and a restore that copied it would
    // wipe this one.
    SetBytes(HKEY_LOCAL_MACHINE, kOverrides, u"DateStyle", ce::REG_SZ, Utf16Bytes(u"yy-MM-dd", true));
    EXPECT_EQ(RestoreCalibration(), 1);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, kTouch, u"CalibrationData"), text150);
    EXPECT_EQ(Restore(), 1);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, kOverrides, u"DateStyle"), Utf16Bytes(u"yy-MM-dd", true));

    ASSERT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, kTouch), 0);
    EXPECT_EQ(RestoreCalibration(), 1);  // no touch key: nothing to do
    // Opening must fail: the restore reported success without creating the key again.
    ASSERT_NE(ce::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTouch, 0, ce::KEY_ALL_ACCESS, &key), 0);
  });
}

}  // namespace
}  // namespace lumtest
