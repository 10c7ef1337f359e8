/*
 * Checks the number printers in two ways: a table of exact strings for signs, widths and decimals,
 * and a comparison with snprintf over boundary values. Both go through Print, which hands a
 * printer an empty ring and returns what it wrote as a string, so the tests never handle ring
 * positions themselves.
 */
#include "engine/link/text_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {
// f may write at most 63 bytes, since a 64-byte ring keeps one slot free.
std::string Print(const std::function<void(TextRing*)>& f) {
  uint8_t buf[64];
  TextRing r;
  r.start = buf;
  Txt_Init_Ring(&r, sizeof buf);
  f(&r);
  std::string s;
  while (!Txt_Is_Empty(&r)) s.push_back(static_cast<char>(Txt_Get_Char(&r)));
  return s;
}
}  // namespace

TEST(TextWriter, EdgeCases) {
  struct Case {
    std::function<void(TextRing*)> f;
    const char* want;
  };
  // The rows sit at the edges: a sign that uses up part of a width of two, numbers wider than
  // their field, which print whole, and 0x80000000, which must stay positive when unsigned.
  const Case cases[] = {
      {[](TextRing* r) { Txt_Put_Dec2(r, 5); }, " 5"},
      {[](TextRing* r) { Txt_Put_Dec2(r, -5); }, "-5"},
      {[](TextRing* r) { Txt_Put_Dec2(r, -15); }, "-15"},
      {[](TextRing* r) { Txt_Put_Dec2(r, 123); }, "123"},
      {[](TextRing* r) { Txt_Put_Dec02(r, 7); }, "07"},
      {[](TextRing* r) { Txt_Put_Dec02(r, 100); }, "100"},
      {[](TextRing* r) { Txt_Put_Dec02(r, -3); }, "-3"},
      {[](TextRing* r) { Txt_Put_UDec10(r, 0xFFFFFFFFu); }, "4294967295"},
      {[](TextRing* r) { Txt_Put_UDec10(r, 7); }, "         7"},
      {[](TextRing* r) { Txt_Put_Fix4(r, 12); }, "0.0012"},
      {[](TextRing* r) { Txt_Put_Fix4(r, -12); }, "-0.0012"},
      {[](TextRing* r) { Txt_Put_Fix4(r, 123456); }, "12.3456"},
      {[](TextRing* r) { Txt_Put_Fix7_2(r, 12); }, "   0.12"},
      {[](TextRing* r) { Txt_Put_Fix7_2(r, -123); }, "  -1.23"},
      {[](TextRing* r) { Txt_Put_Fix7_2(r, 12345); }, " 123.45"},
      {[](TextRing* r) { Txt_Put_Hex6(r, 0x1A); }, "    1A"},
      {[](TextRing* r) { Txt_Put_Hex(r, 0); }, "0"},
      {[](TextRing* r) { Txt_Put_Hex8(r, 0xBEEF); }, "0000BEEF"},
      {[](TextRing* r) { Txt_Put_HexW5(r, 0x123456); }, "123456"},
      {[](TextRing* r) { Txt_Put_Blank_UDec(r, 0x80000000u); }, " 2147483648"},
      {[](TextRing* r) { Txt_Put_Dec(r, INT32_MIN); }, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(Print(c.f), c.want);
}

// The division-free printers agree with printf over a spread of values.
TEST(TextWriter, MatchesPrintf) {
  // The pairs 9 and 10, and 999999999 and 1000000000, straddle a change in digit count; the last
  // two values are the int32_t limits.
  const int32_t values[] = {0, 1, -1, 9, 10, 99, -99, 1000, 65535, -65536, 999999999, 1000000000, INT32_MAX, INT32_MIN};
  char want[32];
  for (int32_t v : values) {
    std::snprintf(want, sizeof want, "%8d", v);
    EXPECT_EQ(Print([&](TextRing* r) { Txt_Put_Dec8(r, v); }), want);
    // The cast makes -1 print as 4294967295.
    std::snprintf(want, sizeof want, "%10u", static_cast<uint32_t>(v));
    EXPECT_EQ(Print([&](TextRing* r) { Txt_Put_UDec10(r, static_cast<uint32_t>(v)); }), want);
    // The 4 is a minimum here too, so 1000000000 prints as 3B9ACA00.
    std::snprintf(want, sizeof want, "%04X", static_cast<uint32_t>(v));
    EXPECT_EQ(Print([&](TextRing* r) { Txt_Put_Hex4(r, static_cast<uint32_t>(v)); }), want);
    std::snprintf(want, sizeof want, "%8X", static_cast<uint32_t>(v));
    EXPECT_EQ(Print([&](TextRing* r) { Txt_Put_HexW8(r, static_cast<uint32_t>(v)); }), want);
  }
}
