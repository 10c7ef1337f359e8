// The thumbnail library's build of the parameters, buffered file and sniffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ce/loader.h"
#include "ce/sim/device.h"
#include "media/kinolet/io/format_codes.h"
#include "media/kinolet/io/format_sniffer.h"
#include "media/kinolet/io/media_file_io.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/miniframe/miniframe.h"

namespace miniframe {
namespace {

using kinolet::test::PlayerDevice;
namespace fmt = kinolet::format;

// Every test here follows one pattern: files are written to a PlayerDevice from outside, then the
// lambda given to dev.Run calls the library on that device. This one checks what the sniffer
// refuses, and ends with two inputs it accepts, so that a sniffer answering kUnknown to everything
// would not pass.
TEST(MiniframeBuildTest, SnifferLacksFlvAndTheNewerExtensions) {
  PlayerDevice dev;
  // The same bytes go under two names, so neither the extension of a.flv nor the content of b.bin
  // may lead to a known format.
  dev.Write("SDMMC/a.flv", "FLV\x01\x05");
  dev.Write("SDMMC/b.bin", "FLV\x01\x05");
  dev.Run([] {
    EXPECT_EQ(DetectMediaFileFormat(u"\\SDMMC\\a.flv", false), fmt::kUnknown);
    EXPECT_EQ(DetectMediaFileFormat(u"\\SDMMC\\b.bin", false), fmt::kUnknown);
    // No file with these names is written to the device, so with true as the second argument the
    // answer has to come from the name alone.
    for (const char16_t* path : {u"x.xmf", u"x.mxmf", u"x.ma1", u"x.ma2", u"x.ma3"}) {
      EXPECT_EQ(DetectMediaFileFormat(path, true), fmt::kUnknown);
    }
    EXPECT_EQ(DetectMediaFileFormat(u"x.mid", true), fmt::kMidi);
    const uint8_t mp3[4] = {0xFF, 0xFB, 0x90, 0x64};
    EXPECT_EQ(CFormatSniffer::Probe(mp3, 4), fmt::kMpegAudio);
  });
}

// The five expected lines come from the calls made while the switch is on: two for the successful
// open, one for its close and two for the failed open. The first open and close add none.
TEST(MiniframeBuildTest, FileCallbacksTraceWhileTheLogIsActive) {
  PlayerDevice dev;
  dev.Write("SDMMC/a.mp4", "data");
  dev.Run([] {
    const MediaFileIo& io = BufferedFileIo();
    io.close(io.open(u"\\SDMMC\\a.mp4", 1));  // not traced
    SetFileTraceActive(true);
    io.close(io.open(u"\\SDMMC\\a.mp4", 1));
    // A failed open gives null, so there is nothing to close and no close line follows.
    EXPECT_EQ(io.open(u"\\SDMMC\\none.mp4", 1), nullptr);
    SetFileTraceActive(false);
  });
  std::vector<std::string> lines;
  // The device's log is shared, so only the reader's own lines are kept before counting and
  // indexing.
  for (const std::string& line : dev.device().DebugLog()) {
    if (line.find("UFileReader") != std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("UFileReader:Open File"), std::string::npos);
  EXPECT_NE(lines[1].find("UFileReader Open File Succeeded"), std::string::npos);
  EXPECT_NE(lines[2].find("UFileReader Close File"), std::string::npos);
  EXPECT_NE(lines[4].find("UFileReader Open File Failed"), std::string::npos);
}

// Number 2020 and the pair Setting and SliderTime lead to the same value. The defaults passed in
// differ from the stored 6, so a read that fell back to its default would fail the check.
TEST(MiniframeBuildTest, ExtraMembersOfTheParameterClass) {
  PlayerDevice dev;
  dev.Run([] {
    CRegMng& reg = CRegMng::gRegMng();
    ASSERT_TRUE(reg.SetIntValue(2020, 6));
    EXPECT_EQ(reg.GetIntValue(u"Setting", u"SliderTime", 4), 6);
    EXPECT_EQ(reg.GetIntValue(u"Setting", u"Missing", 4), 4);
    ASSERT_TRUE(reg.SetTextValue(95, u"clip"));
    // This pointer is held across the copy and the copy's own text lookup. If both objects used
    // one buffer, the later comparison with "clip" would fail.
    const char16_t* text = reg.GetTextValue(95);
    CRegMng copy(reg);
    EXPECT_EQ(std::u16string(copy.GetTextValue(999)), u"");  // a copy starts without a text
    EXPECT_EQ(std::u16string(text), u"clip");                // and leaves the source's alone
    CRegMng assigned;
    assigned = reg;
    EXPECT_EQ(assigned.GetIntValue(2020, 0), 6);
    // Deleting removes the stored 6, so the next read gives its default of 4. A number without an
    // entry makes DeleteKey return false.
    EXPECT_TRUE(reg.DeleteKey(2020));
    EXPECT_EQ(reg.GetIntValue(2020, 4), 4);
    EXPECT_FALSE(reg.DeleteKey(999));
  });
}

// "Miniframe.Dll" exports the class by name: its constructors in the caller's memory, the
// shared instance and the members, each taking the object first.
TEST(MiniframeBuildTest, TheLibraryExportsTheParameterClass) {
  PlayerDevice dev;
  ASSERT_TRUE(InstallMiniframe(dev.device()));
  dev.Run([] {
    // Only the pointer from data() is passed, without a length, so the path has to end in a zero
    // character.
    const ce::HMODULE module = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(kMiniframePath.data()));
    ASSERT_NE(module, ce::HMODULE{});
    // Puts the class name before each member, so "GetIntValue" is looked up as
    // "CRegMng::GetIntValue". The joined string lives until GetProcAddress has returned.
    const auto entry = [module](const char* name) {
      return ce::GetProcAddress(module, (std::string("CRegMng::") + name).c_str());
    };
    for (const char* name : {"CRegMng", "CRegMng(const CRegMng&)", "~CRegMng", "operator=", "gRegMng", "GetIntValue",
                             "GetIntValue(section)", "SetIntValue", "GetTextValue", "SetTextValue", "GetSDCardName",
                             "GetRegValueByKey", "SetRegValueByKey", "DeleteKey", "GetRootKey", "LookUp"}) {
      EXPECT_NE(entry(name), nullptr) << name;
    }
    // The casts are unchecked: each signature must match the exported function exactly, with the
    // object as an explicit first parameter for members.
    auto shared = reinterpret_cast<CRegMng* (*)()>(entry("gRegMng"));
    auto construct = reinterpret_cast<CRegMng* (*)(void*)>(entry("CRegMng"));
    auto destruct = reinterpret_cast<void (*)(CRegMng*)>(entry("~CRegMng"));
    auto setInt = reinterpret_cast<bool (*)(CRegMng*, int32_t, int32_t)>(entry("SetIntValue"));
    auto getInt = reinterpret_cast<int32_t (*)(CRegMng*, int32_t, int32_t)>(entry("GetIntValue"));
    auto getBySection = reinterpret_cast<int32_t (*)(CRegMng*, const char16_t*, const char16_t*, int32_t)>(
        entry("GetIntValue(section)"));
    ASSERT_TRUE(shared && construct && destruct && setInt && getInt && getBySection);
    EXPECT_EQ(shared(), &CRegMng::gRegMng());
    ASSERT_TRUE(setInt(shared(), 2020, 7));
    // An object of the caller's own reads what the shared one wrote.
    alignas(CRegMng) unsigned char memory[sizeof(CRegMng)];
    // The constructor builds in the caller's aligned buffer and returns that same address, so
    // nothing is allocated for the object itself.
    CRegMng* own = construct(memory);
    ASSERT_EQ(static_cast<void*>(own), static_cast<void*>(memory));
    EXPECT_EQ(getInt(own, 2020, 4), 7);
    EXPECT_EQ(getBySection(own, u"Setting", u"SliderTime", 4), 7);
    // A null object gives 0 and not the default of 4 passed in the call.
    EXPECT_EQ(getInt(nullptr, 2020, 4), 0);  // no object: nothing read
    // The destructor's code lies in the library, so it has to run before FreeLibrary. It ends the
    // object only; the memory belongs to this function.
    destruct(own);
    ce::FreeLibrary(module);
  });
}

}  // namespace
}  // namespace miniframe
