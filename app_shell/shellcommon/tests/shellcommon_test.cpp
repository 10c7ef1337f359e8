/*
 * Checks the small shell helpers against fixed results: the CRC-16 in one call and continued over
 * pieces, the integer reader for UTF-16 text, and the debug code texts and message numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_shell/shellcommon/crc16.h"
#include "app_shell/shellcommon/profile_int.h"
#include "app_shell/shellcommon/shell_messages.h"

namespace {

// strlen leaves the terminating zero out of the sum.
uint16_t CrcOf(const char* text) { return Crc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)); }

TEST(Crc16, PublishedCheckValues) {
  EXPECT_EQ(CrcOf("abc"), 0x5749);
  EXPECT_EQ(CrcOf("123456789"), 0x4B37);  // CRC-16/MODBUS check value
  EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
}

TEST(Crc16, UpdateContinuesAcrossPiecesAndZeroLengthKeepsTheValue) {
  const auto* digits = reinterpret_cast<const uint8_t*>("123456789");
  // The result for "1234" seeds the run over "56789", so the split must end at the value of the
  // whole string.
  EXPECT_EQ(Crc16Update(digits + 4, 5, Crc16(digits, 4)), 0x4B37);
  EXPECT_EQ(Crc16Update(digits, 0, 0x1234), 0x1234);
}

TEST(WideToInt, ReadsLeadingDigitsLikeTheRuntime) {
  // Text without a leading number gives 0, and numbers beyond int stop at its limits; the lowest
  // int is written as a difference because 2147483648 itself does not fit.
  const struct {
    const char16_t* text;
    int value;
  } cases[] = {
      {u"7a", 7},
      {u"  42", 42},
      {u"-3", -3},
      {u"+5x", 5},
      {u"abc", 0},
      {u"", 0},
      {u"0012", 12},
      {u"99999999999", 2147483647},
      {u"-99999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::WideToInt(c.text), c.value) << std::u16string(c.text).size();
}

TEST(ShellMessages, DebugCodeTextsCoverOneToTwentyOneOnly) {
  EXPECT_EQ(shell::DebugCodeText(0), nullptr);
  EXPECT_EQ(shell::DebugCodeText(22), nullptr);
  EXPECT_EQ(std::u16string(shell::DebugCodeText(11)), u"WARDEN_LAUNCHED");
  EXPECT_EQ(std::u16string(shell::DebugCodeText(21)), u"USB Out");
  for (ce::WPARAM c = 1; c <= 21; ++c) EXPECT_NE(shell::DebugCodeText(c), nullptr) << c;
  EXPECT_EQ(shell::WM_AP_DEBUG_CODE, 37185u);
  EXPECT_EQ(shell::WM_AP_LAUNCH_APP, 37161u);
  EXPECT_EQ(shell::WM_AP_BT_MENU_COMMAND, 40258u);
}

}  // namespace
