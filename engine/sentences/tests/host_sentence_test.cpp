#include "engine/sentences/host_sentence.h"
#include "engine/sentences/host_sentence_split.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Independent checksum: NMEA xor of the bytes between '$' and '*'.
std::string WithChecksum(const std::string& body, bool lower = false) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, lower ? "*%02x\r\n" : "*%02X\r\n", x);
  return "$" + body + buf;
}

bool Check(const std::string& s) { return Host_Check_Sentence(s.data(), s.size()) == 1; }

TEST(HostSentence, FrameMatchesIndependentChecksum) {
  EXPECT_EQ(Host_Frame_Sentence("PNVQ001,0,3"), WithChecksum("PNVQ001,0,3"));
  EXPECT_EQ(Host_Frame_Sentence("PNVQ001,0,3").size(), 17u);
  EXPECT_EQ(Host_Frame_Sentence("PNVQ001,250,3").size(), 19u);
}

TEST(HostSentence, ChecksumCases) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {WithChecksum("PNVQ000"), true},
      {WithChecksum("PNVQ605"), true},
      {"$PNVQ000*00\r\n", false},
      {"$PNVQ", false},                         // shorter than six
      {"$PNVQ000*3", false},                    // one digit after '*'
      {"$PNVQ000*", false},                     // no digit after '*'
      {"$PNVQ000\r\n", false},                  // no '*' and x != 0
      {std::string("$\x80PNVQ*00", 9), false},  // bit 7 set
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.text), c.ok) << c.text;
}

TEST(HostSentence, LowerCaseChecksumLettersRefused) {
  // Find a body whose checksum has a letter digit, then write it in lower case.
  std::string body = "PNVQ301,1";
  ASSERT_TRUE(Check(WithChecksum(body)));
  std::string upper = WithChecksum(body);
  std::string lower = WithChecksum(body, true);
  if (upper != lower) {
    EXPECT_FALSE(Check(lower));
  }
  // Checksum 0x2A is "2A"/"2a": a letter in the second digit only.
  EXPECT_TRUE(Host_Check_Sentence("$*2A", 4) == 0);  // too short anyway
  std::string s = "$PNVQ0";
  unsigned x = 0;
  for (size_t i = 1; i < s.size(); ++i) x ^= static_cast<unsigned char>(s[i]);
  // Append a byte that makes the checksum 0x2A.
  s.push_back(static_cast<char>(x ^ 0x2A));
  EXPECT_TRUE(Check(s + "*2A\r\n"));
  EXPECT_FALSE(Check(s + "*2a\r\n"));
}

TEST(HostSentence, NoStarPassesOnlyWithZeroXor) {
  // "$PP" + two equal bytes give x = 0.
  std::string s = "$PPQQ\r\r";
  EXPECT_TRUE(Check(s));
}

TEST(HostSentence, ParseCases) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<double> values;  // expected elements 0..n
  } cases[] = {
      {"$PNVQ000*30\r\n", true, {0}},
      {"$PNVQ301,3*00\r\n", true, {301, 3}},
      {"$PNVQ301,-1.5,,7*00\r\n", true, {301, -1.5, 0, 7}},
      {"$PNVQ810,F,A*00\r\n", true, {810, 15, 10}},
      {"$PNVQ810,ffffffff*00\r\n", true, {810, 4294967295.0}},
      {"$PNVQ810,123456789*00\r\n", false, {}},  // nine hex digits
      {"$PNVQ810,,1*00\r\n", false, {}},         // empty hex field
      {"$PNVQ30,1*00\r\n", false, {}},           // two-digit command number
      {"$PNVQ3a1,1*00\r\n", false, {}},
      {"$PNVX301,1*00\r\n", false, {}},
      {"$PNVQ301;1*00\r\n", false, {}},
      {"$PNVQ301,1x*00\r\n", false, {}},
      {"$PNVQ301,1\r\n", true, {301, 0}},  // field ended by CR is not stored
      {"$PNVQ301," + std::string(33, '1') + "*00", false, {}},
  };
  for (const auto& c : cases) {
    HostCommand cmd;
    ASSERT_EQ(Host_Parse_Sentence(c.text.data(), c.text.size(), &cmd) == 1, c.ok) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_DOUBLE_EQ(cmd.v[i], c.values[i]) << c.text << " #" << i;
  }
}

TEST(HostSentence, ThirtyTwoFieldsAcceptedThirtyThreeRefused) {
  std::string s = "$PNVQ301";
  for (int i = 1; i <= 32; ++i) s.append(1, ',').append(std::to_string(i));
  HostCommand cmd;
  ASSERT_EQ(Host_Parse_Sentence((s + "*00").data(), s.size() + 3, &cmd), 1);
  EXPECT_EQ(cmd.v[32], 32);
  s += ",33*00";
  EXPECT_EQ(Host_Parse_Sentence(s.data(), s.size(), &cmd), 0);
}

TEST(HostSentence, NeverReadsPastTheGivenLength) {
  // The length stops before the '*': the text behind it must not be seen.
  const char text[] = "$PNVQ301,12*00";
  HostCommand cmd;
  ASSERT_EQ(Host_Parse_Sentence(text, 11, &cmd), 1);
  EXPECT_EQ(cmd.v[1], 0);  // unfinished field at the end is not stored
  EXPECT_EQ(Host_Check_Sentence(text, 11), 0);
}

// The sentences the split hands on for the given reads, in order.
std::vector<std::string> Split(const std::vector<std::string>& reads) {
  HostSentenceSplit split;
  Host_Split_Reset(&split);
  std::vector<std::string> out;
  for (const auto& r : reads) {
    Host_Split_Bytes(
        &split, r.data(), r.size(),
        [](const char* text, size_t length, void* user) {
          static_cast<std::vector<std::string>*>(user)->emplace_back(text, length);
        },
        &out);
  }
  return out;
}

TEST(HostSentence, SplitCutsReadsIntoSentences) {
  const std::string a = WithChecksum("PNVQ000"), b = WithChecksum("PNVQ250");
  const std::string a_ = a.substr(0, a.size() - 2), b_ = b.substr(0, b.size() - 2);  // without CR LF
  // The longest command: an ephemeris of 24 eight-digit words.
  std::string eph = "PNVQ710";
  for (int i = 0; i < 24; ++i) eph += ",0123ABCD";
  const std::string e = WithChecksum(eph);
  struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> sentences;
  } cases[] = {
      {{a + b}, {a_, b_}},
      {{a.substr(0, 4), a.substr(4, 6), a.substr(10)}, {a_}},
      {{a_, b_}, {a_, b_}},                  // no line ends: the checksum digits end them
      {{"\r\n\r\n" + a + "\n\n"}, {a_}},     // empty lines
      {{"$PNVQ25", a}, {a_}},                // an unfinished sentence dropped at the next '$'
      {{"junk\r\n" + a}, {"junk", a_}},      // the checker refuses the junk
      {{"$PNVQ301,1\r\n"}, {"$PNVQ301,1"}},  // without a checksum, up to its line end
      {{e.substr(0, 100), e.substr(100)}, {e.substr(0, e.size() - 2)}},
      {{"$" + std::string(300, '1'), std::string(5000, '2') + "\r\n" + a}, {a_}},  // overlong: dropped
      {{std::string(kHostSentenceMax, '1'), a}, {a_}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.reads), c.sentences) << c.reads.front();
}

}  // namespace
