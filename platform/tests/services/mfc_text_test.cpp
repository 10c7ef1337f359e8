/*
 * Checks the text classes of the MFC layer: CString formatting, editing and searching, and
 * CStringArray indexing. Formatting runs from a table in which a lambda builds a string that is
 * compared with the expected text, so a new specifier needs one more row. The editing test changes
 * a single string step by step, so later expectations depend on the calls before them. Several
 * out-of-range arguments are passed on purpose and must give empty or clipped results.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mfc/afx.h"
#include "platform/src/text/utf.h"

namespace mfc {
namespace {

struct FormatCase {
  const char16_t* expected;
  // Formats when the loop calls it, which lets rows with different argument types share one table.
  std::function<CString()> make;
};

CString F(const char16_t* format, const auto&... args) {
  CString s;
  s.Format(format, args...);
  return s;
}

TEST(CStringFormatTest, SpecifiersOfTheDevicePrograms) {
  const CString folder(u"\\MyFlashDisk");
  // In the row with one argument for %d %s %d, the missing string prints as nothing and the
  // missing number as 0, giving "5  0". A width written as * takes an argument of its own: 5 and
  // 42 give three spaces and 42.
  const FormatCase cases[] = {
      {u"09-06-18 12:00:00", [] { return F(u"%02d-%02d-%02d %02d:%02d:%02d", 9, 6, 18, 12, 0, 0); }},
      {u"$PNVQ810,0001,01", [] { return F(u"$PNVQ810,%04X,%02X", 1, 1); }},
      {u"\\MyFlashDisk\\_Music.db", [&] { return F(u"%s\\%s", folder, u"_Music.db"); }},
      {u"\\windows\\b.bmp", [] { return F(u"\\windows\\%s", std::u16string(u"b.bmp")); }},
      {u"I2C_Write::0x5a: 0xe3 \r\n", [] { return F(u"I2C_Write::0x%x: 0x%x \r\n", 0x5A, 0xE3u); }},
      {u"FMT_SetFrq, 87.500000, 230\r\n", [] { return F(u"FMT_SetFrq, %f, %d\r\n", 87.5, 230u); }},
      {u"1023KB", [] { return F(u"%dKB", 1048575 / 1024); }},
      {u"-1 ffffffff 4294967295", [] { return F(u"%d %x %u", 0xFFFFFFFFu, -1, -1); }},
      {u"-1 12345678901", [] { return F(u"%hd %I64d", 0xFFFF, int64_t{12345678901}); }},
      {u"DE0B6B3A7640000", [] { return F(u"%llX", uint64_t{1000000000000000000}); }},
      {u"[  ab|ab   |a|  1.5]", [] { return F(u"[%4s|%-5s|%.1s|%5.1f]", u"ab", "ab", u"ab", 1.5); }},
      {u"[   42|42   |+7|0x1f]", [] { return F(u"[%*d|%-*d|%+d|%#x]", 5, 42, -5, 42, 7, 31); }},
      {u"A\u00E9 100% \u65E5", [] { return F(u"%c%c 100%% %s", u'A', u'\u00E9', "\xE6\x97\xA5"); }},
      {u"(null) (null)",
       [] { return F(u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)); }},
      {u"5  0", [] { return F(u"%d %s %d", 5); }},
      {u"x=",
       [] {
         int n = 0;
         return F(u"x=%n", &n);
       }},
      {u"50%", [] { return F(u"50%"); }},
      {u"%y", [] { return F(u"%y", 1); }},
      {u"1.50e+00 0.25", [] { return F(u"%.2e %g", 1.5f, 0.25); }},
  };
  for (const FormatCase& c : cases) {
    const CString got = c.make();
    EXPECT_EQ(got, c.expected) << ce::text::ToUtf8(got.str()) << " for " << ce::text::ToUtf8(c.expected);
  }
  CString s(u"a");
  s.AppendFormat(u"-%03d", 7);
  EXPECT_EQ(s, u"a-007");
  // The zero flag with a width of 99999999 asks for a huge string, but the result stops at 4096
  // characters.
  EXPECT_EQ(F(u"%099999999d", 1).GetLength(), 4096) << "widths are bounded";
}

TEST(CStringTest, EditingAndSearching) {
  CString s(u"  Hello, &World&  ");
  s.Trim();
  EXPECT_EQ(s, u"Hello, &World&");
  EXPECT_EQ(s.Find(u'&'), 7);
  EXPECT_EQ(s.Find(u"World"), 8);
  EXPECT_EQ(s.Find(u'&', 8), 13);
  EXPECT_EQ(s.Find(u'&', 99), -1);
  EXPECT_EQ(s.ReverseFind(u'&'), 13);
  // Doubles the ampersand at index 7, so the text after it moves by one and Mid(7, 2) below reads
  // the pair.
  s.Insert(s.Find(u'&'), u'&');
  EXPECT_EQ(s, u"Hello, &&World&");
  EXPECT_EQ(s.Left(5), u"Hello");
  EXPECT_EQ(s.Right(6), u"World&");
  EXPECT_EQ(s.Mid(7, 2), u"&&");
  EXPECT_EQ(s.Mid(-3, 99), s);
  EXPECT_EQ(s.Left(-1), u"");
  // Three matches are found and the inserted text is not searched again, which leaves 3 * 2 = 6
  // ampersands for Remove() below.
  EXPECT_EQ(s.Replace(u"&", u"&&"), 3);
  EXPECT_EQ(s, u"Hello, &&&&World&&");
  EXPECT_EQ(s.Remove(u'&'), 6);
  EXPECT_EQ(CString(u"Stra\u00DFe \u00C4").MakeUpper(), u"STRA\u00DFE \u00C4");
  EXPECT_EQ(CString(u"ABC\u00C4").MakeLower(), u"abc\u00E4");
  EXPECT_EQ(CString(u"abc").CompareNoCase(u"ABD"), -1);
  EXPECT_EQ(CString(u"abc").CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(s.GetAt(-1), u'\0');

  CString b;
  char16_t* p = b.GetBuffer(8);
  p[0] = u'o', p[1] = u'k', p[2] = u'\0';
  // Takes the length from the terminator written at p[2], so it becomes 2 and not the 8 requested.
  b.ReleaseBuffer();
  EXPECT_EQ(b, u"ok");
  EXPECT_EQ(b.GetLength(), 2);
  EXPECT_EQ(u"<" + b + u'>', u"<ok>");
}

TEST(CStringArrayTest, IndexCallsStayInsideTheArray) {
  CStringArray a;
  EXPECT_EQ(a.Add(u"one"), 0);
  EXPECT_EQ(a.Add(u"three"), 1);
  a.InsertAt(1, u"two");
  // Index 4 lies past the three elements, so the array grows to five and index 3 is filled with an
  // empty string.
  a.SetAtGrow(4, u"five");
  ASSERT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a[1], u"two");
  EXPECT_EQ(a[3], u"");
  EXPECT_EQ(a.GetAt(7), u"") << "reads outside the array are empty";
  a.SetAt(9, u"x");
  // The count of 10 is clipped to the two elements from index 3 on: 5 - 2 = 3 remain.
  a.RemoveAt(3, 10);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.GetUpperBound(), 2);
  a.RemoveAt(-1);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
}

}  // namespace
}  // namespace mfc
