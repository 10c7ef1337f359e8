// Numbered parameters, raw registry access and the "corvelPlayer.reg" import.
#include <gtest/gtest.h>

#include "media/kinolet/services/reg_file_import.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet::reg_mng_test {
namespace {

using test::PlayerDevice;

constexpr const char16_t* kSetting = u"software\\Kestova\\corvelStudio\\Setting";

// Even a read has a side effect: asking for parameter 4 creates its section key, although no value
// is stored and the caller's default comes back.
TEST(RegMngTest, FreshDeviceCreatesTheKeyPathAndReturnsTheDefault) {
  PlayerDevice dev;
  dev.Run([] {
    CRegMng reg;
    // The key must be absent at first, or the check after the read would prove nothing.
    EXPECT_FALSE(test::KeyExists(ce::HKEY_CURRENT_USER, kSetting));
    EXPECT_EQ(reg.GetIntValue(4, 2), 2);
    EXPECT_TRUE(test::KeyExists(ce::HKEY_CURRENT_USER, kSetting));
  });
}

TEST(RegMngTest, ParametersLandAtTheirProductSectionAndName) {
  struct Case {
    int32_t number;
    const char16_t* key;
    const char16_t* name;
  };
  // In URLS the value name is the number less 20: 20 gives "0" and 50 gives "30". Elsewhere number
  // and place are not so related: 332 and 2300 share the FileReader key.
  const Case cases[] = {
      {0, u"software\\Kestova\\corvelStudio\\Setting", u"Language"},
      {20, u"software\\Kestova\\corvelStudio\\URLS", u"0"},
      {50, u"software\\Kestova\\corvelStudio\\URLS", u"30"},
      {95, u"software\\Kestova\\corvelStudio\\Playing", u"File"},
      {212, u"software\\Kestova\\corvelStudio\\Player", u"Version"},
      {332, u"software\\Kestova\\Filters\\FileReader", u"ReadBuffer"},
      {2300, u"software\\Kestova\\Filters\\FileReader", u"SDEvent"},
      {3014, u"software\\Kestova\\corvelStudio\\Performance", u"VideoTimeStamp"},
  };
  PlayerDevice dev;
  dev.Run([&] {
    CRegMng reg;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.number);
      // Each case writes its own value, 1020 for number 20 and 1050 for number 50, so a value that
      // lands in another case's place cannot pass. It is read back raw first, which checks the
      // location apart from CRegMng's own lookup.
      ASSERT_TRUE(reg.SetIntValue(c.number, 1000 + c.number));
      uint32_t v = 0;
      EXPECT_TRUE(test::ReadDword(ce::HKEY_CURRENT_USER, c.key, c.name, v));
      EXPECT_EQ(v, static_cast<uint32_t>(1000 + c.number));
      // The default of -5 differs from all stored values, so a failed read cannot look like a
      // success.
      EXPECT_EQ(reg.GetIntValue(c.number, -5), 1000 + c.number);
    }
  });
}

TEST(RegMngTest, NumbersOutsideTheTableAndTypeMismatchesGiveTheDefault) {
  PlayerDevice dev;
  dev.Run([] {
    CRegMng reg;
    // Unlike number 4 on a fresh device, a number outside the table returns the default before any
    // key is created.
    EXPECT_EQ(reg.GetIntValue(999, 7), 7);
    EXPECT_FALSE(test::KeyExists(ce::HKEY_CURRENT_USER, u"software\\Kestova"));  // touched nothing
    EXPECT_FALSE(reg.SetIntValue(999, 1));
    // Number 51 comes directly after 50, which the case table above stores as the URLS value "30".
    EXPECT_FALSE(reg.SetIntValue(51, 1));
    // The cast lets the char comparison stop at the first zero byte. It also shows that a refused
    // number yields an empty text and not a null pointer.
    EXPECT_STREQ(reinterpret_cast<const char*>(reg.GetTextValue(51)), "");
    // A text where an integer is expected, and an integer where a text is expected.
    ASSERT_TRUE(reg.SetTextValue(4, u"3"));
    // The text "3" is not parsed as a number; the type mismatch alone brings back the default of
    // 2.
    EXPECT_EQ(reg.GetIntValue(4, 2), 2);
    // The setter accepts an integer for a parameter used as text elsewhere, so the type is checked
    // on reading and not on writing. The 12 is not turned into "12" either.
    ASSERT_TRUE(reg.SetIntValue(95, 12));
    EXPECT_EQ(std::u16string(reg.GetTextValue(95)), u"");
  });
}

TEST(RegMngTest, TextsAreStoredWithTheirTerminatorAndReadBackTerminated) {
  PlayerDevice dev;
  dev.Run([] {
    CRegMng reg;
    ASSERT_TRUE(reg.SetTextValue(95, u"\\SDMMC\\clip.mp4"));
    ce::HKEY key{};
    ASSERT_EQ(
        ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"software\\Kestova\\corvelStudio\\Playing", 0, ce::KEY_READ, &key), 0);
    ce::DWORD type = 0;
    ce::DWORD size = 0;
    // With a null data pointer the query reports only the stored size in bytes.
    ASSERT_EQ(ce::RegQueryValueEx(key, u"File", nullptr, &type, nullptr, &size), 0);
    ce::RegCloseKey(key);
    // The path has 15 characters. With the terminator that is 16 UTF-16 units, or 32 bytes.
    EXPECT_EQ(size, (15u + 1) * 2);
    EXPECT_EQ(std::u16string(reg.GetTextValue(95)), u"\\SDMMC\\clip.mp4");
    // A stored text without its zero still reads terminated.
    test::WriteValue(ce::HKEY_CURRENT_USER, u"software\\Kestova\\corvelStudio\\Playing", u"File", ce::REG_SZ, u"abc",
                     6);
    // Six bytes are just the three units of "abc". The longer path was read before, so leftovers
    // of it could show if the terminator were not added.
    EXPECT_EQ(std::u16string(reg.GetTextValue(95)), u"abc");
  });
}

TEST(RegMngTest, RawValuesByPath) {
  PlayerDevice dev;
  dev.Run([] {
    CRegMng reg;
    const char16_t* path = u"HKCU\\ControlPanel\\Backlight";
    test::WriteDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"ACTimeout", 60);
    // These values sit on both sides of the size limit: 8192 bytes is refused, while 8190 bytes is
    // still reported.
    std::string big(8192, 'x');
    test::WriteValue(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"Big", ce::REG_BINARY, big.data(), 8192);
    test::WriteValue(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"Almost", ce::REG_SZ, big.data(), 8190);
    test::WriteValue(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"Blob", ce::REG_BINARY, "ab", 2);
    uint8_t buffer[16] = {};
    // Without a buffer the call returns the value's size in bytes. With one it returns 1 when the
    // data was copied, 0 when the value exists but its type is not copied, and -1 on failure.
    struct Case {
      const char16_t* path;
      const char16_t* name;
      bool withBuffer;
      int32_t expected;
    };
    // The prefix of 5 characters and the 1020 letters make a path of 1025 characters.
    const std::u16string longPath = u"HKCU\\" + std::u16string(1020, u'a');
    const Case cases[] = {
        {path, u"ACTimeout", false, 4},
        {path, u"ACTimeout", true, 1},
        {u"\\\\hkey_current_user\\ControlPanel\\Backlight", u"ACTimeout", true, 1},
        {path, u"Missing", true, -1},
        {path, u"Big", false, -1},  // 8192 bytes or more
        {path, u"Almost", false, 8190},
        {path, u"Almost", true, -1},        // does not fit the 16-byte buffer
        {path, u"Blob", true, 0},           // other types copy nothing
        {u"HKCU", u"ACTimeout", true, -1},  // no sub-key
        {u"HKU\\x", u"ACTimeout", true, -1},
        {u"HKXX\\ControlPanel", u"ACTimeout", true, -1},
        {longPath.c_str(), u"ACTimeout", true, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(test::Narrow(c.path) + " " + test::Narrow(c.name));
      // The buffer is refilled for each case, so bytes copied by an earlier case cannot be taken
      // for the result of this one.
      std::fill(std::begin(buffer), std::end(buffer), 0xEE);
      EXPECT_EQ(reg.GetRegValueByKey(c.path, c.name, c.withBuffer ? buffer : nullptr, sizeof buffer), c.expected);
      // A result of 0 must leave the caller's buffer as it was.
      if (c.expected == 0) {
        EXPECT_EQ(buffer[0], 0xEE);
      }
    }
    // The loop has overwritten the buffer, so the value is read again. The DWORD is stored low
    // byte first, which puts 60 in buffer[0].
    reg.GetRegValueByKey(path, u"ACTimeout", buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], 60);
    EXPECT_TRUE(reg.SetRegValueByKey(u"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts", u"ACSuspend", 5));
    uint32_t v = 0;
    EXPECT_TRUE(test::ReadDword(ce::HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts",
                                u"ACSuspend", v));
    EXPECT_EQ(v, 5u);
    // A root without a sub-key is refused for writing, just as it is for reading.
    EXPECT_FALSE(reg.SetRegValueByKey(u"HKLM", u"x", 1));
  });
}

// GetRootKey returns the index at which the sub-key starts, counting leading backslashes and the
// separator, and hands the root back through its second argument.
TEST(RegMngTest, RootSegmentsByEitherNameWithoutRegardToCase) {
  struct Case {
    const char16_t* path;
    ce::HKEY root;
    size_t rest;  // npos: not a root
  };
  // Worked lengths: "HKEY_LOCAL_MACHINE" is 18 characters plus one separator, giving 19;
  // "\\hklm\\" is 1 + 4 + 1 = 6. With no separator the result is the path's full length, as in 17
  // for "HKEY_CLASSES_ROOT".
  const Case cases[] = {
      {u"HKEY_LOCAL_MACHINE\\Software", ce::HKEY_LOCAL_MACHINE, 19},
      {u"\\hklm\\Software", ce::HKEY_LOCAL_MACHINE, 6},
      {u"\\\\HKCU\\a", ce::HKEY_CURRENT_USER, 7},
      {u"HKEY_CLASSES_ROOT", ce::HKEY_CLASSES_ROOT, 17},
      {u"HKEY_USERS\\.Default", kHkeyUsers, 11},
      {u"hku\\x", kHkeyUsers, 4},
      {u"HKEY_SOMETHING\\x", ce::HKEY{}, std::u16string_view::npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(c.path));
    ce::HKEY root{};
    EXPECT_EQ(CRegMng::GetRootKey(c.path, root), c.rest);
    // The root is compared only on success; for an unknown name the test makes no demand on the
    // output argument.
    if (c.rest != std::u16string_view::npos) {
      EXPECT_EQ(root, c.root);
    }
  }
  // HKEY_USERS holds nothing on the device: the raw reads below it find no value (RawValuesByPath).
}

TEST(RegMngTest, StorageCardNameIsTheFirstSdProfilesFolder) {
  PlayerDevice dev;
  dev.Run([] {
    CRegMng reg;
    // With no storage profile present the name is empty.
    EXPECT_EQ(std::u16string(reg.GetSDCardName()), u"");
    // The FlashDisk profile is written first and also has a Folder value, so the result below
    // shows that the choice goes by the profile's name.
    test::WriteText(ce::HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\FlashDisk", u"Folder", u"MyFlashDisk");
    test::WriteText(ce::HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"SDMMC");
    EXPECT_EQ(std::u16string(reg.GetSDCardName()), u"SDMMC");
  });
}

// ---- "corvelPlayer.reg" ----

bool ImportOn(PlayerDevice& dev, const std::string& text) {
  // Each call replaces the file at the path the importer opens, so a test can import several texts
  // in turn on one device and the registry keeps the earlier results.
  dev.Write("ShellDisk/VideoPlayer/corvelPlayer.reg", text);
  bool result = false;
  dev.Run([&] {
    CRegFileImport importer(test::kAppDir);
    result = importer.Import(u"\\ShellDisk\\VideoPlayer\\corvelPlayer.reg", 1);
  });
  return result;
}

// An absent value comes back as 0xDEADBEEF, so that a stored zero can be told from no value.
// Callers that only need presence use the optional flag.
uint32_t DwordOn(PlayerDevice& dev, const char16_t* path, const char16_t* name, bool* present = nullptr) {
  uint32_t v = 0;
  bool ok = false;
  dev.Run([&] { ok = test::ReadDword(ce::HKEY_CURRENT_USER, path, name, v); });
  if (present != nullptr) *present = ok;
  return ok ? v : 0xDEADBEEF;
}

// Each test gets its own device and so starts with an empty import history. The helpers forward to
// the free functions, which the stamp test uses directly because it needs several devices.
class RegImportTest : public ::testing::Test {
 protected:
  bool Import(const std::string& text) { return ImportOn(dev_, text); }
  uint32_t Dword(const char16_t* path, const char16_t* name, bool* present = nullptr) {
    return DwordOn(dev_, path, name, present);
  }
  // The text is preset, so "<absent>" remains when ReadText stores nothing, and an empty stored
  // text stays distinguishable.
  std::u16string Text(const char16_t* path, const char16_t* name) {
    std::u16string v = u"<absent>";
    dev_.Run([&] { test::ReadText(ce::HKEY_CURRENT_USER, path, name, v); });
    return v;
  }
  PlayerDevice dev_;
};

constexpr const char16_t* kStudio = u"Software\\Kestova\\corvelStudio";

TEST(RegImportStampTest, VersionStampStopsAnImportOfTheSameOrAnOlderFile) {
  const std::string file =
      "; defaults\r\n"
      "HKCU,Software\\Kestova\\corvelStudio,RegStamp,0x00010001,0x0102\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Setting,FullScreen,0x00010001,1\r\n";
  struct Case {
    uint32_t stored;  // 0: none
    bool imported;
  };
  // The file's stamp is 0x0102. A stored 0x0101 is older and lets the import run; an equal 0x0102
  // or a newer 0x0200 stops it. Each case takes a new device because a successful import leaves
  // its stamp behind.
  for (const Case c : {Case{0, true}, Case{0x0101, true}, Case{0x0102, false}, Case{0x0200, false}}) {
    SCOPED_TRACE(c.stored);
    PlayerDevice dev;
    if (c.stored != 0) dev.Run([&] { test::WriteDword(ce::HKEY_CURRENT_USER, kStudio, u"RegStamp", c.stored); });
    EXPECT_EQ(ImportOn(dev, file), c.imported);
    bool present = false;
    DwordOn(dev, u"Software\\Kestova\\corvelStudio\\Setting", u"FullScreen", &present);
    EXPECT_EQ(present, c.imported);
    // A completed import leaves the file's own stamp in the registry; a refused one leaves the
    // stored stamp as it was.
    EXPECT_EQ(DwordOn(dev, kStudio, u"RegStamp"), c.imported ? 0x0102u : c.stored);
  }
}

TEST_F(RegImportTest, FieldsRootsCommentsAndTheLastLine) {
  const std::string file =
      "[Kestova]\r\n"
      "; comment, with commas\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Setting,SkipFolder,0,\"\\SDMMC\\NavData|\"\r\n"
      "  HKCU,  Software\\Kestova\\corvelStudio\\Setting,  Decimal,0x00010001,  42\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Setting,HexAfterBlank,0x00010001, 0x10\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Setting,Hex,0x00010001,0x1F\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Setting,Plugin,0,\"#ksFltEQ.dll\"\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Empty\r\n"
      "HKCX,Software\\Kestova\\corvelStudio\\Setting,BadRoot,0x00010001,1\r\n"
      "hkcu,Software\\Kestova\\corvelStudio\\Setting,LowerRoot,0x00010001,1\r\n"
      "HKCU,Software\\Kestova\\corvelStudio\\Setting,NoLineEnd,0x00010001,1";
  // A line with an unknown root or a missing line end is passed over and does not make the whole
  // import fail.
  EXPECT_TRUE(Import(file));
  const char16_t* setting = u"Software\\Kestova\\corvelStudio\\Setting";
  // The quotes are removed but the closing '|' stays. The skip list needs it, since an entry there
  // counts only when terminated.
  EXPECT_EQ(Text(setting, u"SkipFolder"), u"\\SDMMC\\NavData|");
  EXPECT_EQ(Dword(setting, u"Decimal"), 42u);
  EXPECT_EQ(Dword(setting, u"HexAfterBlank"), 0u);  // the hex form must follow the comma
  EXPECT_EQ(Dword(setting, u"Hex"), 0x1Fu);
  // A leading '#' in a text is replaced by the Filters folder below the application folder.
  EXPECT_EQ(Text(setting, u"Plugin"), u"\\ShellDisk\\VideoPlayer\\Filters\\ksFltEQ.dll");
  bool present = true;
  Dword(setting, u"BadRoot", &present);
  EXPECT_FALSE(present);
  // Root names are matched by exact case here, unlike in CRegMng::GetRootKey, which accepts "hku"
  // and "hklm".
  Dword(setting, u"LowerRoot", &present);
  EXPECT_FALSE(present);
  // A last line without a line end is not imported, so a file must finish with a line break for
  // its last entry to count.
  Dword(setting, u"NoLineEnd", &present);
  EXPECT_FALSE(present);
  bool key = false;
  dev_.Run([&] { key = test::KeyExists(ce::HKEY_CURRENT_USER, u"Software\\Kestova\\corvelStudio\\Empty"); });
  // A line that has only a root and a key creates the key without a value.
  EXPECT_TRUE(key);
}

// Both existing values start at 7 and differ only in which side of the "; DirectShow System Core"
// line they are on. That line therefore acts as a switch: before it values are overwritten, after
// it only absent ones are written.
TEST_F(RegImportTest, KeepModeKeepsExistingValuesAndWritesAbsentOnes) {
  dev_.Run([] {
    test::WriteDword(ce::HKEY_CURRENT_USER, u"Software\\Kestova\\Filters\\VideoRender", u"DrawMode", 7);
    test::WriteDword(ce::HKEY_CURRENT_USER, u"Software\\Kestova\\Filters\\VideoRender", u"Before", 7);
  });
  EXPECT_TRUE(
      Import("HKCU,Software\\Kestova\\Filters\\VideoRender,Name,0,\"renderer\"\r\n"
             "HKCU,Software\\Kestova\\Filters\\VideoRender,Before,0x00010001,1\r\n"
             "; DirectShow System Core\r\n"
             "HKCU,Software\\Kestova\\Filters\\VideoRender,DrawMode,0x00010001,1\r\n"
             "HKCU,Software\\Kestova\\Filters\\VideoRender,ZoomIn,0x00010001,3\r\n"));
  EXPECT_EQ(Dword(u"Software\\Kestova\\Filters\\VideoRender", u"Before"), 1u);
  EXPECT_EQ(Dword(u"Software\\Kestova\\Filters\\VideoRender", u"DrawMode"), 7u);
  EXPECT_EQ(Dword(u"Software\\Kestova\\Filters\\VideoRender", u"ZoomIn"), 3u);
}

TEST_F(RegImportTest, LongLinesAreCutAt1023BytesAndTheRestReadsAsTheNextLine) {
  // 1023 bytes: the value name is cut; the rest, itself a data line, is imported on its own.
  const std::string head = "HKCU,Software\\Kestova\\corvelStudio\\Setting,";
  // The head is 43 characters, so 980 letters fill the line to exactly 1023 bytes. No line break
  // follows, and only the cut separates the rest from it.
  std::string name(1023 - head.size(), 'N');
  const std::string rest = "HKCU,Software\\Kestova\\corvelStudio\\Setting,Tail,0x00010001,9\r\n";
  EXPECT_TRUE(Import(head + name + rest));
  EXPECT_EQ(Dword(u"Software\\Kestova\\corvelStudio\\Setting", u"Tail"), 9u);
  // Here the cut falls just before the line break, which leaves an empty line. The import has to
  // go on past it to reach the next entry.
  EXPECT_TRUE(
      Import(std::string(1023, ';') + "\r\n" + "HKCU,Software\\Kestova\\corvelStudio\\Setting,Next,0x00010001,4\r\n"));
  EXPECT_EQ(Dword(u"Software\\Kestova\\corvelStudio\\Setting", u"Next"), 4u);
}

TEST_F(RegImportTest, MissingFileFails) {
  bool result = true;
  // The result starts as true, so the false checked below can come only from Import.
  dev_.Run([&] { result = CRegFileImport(test::kAppDir).Import(u"\\ShellDisk\\VideoPlayer\\none.reg", 1); });
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace kinolet::reg_mng_test
