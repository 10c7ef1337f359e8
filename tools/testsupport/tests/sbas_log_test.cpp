// SBAS log reader: line forms, malformed lines, data extraction and frames.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sbas/sbas_crc.h"
#include "tools/testsupport/sbas_log.h"

namespace {

// Checks the SBAS log reader from a single text line up to a whole file. The parser answers 1 for
// an entry, 0 for a blank or comment line and -1 for a malformed one. A parsed entry then feeds
// the data extraction and the frame builder, whose result is checked with the engine's own CRC.
// The later cases read whole texts, where malformed lines are counted and the good ones kept in
// order.
TEST(SbasLog, ParsesLineForms) {
  struct Case {
    const char* line;
    int want;
  };
  // The column before the colon must agree with the six type bits after the first byte: 0x07
  // starts with 000001, so 1 fits and 2 is refused, and 0xFC gives 63.
  const Case cases[] = {
      {"1481 107986 137  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000080", 1},
      {"1481 107986.5 129 63 : 9AFC000000000000000000000000000000000000000000000000000000", 1},
      {"", 0},
      {"   ", 0},
      {"# comment", 0},
      {"1481 107986 137  1 5307FFFFFFFC0000000000000000000000020200000000000000000080", -1},    // no colon
      {"1481 107986 119  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000080", -1},  // PRN
      {"1481 107986 137  2 : 5307FFFFFFFC0000000000000000000000020200000000000000000080", -1},  // type column
      {"1481 107986 137  1 : 5307FFFFFFFC00000000000000000000000202000000000000000000", -1},    // short hex
      {"1481 107986 137  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000G80", -1},  // bad digit
      {"1481 107986 137  1 : 1107FFFFFFFC0000000000000000000000020200000000000000000080", -1},  // preamble
      {"1481 -5 137  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000080", -1},
      {"1481 107986 137 1 x : 5307FFFFFFFC0000000000000000000000020200000000000000000080", -1},
  };
  for (const auto& c : cases) {
    SbasLogEntry e{};
    EXPECT_EQ(SbasLog_Parse_Line(c.line, &e), c.want) << c.line;
  }
  SbasLogEntry e{};
  ASSERT_EQ(SbasLog_Parse_Line(cases[0].line, &e), 1);
  EXPECT_EQ(e.week, 1481);
  EXPECT_DOUBLE_EQ(e.tow, 107986.0);
  EXPECT_EQ(e.prn, 137);
  EXPECT_EQ(e.type, 1);
}

TEST(SbasLog, ExtractsTheDataBitsAfterTheType) {
  SbasLogEntry e{};
  ASSERT_EQ(SbasLog_Parse_Line("1481 107986 137  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000080", &e),
            1);
  uint8_t d[27];
  SbasLog_Extract_Data(e, d);
  // 07 FF FF FF FC shifted left by 6 bits: 11 + 24 ones + 111111 -> FF FF FF FF 00.
  EXPECT_EQ(d[0], 0xFF);
  EXPECT_EQ(d[3], 0xFF);
  EXPECT_EQ(d[4], 0x00);
  // The message has 212 data bits, 26.5 bytes, so the low half of the last byte is padding and
  // must stay zero.
  EXPECT_EQ(d[26] & 0x0F, 0);
  // Data bit 211 (the IODP's high bit) = bit 2 of byte 26.
  EXPECT_EQ(d[26], 0x20);
}

TEST(SbasLog, FrameCarriesCrc24q) {
  SbasLogEntry e{};
  ASSERT_EQ(SbasLog_Parse_Line("1481 107971 129  2 : 530A9FFDFFDFFDFFC009FFDFFDFFFFF9FFDFFC001FFFFBB9FBB9BB9B80", &e),
            1);
  uint8_t f[32];
  SbasLog_Build_Frame(e, f);
  // The 250-bit frame including its parity divides to a zero remainder.
  EXPECT_EQ(Sbas_Calc_Crc24q(f, 250), 0u);
  // One flipped bit must leave a nonzero remainder, which shows that the zero above depends on the
  // frame's content.
  f[5] ^= 0x10;
  EXPECT_NE(Sbas_Calc_Crc24q(f, 250), 0u);
}

TEST(SbasLog, ParsesTextKeepingGoodLinesAndCountingBadOnes) {
  const std::string text =
      "# log\n"
      "1481 107971 129  2 : 530A9FFDFFDFFDFFC009FFDFFDFFFFF9FFDFFC001FFFFBB9FBB9BB9B80\r\n"
      "1481 107971 129  2 : 530A9F\n"
      "\n"
      "1481 107986 137  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000080";  // no final newline
  std::vector<SbasLogEntry> log;
  // Starting from -1 tells a count that is set from one that is added to: adding the one short
  // line would give 0, not 1.
  int bad = -1;
  SbasLog_Parse_Text(text, &log, &bad);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(log[0].prn, 129);
  EXPECT_EQ(log[1].type, 1);
}

TEST(SbasLog, ReadsTheDataFolderLog) {
  std::vector<SbasLogEntry> log;
  int bad = -1;
  std::string err;
  const std::string path = std::string(NAV_DATA_DIR) + "/gnss/ubx_20080526.sbs";
  // Without a readable log the test is skipped, not failed, with the reader's message as the
  // reason.
  if (!SbasLog_Read_File(path, &log, &bad, &err)) GTEST_SKIP() << err;
  EXPECT_EQ(log.size(), 474u);
  EXPECT_EQ(bad, 0);
  EXPECT_DOUBLE_EQ(log.front().tow, 107965.0);
  EXPECT_DOUBLE_EQ(log.back().tow, 108205.0);
  std::vector<SbasLogEntry> none;
  EXPECT_FALSE(SbasLog_Read_File(path + ".missing", &none, &bad, &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);
}

}  // namespace
