// Assistance commands of the port: the sentence's fields reach the assistance store through the
// payload of message 303 and the engine's own handlers.
#include "engine/sentences/host_aid_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/navmsg/eph_words.h"
#include "engine/store/tests/test_engine.h"
#include "engine/navdata/eph_aid.h"
#include "engine/navmsg/nav_subframe.h"

namespace {

// Parses a framed sentence and builds its payload; -1 when refused.
int Payload(const std::string& body, uint8_t* out) {
  const std::string s = Host_Frame_Sentence(body);
  HostCommand c;
  if (Host_Parse_Sentence(s.data(), s.size(), &c) != 1) return -2;
  return Host_Aid_Payload(c, Host_Count_Fields(s.data(), s.size()), out, kHostAidPayloadMax);
}

// Result of the engine's handler for the sentence (3 accepted, 2 range error).
int Send(TestEngine& e, const std::string& body) {
  uint8_t p[kHostAidPayloadMax];
  const int n = Payload(body, p);
  EXPECT_GT(n, 0) << body;
  if (n <= 0) return -1;
  return Host_Handle_Aiding(&e.ctx, p, static_cast<size_t>(n));
}

// "PNVQ710,SV,w1..w24" with week (10 bits), toc and toe counts in their words, others distinct.
std::string EphBody(int sv, uint32_t words[24]) {
  for (int i = 0; i < 24; ++i) words[i] = 0x010203u * static_cast<uint32_t>(i + 1) & 0xFFFFFFu;
  // Subframe 1 words 4-6 are reserved (not kept); word 7 holds TGD in its low byte.
  for (int w = 4; w <= 6; ++w) words[Eph_Word_Index(1, w)] = 0;
  words[Eph_Word_Index(1, 7)] = 0xF3u;
  words[Eph_Word_Index(1, 3)] = (292u << 14) | 0x3A0u;
  words[Eph_Word_Index(1, 8)] = (0x55u << 16) | (525600u / 16);
  words[Eph_Word_Index(2, 10)] = (525600u / 16) << 8;
  char text[16];
  std::snprintf(text, sizeof text, "PNVQ710,%X", sv);
  std::string body = text;
  for (int i = 0; i < 24; ++i) {
    std::snprintf(text, sizeof text, ",%06X", words[i]);
    body += text;
  }
  return body;
}

TEST(HostAidCommand, FieldsReachTheAssistanceStore) {
  TestEngine e;
  ASSERT_EQ(Send(e, "PNVQ712,1316,518400.5,2000"), 3);
  EXPECT_EQ(e.aid.in_week, 1316);
  EXPECT_DOUBLE_EQ(e.aid.in_tow, 518400.5);

  uint32_t words[24];
  const std::string eph = EphBody(7, words);
  ASSERT_GT(eph.size(), 128u);  // longer than one read of the port
  ASSERT_EQ(Send(e, eph), 3);
  EXPECT_EQ(e.aid.eph_state[6], 1);
  // What the navigation stage takes: every word, TGD included (an aided ephemeris without it
  // put the SV's group delay, metres, into each of its ranges).
  RawEphRecord rec{};
  ASSERT_EQ(Core_Get_Eph_Aid(&e.aid, &e.nv, nullptr, 7, 1316 * 604800 + 518401, &rec), 1);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(rec.eph.words[i], words[i]) << "word " << i;
  EXPECT_EQ(rec.gps_seconds, 1316 * 604800 + 518400 - 10);  // the time input less 10 s

  ASSERT_EQ(Send(e, "PNVQ713,35.5,-139.25,50.5,3000,2000,45,500,68"), 3);
  EXPECT_NEAR(e.aid.lat, 35.5 * M_PI / 180.0, 1e-12);
  EXPECT_NEAR(e.aid.lon, -139.25 * M_PI / 180.0, 1e-12);
  EXPECT_DOUBLE_EQ(e.aid.height, 50.5);
  EXPECT_EQ(e.aid.pos_input, 1);

  ASSERT_EQ(Send(e, "PNVQ715,9,1,-4,-4,86,16,-2,-2"), 3);
  const int8_t alpha[4] = {9, 1, -4, -4}, beta[4] = {86, 16, -2, -2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e.aid.iono.alpha[i], alpha[i]);
    EXPECT_EQ(e.aid.iono.beta[i], beta[i]);
  }
  ASSERT_EQ(Send(e, "PNVQ716,-24,-3,15,37,13,37,1,13"), 3);
  EXPECT_EQ(e.aid.utc.a1, -24);
  EXPECT_EQ(e.aid.utc.a0, -3);
  EXPECT_EQ(e.aid.utc.tot, 15);
  EXPECT_EQ(e.aid.utc.wnt, 37);
  EXPECT_EQ(e.aid.utc.dt_ls, 13);
  EXPECT_EQ(e.aid.utc.dn, 1);
  ASSERT_EQ(Send(e, "PNVQ717,2,5,9"), 3);
  EXPECT_EQ(e.aid.bad_sv, 1);
  EXPECT_EQ(Send(e, "PNVQ714,12.5,3,600"), 3);
}

// The record's shape is checked at the port; the values' ranges by the engine's handlers.
TEST(HostAidCommand, MisshapenSentencesAreRefusedAtThePort) {
  uint32_t words[24];
  std::string short_eph = EphBody(7, words);
  short_eph.erase(short_eph.rfind(','));
  const struct Case {
    std::string body;
    const char* why;
  } cases[] = {
      {short_eph, "23 words"},
      {EphBody(7, words) + ",1", "25 words"},
      {"PNVQ711,3,100,1,2,3,4,5,6,7", "7 almanac words"},
      {"PNVQ712,1316,518400", "no uncertainty"},
      {"PNVQ712,70000,1,1", "week wider than 16 bits"},
      {"PNVQ712,1316.5,1,1", "week not whole"},
      {"PNVQ713,35,139,50,1e5,1,1,1,1", "not a decimal field"},
      {"PNVQ713,35,139,50,999999999999999999999999999999999999999,1,1,1,68", "semi-major beyond a float"},
      {"PNVQ713,35,139,50,10,10,1.5,10,68", "bearing not whole"},
      {"PNVQ713,35,139,50,10,10,256,10,68", "bearing wider than 8 bits"},
      {"PNVQ714,1,-1,0", "negative RMS"},
      {"PNVQ715,128,0,0,0,0,0,0,0", "alpha beyond 8 bits"},
      {"PNVQ716,3000000000,0,0,0,0,0,1,0", "A1 beyond 32 bits"},
      {"PNVQ717,3,5,9", "count and list disagree"},
      {"PNVQ717,-1", "negative count"},
      {"PNVQ301,1", "not an assistance command"},
  };
  for (const Case& c : cases) {
    uint8_t p[kHostAidPayloadMax];
    EXPECT_LT(Payload(c.body, p), 0) << c.why;
  }
  // In shape but out of range: the engine refuses it with its report line.
  TestEngine e;
  EXPECT_EQ(Send(e, EphBody(40, words)), 2);
  EXPECT_NE(std::string(e.aid_input.last_report).find("SatID=40,Range[1-32]"), std::string::npos);
  EXPECT_EQ(e.aid.eph_state[6], 0);
  EXPECT_EQ(Send(e, "PNVQ713,91,139,50,10,10,0,10,68"), 2);
  EXPECT_NE(std::string(e.aid_input.last_report).find("Lat=91"), std::string::npos);
}

TEST(HostAidCommand, FieldCountFollowsTheParser) {
  const struct Case {
    const char* text;
    int fields;
  } cases[] = {
      {"$PNVQ712*00\r\n", 0},  {"$PNVQ712,1*00\r\n", 1}, {"$PNVQ712,1,,3*00\r\n", 3},
      {"$PNVQ712,1,2\r\n", 1},  // a field ended by CR is not stored
      {"$PNVQ712,", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Host_Count_Fields(c.text, std::strlen(c.text)), c.fields) << c.text;
}

}  // namespace
