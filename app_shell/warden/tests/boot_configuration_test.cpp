// The model file into the registry at Warden's boot, over INI fixtures and a fake SKU.
#include <functional>

#include "app_shell/warden/tests/shell_test_device.h"
#include "ce/dialogs.h"
#include "ce/systime.h"

namespace shelltest {
namespace {

// One boot with its model file, hardware and expected registry. The name also matters to the test
// body, which compares it to choose extra expectations.
struct BootCase {
  const char* name;
  std::string model;  // file bytes
  uint32_t sku = 1;
  bool bluetooth = true;
  std::function<void()> check;  // on a guest thread after the boot
};

// `from` must occur in the text. If the model fixture changes and it no longer does, replace
// throws instead of quietly testing the unchanged file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

constexpr const char16_t* kLanguage = u"ControlPanel\\Language";

// Seeds the keys the step opens without creating them, and a few values it must leave.
void Seed() {
  // The odd values, such as brightness 33, ENABLE_BT 7 and the list {1, 7}, differ from what the
  // cases write, so an untouched value can be told from a written one.
  const ce::HKEY cu = ce::HKEY_CURRENT_USER, lm = ce::HKEY_LOCAL_MACHINE;
  SetValue(cu, u"ControlPanel\\Volume", u"Volume", ce::REG_DWORD, Dword(0));
  SetValue(cu, u"ControlPanel\\Backlight", u"BattBrightness", ce::REG_DWORD, Dword(33));
  SetValue(cu, kLanguage, u"ShellLang", ce::REG_DWORD, Dword(9));
  SetValue(cu, kLanguage, u"AvailableLangs", ce::REG_BINARY, {1, 7});
  SetValue(lm, u"nls\\overrides", u"TimeStyle", ce::REG_DWORD, Dword(12));
  SetValue(lm, u"Platform", u"ENABLE_BT", ce::REG_DWORD, Dword(7));
  std::vector<uint8_t> tzi;
  // Bias, standard bias and daylight bias in minutes; -540 is nine hours ahead of UTC.
  for (int32_t v : {-540, 0, -60}) {
    const auto b = Dword(static_cast<uint32_t>(v));
    tzi.insert(tzi.end(), b.begin(), b.end());
  }
  tzi.resize(44, 0);
  // The standard date starts at byte 12 and its month follows the 2-byte year. As the daylight
  // bias is -60, only the zero daylight month can switch daylight saving off here.
  tzi[12 + 2] = 10;  // standard date month 10, daylight date month left 0
  SetValue(lm, u"Time Zones\\Test Zone", u"TZI", ce::REG_BINARY, tzi);
  SetValue(lm, u"Software\\Microsoft\\Clock", u"AutoDST", ce::REG_DWORD, Dword(1));
}

class BootConfigurationTest : public ShellDevice, public ::testing::WithParamInterface<BootCase> {};

// Hardware identity, seeded keys and the model file must all be in place before Warden starts,
// because the boot reads them once. The case's check runs after the wait, when the launch message
// shows that the boot went through.
TEST_P(BootConfigurationTest, WritesWhatTheModelAsks) {
  InHost([&] {
    const BootCase& c = GetParam();
    ce::sim::HardwareIdentity hw;
    hw.sku = c.sku;
    hw.bluetoothFitted = c.bluetooth;
    ce::sim::SetHardwareIdentity(*device_, hw);
    auto startdeck = Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    auto phone = Record(u"Phonedeck.exe", u"Bluetooth Menu");
    auto contacts = Record(u"Contacts.exe", u"Contacts");
    Record(u"WynShell.exe", u"");
    Record(u"Positor.exe", u"");
    InHost(Seed);
    WriteModel(c.model);
    StartProgram(u"Startdeck.exe");
    StartProgram(u"Warden.exe");
    Wait(6000);
    ASSERT_TRUE(LogHas("Shell>> Warden launched.")) << "the boot went through";
    EXPECT_TRUE(UnexpectedBoxes().empty());
    InHost(c.check);
    // This is the case where setting and module are both present, so it alone expects the phone
    // programs. Renaming it without changing this string would turn its expectation round.
    if (std::string(c.name) == "BluetoothWithModule") {
      EXPECT_EQ(phone->Starts(), 1);
      EXPECT_EQ(contacts->Starts(), 1);
    } else {
      EXPECT_EQ(phone->Starts(), 0) << "no phone programs without Bluetooth";
    }
    if (std::string(c.name) == "ShellLanguageOutOfRange") {
      // The rejected language must reach other programs as 0 too, in both message parameters and
      // exactly once.
      const auto changes = startdeck->Of(shell::WM_AP_LANGUAGE_CHANGED);
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].w, 0u);
      EXPECT_EQ(changes[0].l, 0);
    }
  });
}

// Most cases change one setting of the shared model text, so a failure points to that setting. In
// the backlight cases, level 4 must give 80 from the bright table, while level 9 is past the last
// index, 6, and must leave the seeded 33.
const BootCase kCases[] = {
    {"BluetoothWithoutModule", ModelText("[Initial]\nEnableBluetooth=1\n"), 1, false,
     [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ENABLE_BT"), 7) << "left from an earlier boot"; }},
    {"BluetoothWithModule", Replaced(ModelText(), "EnableBluetooth=0", "EnableBluetooth=1"), 1, true,
     [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ENABLE_BT"), 1); }},
    {"ShellLanguageOutOfRange", Replaced(ModelText(), "DefaultShell=1", "DefaultShell=35"), 1, true,
     [] {
       // 35 is above the highest index, 29, and becomes 0, while the valid text language from the
       // same file is still stored as 1.
       EXPECT_EQ(GetDword(ce::HKEY_CURRENT_USER, kLanguage, u"ShellLang"), 0);
       EXPECT_EQ(GetDword(ce::HKEY_CURRENT_USER, kLanguage, u"Text"), 1);
     }},
    {"ThreeLanguagesUtf16",
     Utf16File(Replaced(ModelText(), "LanguageNum=2\nLanguage0=0\nLanguage1=1",
                        "LanguageNum=3\nLanguage0=0\nLanguage1=2\nLanguage2=5")),
     1, true,
     [] {
       // The count comes first, then the three languages in file order. The time style and project
       // number below show that other sections of the UTF-16 file were read as well.
       EXPECT_EQ(GetValue(ce::HKEY_CURRENT_USER, kLanguage, u"AvailableLangs"), (std::vector<uint8_t>{3, 0, 2, 5}));
       EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"nls\\overrides", u"TimeStyle"), 24);
       EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"Project_Define"), 501);
     }},
    {"TooManyLanguages", Replaced(ModelText(), "LanguageNum=2", "LanguageNum=40"), 1, true,
     [] {
       // 40 is over the limit of 31, so the seeded list must survive whole.
       EXPECT_EQ(GetValue(ce::HKEY_CURRENT_USER, kLanguage, u"AvailableLangs"), (std::vector<uint8_t>{1, 7}));
     }},
    {"DaylightMonthZeroOnSku2",
     ModelText("[Initial_SKU2]\nLanguageNum=1\nLanguage0=4\nDefaultMeridian=Test Zone\nFreqSettingJPN=1\n"), 2, true,
     [] {
       EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"HW_Sku"), 2);
       EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"Freq_JPN"), 1) << "the SKU 2 section";
       // One language, number 4, which appears only in the SKU 2 section.
       EXPECT_EQ(GetValue(ce::HKEY_CURRENT_USER, kLanguage, u"AvailableLangs"), (std::vector<uint8_t>{1, 4}));
       ce::TIME_ZONE_INFORMATION tz{};
       ce::GetTimeZoneInformation(&tz);
       // The bias is still applied although the zone's daylight part is dropped.
       EXPECT_EQ(tz.Bias, -540);
       EXPECT_EQ(tz.DaylightBias, 0) << "no daylight saving";
       EXPECT_EQ(tz.StandardDate.wMonth, 0);
       EXPECT_EQ(std::u16string(tz.StandardName), u"Test Zone");
       EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Clock", u"AutoDST"), 0);
     }},
    {"BacklightLevelIndexesTheBrightTable", ModelText(), 1, true,
     [] { EXPECT_EQ(GetDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BattBrightness"), 80); }},
    {"BacklightLevelOutOfRange", Replaced(ModelText(), "BackLightLevel=4", "BackLightLevel=9"), 1, true,
     [] { EXPECT_EQ(GetDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BattBrightness"), 33); }},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Models, BootConfigurationTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs once without a parameter, so it must not call GetParam.
TEST_F(BootConfigurationTest, MissingModelAndLibraryGiveTheirBoxesAndTheBootGoesOn) {
  InHost([&] {
    Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    Record(u"WynShell.exe", u"");
    auto positor = Record(u"Positor.exe", u"");
    InHost([] {
      SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"Project_Define", ce::REG_DWORD, Dword(141));
      // Deleted before Warden starts, so that loading the library fails.
      ASSERT_TRUE(ce::DeleteFile(u"\\ShellDisk\\Shell\\LumApi.dll"));
    });
    // Announces the two boxes in advance, each to be answered with OK.
    for (int i = 0; i < 2; ++i) boxes_->Expect(ce::IDOK, 10);
    StartProgram(u"Warden.exe");
    Wait(6000);
    std::vector<std::u16string> texts;
    for (const auto& b : boxes_->Shown()) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"'ZUVovud.ini' doesn't exist!", u"LumApi DLL load Fail"}))
        << "the model box, then the restore's library box (no model: no backlight or volume step)";
    // The seeded 141 survives because the boot step returns at the missing file, before it writes
    // its first flag.
    InHost(
        [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"Project_Define"), 141) << "nothing written"; });
    EXPECT_TRUE(LogHas("Shell>> Warden launched."));
    EXPECT_EQ(positor->Starts(), 1);
  });
}

}  // namespace
}  // namespace shelltest
