// Text conversion through the ANSI code page, and moves that replace a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

// A pair that must convert both ways without loss. The test's buffers hold 16 units, which limits
// the length of either text.
struct AnsiCase {
  const char* name;
  std::string ansi;
  std::u16string wide;
};

TEST(CodePage, AnsiBothWays) {
  const std::vector<AnsiCase> cases = {
      {"ASCII", "Abc 09", u"Abc 09"},
      {"Latin-1 letters", "\xE9\xFC\xDF", u"\u00E9\u00FC\u00DF"},
      {"the Windows-1252 range 0x80-0x9F", "\x80\x8A\x9F", u"\u20AC\u0160\u0178"},
      {"bytes the code page leaves undefined", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
  };
  test::TempDir dir;
  // The directory is declared before the device, so it is destroyed after it.
  sim::Device device(test::Options(dir));
  device.NewProcess(u"t")->Run([&] {
    EXPECT_EQ(GetACP(), 1252u);
    for (const AnsiCase& c : cases) {
      SCOPED_TRACE(c.name);
      char16_t wide[16] = {};
      // The length is explicit, so no terminator is converted and n counts just the characters of
      // the case.
      const int n = MultiByteToWideChar(CP_ACP, 0, c.ansi.data(), static_cast<int>(c.ansi.size()), wide, 16);
      EXPECT_EQ(std::u16string(wide, static_cast<size_t>(n)), c.wide);
      char narrow[16] = {};
      // Starts as TRUE so that the check below shows the call really cleared it.
      BOOL used = TRUE;
      const int m =
          WideCharToMultiByte(CP_ACP, 0, c.wide.data(), static_cast<int>(c.wide.size()), narrow, 16, nullptr, &used);
      EXPECT_EQ(std::string(narrow, static_cast<size_t>(m)), c.ansi);
      EXPECT_FALSE(used);
    }
    char narrow[8] = {};
    BOOL used = FALSE;
    // A length of -1 takes in the terminator: a, # for U+4E2D, # for the surrogate pair and the
    // zero make 4 bytes.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u4E2D\U0001F600", -1, narrow, 8, "#", &used), 4);
    EXPECT_EQ(std::string(narrow), "a##");  // one default character for a surrogate pair
    EXPECT_TRUE(used);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);  // the size needed
    char16_t small[2];
    // Three characters do not fit in two, so the result is 0 and the reason is in the last error.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The buffer is too small here as well, yet the error names the parameter: the code page is
    // refused before the size matters.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  });
}

// The steps build on one another: both files stay in place through three refused moves, and the
// fourth move succeeds. The contents differ in length (3 and 4 bytes), so the final size tells
// which file survived.
TEST(MoveFileEx, ReplacesOnlyWhenAskedAndNeverAnOpenFile) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"t")->Run([&] {
    auto write = [](const char16_t* name, const char* text) {
      // The handle is opened without sharing, so it has to be closed before the moves that follow.
      const HANDLE h = CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD n = 0;
      WriteFile(h, text, static_cast<DWORD>(std::char_traits<char>::length(text)), &n, nullptr);
      CloseHandle(h);
    };
    write(u"\\new.db", "new");
    write(u"\\old.db", "old!");
    EXPECT_FALSE(MoveFile(u"\\new.db", u"\\old.db"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // This handle shares reading but not deletion, so the replacement fails while it is open. It
    // must be closed before the read-only step, or that step would fail for the wrong reason.
    const HANDLE reader = CreateFile(u"\\old.db", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_FALSE(MoveFileEx(u"\\new.db", u"\\old.db", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);
    // The read-only attribute alone must block the replacement; setting it back to normal is what
    // lets the next move through.
    SetFileAttributes(u"\\old.db", FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(MoveFileEx(u"\\new.db", u"\\old.db", MOVEFILE_REPLACE_EXISTING));
    SetFileAttributes(u"\\old.db", FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(MoveFileEx(u"\\new.db", u"\\old.db", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributes(u"\\new.db"), INVALID_FILE_ATTRIBUTES);
    const HANDLE h = CreateFile(u"\\old.db", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Three bytes are "new"; the replaced "old!" had four.
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    CloseHandle(h);
  });
}

}  // namespace
}  // namespace ce
