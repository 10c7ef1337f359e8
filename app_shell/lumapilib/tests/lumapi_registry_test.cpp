// Platform flags, registry strings, program folder, languages, time style, system
// information and window look-up, called through "LumApi.dll" as its callers bind them.
#include <cstring>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/sim/hardware.h"

namespace lumtest {
namespace {

using ce::HKEY_CURRENT_USER;
using ce::HKEY_LOCAL_MACHINE;

// Module look-up is tried by bare name in two states: with no copy of the file on the device, then
// with one in the program's own folder. The exports are then looked up by name, as a caller that
// links nothing would do it.
TEST_F(LumApiFixture, LumApiLoadsOnlyWhileItsFileIsOnTheDeviceAndBindsTheSupervisorsExports) {
  InShell([&] {
    // The assertion also proves that a copy was there to delete, so the failed load below is due
    // to the missing file.
    ASSERT_TRUE(ce::DeleteFile(u"\\Windows\\LumApi.dll"));
    EXPECT_FALSE(ce::LoadLibrary(u"LumApi.dll"));
    // Read directly after the failed load, before another call can replace the thread's last
    // error.
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_MOD_NOT_FOUND);
  });
  ASSERT_TRUE(LumApi_Install(*device_, u"\\ShellDisk\\Shell\\LumApi.dll"));  // beside the program
  InShell([&] {
    const ce::HMODULE lum = ce::LoadLibrary(u"LumApi.dll");
    ASSERT_TRUE(lum);
    for (const char* name :
         {"LumRestoreRegistry", "LumAudioUpdateFromRegistry", "LumSetVolumeRate", "LumLcdLightSetValue", "LumInitFM",
          "LumSetFMFreq", "LumSetMute", "LumDisableFM", "LumFindWindow", "ProfileGetString"}) {
      EXPECT_NE(ce::GetProcAddress(lum, name), nullptr) << name;
    }
    // An unknown name must give null, otherwise the non-null checks above would prove nothing.
    EXPECT_EQ(ce::GetProcAddress(lum, "LumNoSuchExport"), nullptr);
  });
}

TEST_F(LumApiFixture, PlatformFlagsReadZeroUntilWrittenAndCreateTheKey) {
  InShell([&] {
    auto get = Bind<decltype(&LumRegistryGetFlag)>("LumRegistryGetFlag");
    auto set = Bind<decltype(&LumRegistrySetFlag)>("LumRegistrySetFlag");
    ce::HKEY key;
    // The key must be absent here: the first read then covers a missing key, and the first write
    // has to create it.
    ASSERT_NE(ce::RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Platform", 0, ce::KEY_ALL_ACCESS, &key), 0);
    EXPECT_EQ(get(u"IfPhotoIsAlive"), 0u);
    EXPECT_EQ(set(u"IfPhotoIsAlive", 0xFFFF), 1);
    EXPECT_EQ(set(u"Project_Define", 501), 1);
    EXPECT_EQ(get(u"IfPhotoIsAlive"), 0xFFFFu);
    EXPECT_EQ(get(u"project_define"), 501u);  // names ignore case
    // The key exists by now, so this zero covers the other case, a missing value under a present
    // key.
    EXPECT_EQ(get(u"Freq_JPN"), 0u);
    // Read from the registry directly, so a get and set that agreed with each other on a wrong
    // place would still fail.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Platform", u"IfPhotoIsAlive"), 0xFFFF);
    // A value the registry refuses (a name past 255 characters) is a failure, not a success.
    const std::u16string tooLong(256, u'n');
    // 256 characters is one past the limit, and the refusal comes back as 0 where the writes above
    // gave 1.
    EXPECT_EQ(set(tooLong.c_str(), 1), 0);
  });
}

// Sizes passed to both exports count bytes, not characters, and the results are registry error
// codes with 0 for success, unlike the flag exports, where 1 is success.
TEST_F(LumApiFixture, RegistryStringsReadWithTerminatorAndLeaveTheBufferOnMissingValues) {
  InShell([&] {
    auto getStr = Bind<decltype(&GetStrFromHKLM)>("GetStrFromHKLM");
    auto setStr = Bind<decltype(&SetStrToHKLM)>("SetStrToHKLM");
    const std::u16string text = u"NVQ_5.2,20100610,FW-ABCDEFGHI";  // 29 chars + terminator = 60 bytes
    ASSERT_EQ(text.size(), 29u);
    // (29 + 1) * 2 = 60, so the terminator is stored with the text and the read below yields a
    // complete string.
    EXPECT_EQ(setStr(text.c_str(), u"Software\\Test\\New", u"GpsVersion", 60), 0);  // creates the key
    // 50 characters of 2 bytes each, which is the 100 passed as the size below.
    ce::WCHAR buffer[50];
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(getStr(buffer, u"Software\\Test\\New", u"GpsVersion", 100), 0);
    EXPECT_EQ(std::u16string(buffer), text);

    std::memset(buffer, 0, sizeof buffer);
    // A missing value and a missing key give the same code, so a caller can't tell them apart.
    EXPECT_EQ(getStr(buffer, u"Software\\Test\\New", u"PhoneName", 100),
              static_cast<ce::LONG>(ce::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(getStr(buffer, u"Software\\Missing", u"GpsVersion", 100),
              static_cast<ce::LONG>(ce::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(buffer[0], 0);
    // 20 bytes can't hold the 60 stored: the read fails with its own code instead of returning a
    // shortened string.
    EXPECT_EQ(getStr(buffer, u"Software\\Test\\New", u"GpsVersion", 20), static_cast<ce::LONG>(ce::ERROR_MORE_DATA));

    // Written without its terminator, as the GPS version is.
    EXPECT_EQ(setStr(u"abc", u"Platform", u"GpsVersion", 6), 0);
    // 3 characters * 2 = 6 bytes: the size given is stored exactly and no terminator is added.
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, u"Platform", u"GpsVersion").size(), 6u);
  });
}

TEST_F(LumApiFixture, CurrentDirIsTheFolderOfTheProgramOrOfTheModule) {
  InShell([&] {
    auto currentDir = Bind<decltype(&LumCurrentDir)>("LumCurrentDir");
    mfc::CString out;
    // A null module means the running program. The folder keeps its trailing backslash, so a file
    // name can be appended directly.
    EXPECT_EQ(std::u16string(currentDir(out, nullptr).GetString()), u"\\ShellDisk\\Shell\\");
    EXPECT_EQ(std::u16string(currentDir(out, ce::GetModuleHandle(u"LumApi.dll")).GetString()), u"\\Windows\\");
  });
}

TEST_F(LumApiFixture, LanguagesAndAvailableLanguageBlock) {
  InShell([&] {
    auto shell = Bind<decltype(&LumGetShellLanguage)>("LumGetShellLanguage");
    auto textLang = Bind<decltype(&LumGetTextLanguage)>("LumGetTextLanguage");
    auto voice = Bind<decltype(&LumGetVoiceLanguage)>("LumGetVoiceLanguage");
    auto nums = Bind<decltype(&LumGetAvailableLanguageNums)>("LumGetAvailableLanguageNums");
    auto getAvail = Bind<decltype(&LumGetAvailableLanguage)>("LumGetAvailableLanguage");
    auto setAvail = Bind<decltype(&LumSetAvailableLanguage)>("LumSetAvailableLanguage");

    // No key: everything reads 0 and the caller's buffer stays as it was.
    EXPECT_EQ(shell(), 0u);
    EXPECT_EQ(nums(), 0u);
    ce::BYTE buffer[30];
    // A non-zero fill, so that even a write of zeros would show.
    std::memset(buffer, 0xAA, sizeof buffer);
    ce::DWORD size = sizeof buffer;
    // The result is 0 without the key too, the same as for a successful read further down.
    EXPECT_EQ(getAvail(buffer, &size), 0);
    EXPECT_EQ(buffer[0], 0xAA);

    // Three different numbers, so an export that read another one's value would be caught.
    SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang", 7);
    SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Language", u"Text", 3);
    SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Language", u"Voice", 12);
    EXPECT_EQ(shell(), 7u);
    EXPECT_EQ(textLang(), 3u);
    EXPECT_EQ(voice(), 12u);

    // Four bytes, the first equal to the number after it; the count read below is 3, not the
    // block's size of 4.
    const ce::BYTE langs[] = {0x03, 0x00, 0x02, 0x05};
    ce::DWORD langsSize = sizeof langs;
    EXPECT_EQ(setAvail(langs, &langsSize), 0);
    EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, u"ControlPanel\\Language", u"AvailableLangs"),
              (std::vector<uint8_t>{3, 0, 2, 5}));
    EXPECT_EQ(nums(), 3u);
    std::memset(buffer, 0, sizeof buffer);
    // The size goes in as the buffer's capacity, 30, and comes out as the bytes read, 4.
    size = sizeof buffer;
    EXPECT_EQ(getAvail(buffer, &size), 0);
    EXPECT_EQ(size, 4u);
    // The fifth byte is still the zero from the fill, so nothing was written past the block.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{3, 0, 2, 5, 0}));
  });
}

TEST_F(LumApiFixture, TimeStyleIs24Or12AndZeroWithoutTheKey) {
  InShell([&] {
    auto get = Bind<decltype(&LumGetTimeStyle)>("LumGetTimeStyle");
    auto set = Bind<decltype(&LumSetTimeStyle)>("LumSetTimeStyle");
    EXPECT_EQ(get(), 0u);
    EXPECT_EQ(set(24), 0);  // the key is not created
    // An unrelated value brings the key into being while the time style itself stays missing.
    SetDword(HKEY_LOCAL_MACHINE, u"nls\\overrides", u"Other", 0);
    EXPECT_EQ(get(), 12u);  // missing value
    struct Case {
      ce::DWORD stored;
      ce::DWORD read;
    };
    // Setting 0 or 23 reports success, yet both read back as 12; of these cases only 24 reads as
    // 24.
    for (const Case& c : {Case{12, 12}, Case{24, 24}, Case{0, 12}, Case{23, 12}}) {
      EXPECT_EQ(set(c.stored), 1);
      EXPECT_EQ(get(), c.read) << c.stored;
    }
  });
}

TEST_F(LumApiFixture, SystemInformationComesFromTheKernelCodes) {
  ce::sim::HardwareIdentity id;
  id.productId = "PND-4350";
  id.serialNumber = "SN1234567890AB";
  id.romVersion = u"2.1.0.7";
  id.bootLoaderWord = 0x0A0B0C0D;
  ce::sim::SetHardwareIdentity(*device_, id);
  InShell([&] {
    auto product = Bind<decltype(&LumSysGetProductID)>("LumSysGetProductID");
    auto serial = Bind<decltype(&LumSysGetSerialNo)>("LumSysGetSerialNo");
    auto rom = Bind<decltype(&LumSysGetRomVersion)>("LumSysGetRomVersion");
    auto boot = Bind<decltype(&LumSysGetBootLoader)>("LumSysGetBootLoader");
    auto cpu = Bind<decltype(&LumSysGetProcessorInfo)>("LumSysGetProcessorInfo");
    auto atp = Bind<decltype(&LumSysGetATPVer)>("LumSysGetATPVer");

    char text[36] = {};
    EXPECT_NE(product(text, sizeof text), 0);
    EXPECT_STREQ(text, "PND-4350");
    // Cleared so that the product ID can't pass for part of the serial number.
    std::memset(text, 0, sizeof text);
    EXPECT_NE(serial(text, sizeof text), 0);
    EXPECT_STREQ(text, "SN1234567890AB");
    ce::WCHAR version[80] = {};
    // The size is in bytes again: 160 for 80 characters.
    EXPECT_NE(rom(version, sizeof version), 0);
    EXPECT_EQ(std::u16string(version), u"2.1.0.7");
    ce::BYTE bytes[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(boot(bytes), 1);
    // The word 0x0A0B0C0D arrives lowest byte first, and the two 0xEE guards show that exactly
    // four bytes are written.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0x0D, 0x0C, 0x0B, 0x0A, 0xEE, 0xEE}));
    uint8_t record[64];
    EXPECT_NE(cpu(record, sizeof record), 0);
    EXPECT_EQ(atp(), 0u);
    // A buffer the kernel refuses (too small) leaves the caller's bytes alone.
    std::memset(text, 0x55, sizeof text);
    EXPECT_EQ(product(text, 0), 0);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0x55);
  });
}

TEST_F(LumApiFixture, FindWindowTreatsEmptyNamesAsAbsentAcrossProcesses) {
  Watch(u"Startdeck");
  InShell([&] {
    auto find = Bind<decltype(&LumFindWindow)>("LumFindWindow");
    // The system's own look-up gives the handle that the export's answers are compared with.
    const ce::HWND launcher = ce::FindWindow(nullptr, u"Startdeck");
    ASSERT_TRUE(launcher);
    EXPECT_EQ(find(u"", u"Startdeck"), launcher);
    EXPECT_EQ(find(nullptr, u"Startdeck"), launcher);
    EXPECT_EQ(find(u"LumTestWatcher", u"Startdeck"), launcher);
    EXPECT_EQ(find(u"LumTestWatcher", u""), launcher);
    EXPECT_FALSE(find(u"OtherClass", u"Startdeck"));  // both given: both must match
    // With neither name given the answer is null, not some arbitrary window.
    EXPECT_FALSE(find(u"", u""));
    EXPECT_FALSE(find(nullptr, nullptr));
  });
}

TEST_F(LumApiFixture, DebugWatcherGetsEachCodeAndAMissingWatcherLosesThem) {
  InShell([&] {
    auto print = Bind<decltype(&LumDbgMsgWatcherPrint)>("LumDbgMsgWatcherPrint");
    print(1);  // no watcher yet: lost
  });
  WatcherWindow& watcher = Watch(u"Tracewatch");
  InShell([&] {
    auto print = Bind<decltype(&LumDbgMsgWatcherPrint)>("LumDbgMsgWatcherPrint");
    for (ce::DWORD code : {2u, 8u, 3u}) print(code);
    watcher.Sync();
  });
  std::vector<ce::WPARAM> codes;
  for (const auto& g : watcher.Of(0x9141)) {
    codes.push_back(g.wParam);
    EXPECT_EQ(g.lParam, 0);
  }
  // Comparing the whole list checks the order as well, and that the early code 1 was not kept for
  // a later watcher.
  EXPECT_EQ(codes, (std::vector<ce::WPARAM>{2, 8, 3}));
}

}  // namespace
}  // namespace lumtest
