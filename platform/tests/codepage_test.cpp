// Windows-1252 and UTF-8 conversions of 8-bit text.
#include <gtest/gtest.h>

#include <string>

#include "ce/codepage.h"
#include "ce/kernel.h"
#include "platform/tests/test_device.h"

namespace ce {
namespace {

// Converts in two calls: the first has no buffer and returns the size, the second fills a string
// of that size. A size of 0, from empty or refused input, gives an empty string.
std::u16string ToWide(UINT cp, const std::string& text) {
  const int n = MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Works like ToWide in the other direction. usedDefault goes only to the second call, so it keeps
// the caller's value when the size is 0.
std::string ToBytes(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault);
  return out;
}

TEST(CodePage, Windows1252MapsItsHighBytesAndRoundTripsEveryByte) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    EXPECT_EQ(GetACP(), 1252u);
    struct Case {
      std::string bytes;
      std::u16string wide;
    };
    // Each pair is checked in both directions. The q also ends the \x93 escape, as it is not a
    // hexadecimal digit.
    for (const Case& c : {Case{"Caf\xE9", u"Caf\u00e9"}, Case{"\x80", u"\u20ac"}, Case{"\x8A\x9F", u"\u0160\u0178"},
                          Case{"\x81\x9D", u"\u0081\u009d"}, Case{"\x93q\x94", u"\u201cq\u201d"}}) {
      EXPECT_EQ(ToWide(CP_ACP, c.bytes), c.wide);
      EXPECT_EQ(ToBytes(CP_ACP, c.wide), c.bytes);
    }
    std::string all;
    // Bytes 1 to 255. If two of them mapped to the same wide character, one could not come back
    // and the comparison would fail.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToBytes(CP_ACP, ToWide(CP_ACP, all)), all);

    BOOL usedDefault = FALSE;
    // No default character is given, so U+4E2D becomes the question mark.
    EXPECT_EQ(ToBytes(CP_ACP, u"a\u4e2db", &usedDefault), "a?b");
    EXPECT_TRUE(usedDefault);
    // In UTF-8 one UTF-16 unit here stands for three bytes, so sizes differ between the two sides.
    EXPECT_EQ(ToWide(CP_UTF8, "\xE2\x82\xAC"), u"\u20ac");
    EXPECT_EQ(ToBytes(CP_UTF8, u"\u4e2d"), "\xE4\xB8\xAD");
  });
}

TEST(CodePage, SizesTerminatorsAndShortBuffers) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"p")->Run([] {
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);  // terminator included
    WCHAR two[2];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, two, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A length of 0 is an error, unlike -1, which means the text ends at its zero.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, two, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(437, 0, "abc", 3, two, 2), 0);  // not a known code page
    char bytes[8];
    // Three characters and the terminator make 4, and that terminator lets the bytes be compared
    // as a C string.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00e9t\u00e9", -1, bytes, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(bytes, "\xE9t\xE9");
  });
}

}  // namespace
}  // namespace ce
