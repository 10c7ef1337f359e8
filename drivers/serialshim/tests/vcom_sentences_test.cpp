/*
 * Checks the canned no-fix set and the framing of injected commands. ChecksumValid recomputes each
 * checksum itself, so an error in Vcom_Frame_Sentence cannot hide behind its own arithmetic.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/serialshim/vcom_sentences.h"

namespace {

// Independent check of NMEA 0183 framing: "$", body, "*", two hex digits of the XOR, CR LF.
bool ChecksumValid(const std::string& s) {
  size_t star = s.find('*');
  // star + 5 covers "*", two digits, CR and LF, so nothing may follow the line end.
  if (s.empty() || s[0] != '$' || star == std::string::npos || s.size() != star + 5) return false;
  unsigned sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  return std::stoul(s.substr(star + 1, 2), nullptr, 16) == sum && s.substr(star + 3) == "\r\n";
}

TEST(VcomSentences, CannedNoFixSetIsFourValidSentences) {
  std::string all(kVcomCannedNoFix, kVcomCannedNoFixLen);
  EXPECT_EQ(all.size(), 106u);
  std::vector<std::string> lines;
  // Cuts after each CR LF; text left without one fails the test.
  for (size_t pos = 0; pos < all.size();) {
    size_t end = all.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(all.substr(pos, end + 2 - pos));
    pos = end + 2;
  }
  ASSERT_EQ(lines.size(), 4u);
  const char* kinds[] = {"$GPGGA,", "$GPGSA,", "$GPRMC,", "$GPVTG,"};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i]);
    // Searching backwards from position 0 makes this a prefix test.
    EXPECT_EQ(lines[i].rfind(kinds[i], 0), 0u);
    EXPECT_TRUE(ChecksumValid(lines[i]));
  }
}

struct FrameCase {
  const char* body;
  const char* framed;
};

TEST(VcomSentences, InjectedCommandsAreFramed) {
  const FrameCase cases[] = {
      {kVcomCmdWakeBody, "$PNVQ291,0*3F\r\n"},
      {kVcomCmdRestartBody, "$PNVQ101*29\r\n"},
  };
  for (const FrameCase& c : cases) {
    char out[32];
    size_t n = Vcom_Frame_Sentence(c.body, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.framed);
    EXPECT_TRUE(ChecksumValid(std::string(out, n)));
  }
  char out[32];
  EXPECT_EQ(Vcom_Frame_Sentence(kVcomCmdWakeBody, out, sizeof out), 15u);
  EXPECT_EQ(Vcom_Frame_Sentence(kVcomCmdRestartBody, out, sizeof out), 13u);
}

// The wake sentence needs 15 bytes and fits exactly, so no terminator is added and callers must
// use the returned length. A body without its leading "$", or an empty one, also yields 0.
TEST(VcomSentences, FramingRefusesWhatDoesNotFit) {
  char out[15];
  EXPECT_EQ(Vcom_Frame_Sentence(kVcomCmdWakeBody, out, 14), 0u);
  EXPECT_EQ(Vcom_Frame_Sentence(kVcomCmdWakeBody, out, 15), 15u);
  EXPECT_EQ(Vcom_Frame_Sentence("PNVQ101", out, sizeof out), 0u);
  EXPECT_EQ(Vcom_Frame_Sentence("", out, sizeof out), 0u);
}

}  // namespace
