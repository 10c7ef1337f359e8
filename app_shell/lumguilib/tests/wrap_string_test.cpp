// The list view's line breaker in the built-in test font: 8 pixels a character, 16-pixel cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_shell/lumguilib/wrap_string.h"
#include "ce/gdi.h"
#include "platform/tests/test_device.h"

namespace {

// Member-wise equality lets a whole vector of lines be compared in one EXPECT_EQ, so a wrong text,
// a wrong flag or a wrong number of lines fails the case.
struct Line {
  std::u16string text;
  int endOfParagraph;
  friend bool operator==(const Line&, const Line&) = default;
};

// Used by gtest when a comparison fails: prints the text in quotes, then a slash and the flag,
// with characters from 128 up shown as '?'.
std::ostream& operator<<(std::ostream& out, const Line& line) {
  out << '"';
  for (char16_t c : line.text) out << (c < 128 ? static_cast<char>(c) : '?');
  return out << "\"/" << line.endOfParagraph;
}

struct Case {
  const char* what;
  const char16_t* text;
  int width;
  int fontSize;
  std::vector<Line> lines;
};

// Each case feeds the returned line's end back in as the next start, the way a caller walks a
// text. In the tall case usable width is 60 - 8 - 10 = 42 and each character counts 9, so four
// (36) fit and five (45) do not.
TEST(WrapString, BreaksAtWordsAndInsideOverlongWords) {
  const Case cases[] = {
      {"three words, two fit", u"one two three", 64, 16, {{u"one two ", 0}, {u"three", 1}}},
      {"a line that fits exactly", u"abcd efgh", 72, 16, {{u"abcd efgh", 1}}},
      {"one pixel short", u"abcd efgh", 71, 16, {{u"abcd ", 0}, {u"efgh", 1}}},
      {"a word wider than the line", u"abcdefghijkl", 40, 16, {{u"abcde", 0}, {u"fghij", 0}, {u"kl", 1}}},
      {"a long word after a short one", u"ab cdefghijkl", 40, 16, {{u"ab ", 0}, {u"cdefg", 0}, {u"hijkl", 1}}},
      {"an ampersand is a character", u"a&b c", 24, 16, {{u"a&b ", 0}, {u"c", 1}}},
      {"line feeds end paragraphs, no empty lines", u"ab\n\ncd", 80, 16, {{u"ab", 1}, {u"cd", 1}}},
      {"carriage return and line feed", u"ab\r\ncd ", 80, 16, {{u"ab", 1}, {u"cd ", 1}}},
      {"blanks before a line feed stay on the line", u"ab  \ncd", 80, 16, {{u"ab  ", 1}, {u"cd", 1}}},
      {"leading blanks and tabs are skipped", u"  \t ab", 80, 16, {{u"ab", 1}}},
      {"nothing but blanks", u" \n\t ", 80, 16, {}},
      {"empty", u"", 80, 16, {}},
      {"narrower than a character", u"abc", 4, 16, {{u"a", 0}, {u"b", 0}, {u"c", 0}}},
      {"a tall font keeps a margin and a pixel a character", u"abcdef", 60, 20, {{u"abcd", 0}, {u"ef", 1}}},
  };
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  device.NewProcess(u"p")->Run([&] {
    const ce::HDC dc = ce::CreateCompatibleDC(nullptr);
    const ce::HFONT font = ce::CreateFont(16, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, ce::kTestFontFace);
    ce::SelectObject(dc, font);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<Line> lines;
      const char16_t* next = c.text;
      // The bound turns a breaker that stops advancing into a failed comparison instead of an
      // endless loop.
      for (int guard = 0; guard < 100; ++guard) {
        // Starting at -1 shows that WrapString writes the length even when it returns null.
        int length = -1, end = -1;
        const char16_t* line = WrapString(dc, next, &length, c.width, &end, c.fontSize);
        if (line == nullptr) {
          EXPECT_EQ(length, 0);
          break;
        }
        ASSERT_GT(length, 0);
        lines.push_back({std::u16string(line, static_cast<size_t>(length)), end});
        next = line + length;
      }
      EXPECT_EQ(lines, c.lines);
    }
    int length = -1, end = -1;
    EXPECT_EQ(WrapString(dc, nullptr, &length, 10, &end, 16), nullptr);
    // The DC goes first because the font is still selected into it, and GDI objects must not be
    // deleted while selected.
    ce::DeleteDC(dc);
    ce::DeleteObject(font);
  });
}

}  // namespace
