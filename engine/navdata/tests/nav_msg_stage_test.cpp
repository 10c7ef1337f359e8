// Navigation-message stage: subframe streams encoded from real broadcast
// ephemerides, corrupted words, ephemeris changes, almanac pages and health.
#include "engine/navdata/tests/nav_stage_fixture.h"

#include "engine/base/engine_constants.h"
#include "engine/link/dsp_nav_doubt.h"
#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_iono_utc.h"
#include "engine/navmsg/nav_subframe.h"

namespace {

constexpr int32_t kTow = 4 * 86400 + 3600;  // the file's day, 01:00
constexpr uint32_t kHow = kTow / 6;         // HOW count of subframe 1
constexpr int kToa = 86 * 4096;

// One subframe reception of a case: which issue, when, which subframe, and the words flagged.
struct SubframeStep {
  int issue;      // 0: the first issue, 1: the next
  uint32_t how;   // HOW count of the frame's subframe 1
  int id;         // subframe 1-3
  uint16_t lost;  // words flagged
};

class NavMsgStageTest : public ::testing::Test {
 protected:
  // Feeds the steps to the rig, one epoch 6 s after the other.
  static void Play(NavStageRig& r, int sv, const NavEncEph& a, const NavEncEph& b,
                   const std::vector<SubframeStep>& steps) {
    uint32_t tick = 100000;
    for (const SubframeStep& st : steps) {
      NavEncSubframe sub[3];
      NavEnc_Ephemeris(st.issue == 0 ? a : b, st.how, sub);
      r.env.dsp_tick = tick;
      tick += 6000;
      r.Epoch({{sv, sub[st.id - 1], st.lost}});
    }
  }
  void SetUp() override {
    if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
  }
  static inline Brdc brdc{"brdc1820.10n"};
  NavStageRig rig{1590, kTow};
  const NavEncEph& Eph(int sv) { return brdc.first[sv - 1]; }
  // Second ephemeris of the PRN in the file (a later issue of data).
  NavEncEph Next_Eph(int sv) {
    int seen = 0;
    for (const RinexNavEph& r : brdc.file.eph) {
      if (r.prn != sv) continue;
      if (++seen == 2) {
        NavEncEph e;
        NavEnc_From_Rinex(r, &e);
        return e;
      }
    }
    return Eph(sv);
  }
  bool Stored(int sv, const RawEphRecord& want) {
    return rig.nav.eph_state[sv - 1] == kEphStateBroadcast &&
           std::memcmp(rig.nav.eph[sv - 1].eph.words, want.eph.words, sizeof want.eph.words) == 0;
  }
};

TEST_F(NavMsgStageTest, BrdcStreamFillsStoreWithItsEphemeridesAlmanacsAndParameters) {
  int count = 0;
  for (int sv = 1; sv <= 32; ++sv) {
    if (Eph(sv).sv == 0) continue;
    rig.Feed_Eph(Eph(sv), kHow);
    ++count;
  }
  ASSERT_GT(count, 25);
  const int64_t now = rig.Now();
  for (int sv = 1; sv <= 32; ++sv) {
    if (Eph(sv).sv == 0) continue;
    const RawEphRecord want = Expected_Raw(Eph(sv), kHow);
    EXPECT_TRUE(Stored(sv, want)) << "SV " << sv;
    EXPECT_EQ(rig.nav.eph[sv - 1].gps_seconds, now);
    EXPECT_EQ(rig.nav.eph_valid[sv - 1], 1);
    EXPECT_EQ(rig.nav.eph_origin[sv - 1], kEphOriginSky);
    EXPECT_TRUE(rig.nav.fresh_eph_mask & (1u << (sv - 1)));
    RawEphRecord nv{};
    ASSERT_EQ(Nv_Get_Eph(rig.nv.get(), sv, &nv), 1) << sv;
    EXPECT_EQ(std::memcmp(nv.eph.words, want.eph.words, sizeof nv.eph.words), 0) << sv;
    // The stored words decode to the file's orbit.
    SvEphemeris e{};
    ASSERT_EQ(Nav_Decode_Eph_Words(1590, kTow, &rig.nav.eph[sv - 1], &e), 1);
    EXPECT_NEAR(e.sqrt_a, Eph(sv).sqrt_a, std::ldexp(1.0, -19));
    EXPECT_NEAR(e.e, Eph(sv).e, std::ldexp(1.0, -33));
  }
  uint32_t masks[3];
  ASSERT_EQ(Nv_Get_SV_Masks(rig.nv.get(), masks), 1);
  EXPECT_EQ(masks[0], rig.nav.fresh_eph_mask);

  // Almanac pages made from the same orbits, and page 18 from the file's header.
  for (int sv = 1; sv <= 32; ++sv) {
    if (Eph(sv).sv == 0) continue;
    NavEncSubframe page;
    NavEnc_Almanac_Page(Alm_From_Eph(Eph(sv), kToa), kHow + 3, &page);
    rig.Epoch({{(sv % 31) + 1, page, 0}});
    SubframeWords sf;
    uint16_t m;
    Receive_Subframe(page, &sf, &m);
    EXPECT_EQ(rig.nav.alm_state[sv - 1], 1) << sv;
    EXPECT_EQ(rig.nav.alm[sv - 1].week, 1590);
    for (int w = 0; w < 8; ++w) EXPECT_EQ(rig.nav.alm[sv - 1].words[w], sf.words[2 + w]) << sv;
    RawAlmRecord nv{};
    ASSERT_EQ(Nv_Get_Alm(rig.nv.get(), sv, &nv), 1);
    EXPECT_EQ(std::memcmp(nv.words, rig.nav.alm[sv - 1].words, sizeof nv.words), 0);
    SvAlmanac a{};
    ASSERT_EQ(Nav_Decode_Alm_Words(&rig.nav.alm[sv - 1], &a), 1);
    EXPECT_NEAR(a.sqrt_a, Eph(sv).sqrt_a, std::ldexp(1.0, -11));
    EXPECT_EQ(a.toa, kToa);
  }
  const RinexNavHeader& h = brdc.file.header;
  NavEncIonoUtc p;
  for (int i = 0; i < 4; ++i) {
    p.alpha[i] = static_cast<int>(std::lround(h.alpha[i] / std::ldexp(1.0, i == 0 ? -30 : i == 1 ? -27 : -24)));
    p.beta[i] = static_cast<int>(std::lround(h.beta[i] / std::ldexp(1.0, i == 0 ? 11 : i == 1 ? 14 : 16)));
  }
  p.a0 = static_cast<int32_t>(std::lround(h.a0 / std::ldexp(1.0, -30)));
  p.a1 = static_cast<int32_t>(std::lround(h.a1 / std::ldexp(1.0, -50)));
  p.tot = h.tot / 4096;
  p.wnt = h.wnt % 256;
  p.dt_ls = h.leap_seconds;
  p.wn_lsf = 137;
  p.dn = 7;
  p.dt_lsf = h.leap_seconds;
  NavEncSubframe page18;
  NavEnc_Iono_Utc_Page(p, kHow + 4, &page18);
  rig.Epoch({{5, page18, 0}});
  EXPECT_EQ(rig.nav.iono_valid, 1);
  EXPECT_EQ(rig.nav.utc_valid, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.nav.iono.alpha[i], p.alpha[i]);
  EXPECT_EQ(rig.nav.utc.dt_ls, 15);
  EXPECT_EQ(rig.nav.utc.a0, p.a0);
  IonoParams nv_iono{};
  ASSERT_EQ(Nv_Get_Iono(rig.nv.get(), &nv_iono), 1);
  EXPECT_EQ(nv_iono.beta[3], p.beta[3]);
}

// Which corrupted subframes are refused.
struct CorruptCase {
  const char* name;
  bool cautious;
  int subframe;     // 1-3
  uint16_t failed;  // words failing parity (bit n: word n+1)
  int8_t elevation;
  bool stored;
};

TEST_F(NavMsgStageTest, CorruptedWordsAreRefused) {
  const CorruptCase cases[] = {
      {"clear: a needed word failed", false, 2, 1u << 4, -99, false},
      {"clear: words 4-6 of subframe 1 are not needed", false, 1, 0x38, -99, true},
      {"clear: IODC word 8 of subframe 1", false, 1, 1u << 7, -99, false},
      {"clear: IODE word 10 of subframe 3", false, 3, 1u << 9, -99, false},
      {"clear: HOW failed", false, 1, 1u << 1, -99, false},
      {"clear: every data word failed", false, 2, 0x3FC, -99, false},
      {"clear: low SV with failed reserved words", false, 1, 0x38, 10, true},
      {"cautious: words 4-6 of subframe 1 are not needed", true, 1, 0x38, -99, true},
      {"cautious: IODC word 8 of subframe 1", true, 1, 1u << 7, -99, false},
      {"cautious: IODE word 3 of subframe 2", true, 2, 1u << 2, -99, false},
      {"cautious: IODE word 10 of subframe 3", true, 3, 1u << 9, -99, false},
      {"cautious: HOW failed", true, 1, 1u << 1, -99, false},
      {"cautious: TLM failed", true, 2, 1u << 0, -99, false},
      {"cautious: low SV with failed reserved words", true, 1, 0x38, 10, false},
  };
  const int sv = 7;
  ASSERT_NE(Eph(sv).sv, 0);
  for (const CorruptCase& c : cases) {
    NavStageRig r{1590, kTow};
    r.engine_flags = c.cautious ? kEngineFlagCautious : 0;
    r.elevation[sv - 1] = c.elevation;
    NavEncSubframe sub[3];
    NavEnc_Ephemeris(Eph(sv), kHow, sub);
    // Corrupt the transmitted words so that their parity fails.
    for (int n = 0; n < 10; ++n)
      if (c.failed & (1u << n)) sub[c.subframe - 1].words[n] ^= 1u << 12;
    for (int s = 0; s < 3; ++s) r.Epoch({{sv, sub[s], 0}});
    EXPECT_EQ(r.nav.eph_state[sv - 1] == kEphStateBroadcast, c.stored) << c.name;
    if (c.stored) {
      // The failed reserved words were not taken: the good ones are held.
      const RawEphRecord want = Expected_Raw(Eph(sv), kHow);
      for (int i : {0, 4, 5, 6, 7}) EXPECT_EQ(r.nav.eph[sv - 1].eph.words[i], want.eph.words[i]) << c.name;
    }
    for (const NavSubframeEntry& e : r.entries) EXPECT_EQ(e.new_flag, 0) << c.name;
  }
}

TEST_F(NavMsgStageTest, ErrorMaskAloneRefusesAndACleanRepeatCompletes) {
  const int sv = 12;
  ASSERT_NE(Eph(sv).sv, 0);
  uint16_t extra[3] = {0, 1u << 6, 0};  // the baseband flags word 7 of subframe 2
  rig.Feed_Eph(Eph(sv), kHow, extra);
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateNone);
  rig.Feed_Eph(Eph(sv), kHow + 5);
  EXPECT_TRUE(Stored(sv, Expected_Raw(Eph(sv), kHow)));
}

// Two receptions of the same issue, each with other words flagged, make one ephemeris word by
// word; a word flagged in both leaves it incomplete until a third reception brings it.
TEST_F(NavMsgStageTest, WordsOfDamagedReceptionsMakeOneEphemeris) {
  const int sv = 12;
  ASSERT_NE(Eph(sv).sv, 0);
  uint16_t first[3] = {1u << 8, 1u << 6, 1u << 4};   // words 9, 7 and 5 of subframes 1-3
  uint16_t second[3] = {1u << 2, 1u << 9, 1u << 8};  // words 3, 10 and 9
  rig.Feed_Eph(Eph(sv), kHow, first);
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateNone);
  rig.Feed_Eph(Eph(sv), kHow + 5, first);
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateNone);
  rig.Feed_Eph(Eph(sv), kHow + 10, second);
  EXPECT_TRUE(Stored(sv, Expected_Raw(Eph(sv), kHow)));
}

// A subframe whose IOD word was lost keeps its other words for the set when the SV's subframes
// with an IOD word just before and just after it (within a frame of it) carry one IOD: the issue
// cannot have changed in between. Where they differ the issue changed, at whatever subframe, and
// the words are dropped rather than filed into either set.
TEST_F(NavMsgStageTest, SubframeWithoutItsIodJoinsTheIssueOnBothSidesOfIt) {
  const int sv = 9;
  const NavEncEph a = Eph(sv), b = Next_Eph(sv);
  ASSERT_NE(a.iode, b.iode);
  constexpr uint16_t kNoIod[3] = {1u << 7, 1u << 2, 1u << 9};  // words 8, 3 and 10
  struct Case {
    const char* name;
    std::vector<SubframeStep> steps;
    int stored;  // -1 none, 0 a, 1 b
  };
  const uint32_t hp = kHow - 5, h0 = kHow, h1 = kHow + 5;
  const uint32_t end = 100796, start = 1;  // the week's last frame and the next week's first
  // Each positive row needs the lost IOD word from another reception of the subframe, one that
  // lost other words: before, only that one was filed and the set never completed.
  constexpr uint16_t kWord6 = 1u << 5;
  const Case cases[] = {
      {"subframe 2 between subframes 1 and 3 of its issue",
       {{0, h0, 1, 0}, {0, h0, 2, kNoIod[1]}, {0, h0, 3, 0}, {0, h1, 2, 1u << 8 | 1u << 9}},
       0},
      {"subframe 1 after the last frame's subframe 3",
       {{0, h0, 3, 0}, {0, h1, 1, kNoIod[0]}, {0, h1, 2, 0}, {0, h1 + 5, 1, 1u << 8}},
       0},
      {"subframe 3 before the next frame's subframe 1",
       {{0, h0, 1, 0}, {0, h0, 2, 0}, {0, h0, 3, 1u << 4}, {0, h1, 3, kNoIod[2]}, {0, h1 + 5, 1, 0}},
       0},
      {"across the week's turn",
       {{0, end, 3, 0}, {0, start, 1, kNoIod[0]}, {0, start, 2, 0}, {0, start + 5, 1, 1u << 8}},
       0},
      // Filed into the next issue, a's words would complete b.
      {"the issue changed after it",
       {{0, h0, 1, 0}, {0, h0, 2, kNoIod[1]}, {1, h1, 1, 0}, {1, h1, 3, 0}, {1, h1 + 5, 2, kWord6}},
       -1},
      {"the issue changed at it, inside the frame",
       {{0, h0, 1, 0}, {0, h0, 2, kNoIod[1]}, {1, h0, 3, 0}, {1, h1, 1, 0}, {1, h1, 2, kWord6}},
       -1},
      // Filed under its frame's first IOD, b's words would complete a.
      {"the issue changed before it, inside the frame",
       {{0, hp, 2, kWord6}, {0, hp, 3, 0}, {0, h0, 1, 0}, {1, h0, 2, kNoIod[1]}, {1, h0, 3, 0}},
       -1},
      {"the last subframe with an IOD over a frame before it",
       {{0, h0, 1, 0}, {0, h0, 3, 0}, {0, h1 + 5, 2, kNoIod[1]}, {0, h1 + 5, 3, 0}, {0, h1 + 10, 2, kWord6}},
       -1},
  };
  for (const Case& c : cases) {
    NavStageRig r{1590, kTow};
    Play(r, sv, a, b, c.steps);
    if (c.stored < 0) {
      EXPECT_EQ(r.nav.eph_state[sv - 1], kEphStateNone) << c.name;
      continue;
    }
    const NavEncEph& want = c.stored == 0 ? a : b;
    EXPECT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast) << c.name;
    const RawEphRecord raw = Expected_Raw(want, kHow);
    EXPECT_EQ(std::memcmp(r.nav.eph[sv - 1].eph.words, raw.eph.words, sizeof raw.eph.words), 0) << c.name;
  }
}

// A subframe the link read in part comes with its words in doubt flagged; the link keeps the
// reception's readings side by side (each a way the report can have been sent, the one sent among
// them). Its flagged words are those every reading left gives alike once the readings whose IOD
// byte is not the issue (its own IOD word, or the issue of the subframes that bracket it) or whose
// words differ from those the set holds under that issue are out. Only that reception's readings
// count, and none where the issue changed around it. An IOD word in doubt whose readings all give
// one IOD byte names the issue itself.
TEST_F(NavMsgStageTest, WordsInDoubtAreSettledByTheReadingsTheIssueLeaves) {
  const int sv = 9;
  const NavEncEph a = Eph(sv), b = Next_Eph(sv);
  ASSERT_NE(a.iode, b.iode);
  const uint32_t h0 = kHow, h1 = kHow + 5;
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(a, h0, sub);
  SubframeWords sent[3];
  for (int s = 0; s < 3; ++s) {
    uint16_t m = 0;
    Receive_Subframe(sub[s], &sent[s], &m);
  }
  // Words 3-10 of subframe s as sent, with word n (3-10) xored by x.
  const auto reading = [&](int s, std::vector<std::pair<int, uint32_t>> changes) {
    std::vector<uint32_t> r(8);
    for (int n = 3; n <= 10; ++n) r[n - 3] = sent[s].words[n - 1] & 0xFFFFFFu;
    for (const auto& [n, x] : changes) r[n - 3] ^= x;
    return r;
  };
  constexpr uint32_t kIodByte = 0xFF0000u, kOtherIod = 0x5A0000u;
  struct Case {
    const char* name;
    std::vector<SubframeStep> steps;
    int doubt_id;    // the subframe the link's readings are of
    int counts_off;  // their reception's HOW count off the doubted one's
    std::vector<std::vector<uint32_t>> readings;
    bool stored;
  };
  const uint16_t w9_10 = 1u << 8 | 1u << 9, w4_5 = 1u << 3 | 1u << 4, w5 = 1u << 4;
  const Case cases[] = {
      // A byte lost at the end of subframe 3 leaves words 9 and 10 between two readings, the IOD
      // byte in word 10 or in word 9.
      {"the IOD word in doubt, one reading of the issue",
       {{0, h0, 1, 0}, {0, h0, 2, 0}, {0, h0, 3, w9_10}, {0, h1, 1, 0}},
       3,
       0,
       {reading(2, {{9, 0x00FF00u}, {10, kOtherIod}}), reading(2, {})},
       true},
      {"two readings of the issue, word 9 other",
       {{0, h0, 1, 0}, {0, h0, 2, 0}, {0, h0, 3, w9_10}, {0, h1, 1, 0}},
       3,
       0,
       {reading(2, {{9, 0x00FF00u}}), reading(2, {})},
       false},
      {"no reading of the issue",
       {{0, h0, 1, 0}, {0, h0, 2, 0}, {0, h0, 3, w9_10}, {0, h1, 1, 0}},
       3,
       0,
       {reading(2, {{10, kOtherIod}}), reading(2, {{9, 0x00FF00u}, {10, kIodByte}})},
       false},
      {"the readings of another reception",
       {{0, h0, 1, 0}, {0, h0, 2, 0}, {0, h0, 3, w9_10}, {0, h1, 1, 0}},
       3,
       -5,
       {reading(2, {{9, 0x00FF00u}, {10, kOtherIod}}), reading(2, {})},
       false},
      {"the issue changed after it",
       {{0, h0, 1, 0}, {0, h0, 2, 0}, {0, h0, 3, w9_10}, {1, h1, 1, 0}, {1, h1, 2, 0}},
       3,
       0,
       {reading(2, {{9, 0x00FF00u}, {10, kOtherIod}}), reading(2, {})},
       false},
      // The SV's first subframe, its IOD word in doubt: with one IOD byte in every reading its words
      // join the set, and the next reception of subframe 3, which lost word 4, completes it.
      {"every reading of one issue, nothing before it",
       {{0, h0, 3, w9_10}, {0, h1, 1, 0}, {0, h1, 2, 0}, {0, h1, 3, 1u << 3}},
       3,
       0,
       {reading(2, {{9, 0x00FF00u}, {10, 0x0000F0u}}), reading(2, {})},
       true},
      {"two issues in the readings, nothing before it",
       {{0, h0, 3, w9_10}, {0, h1, 1, 0}, {0, h1, 2, 0}, {0, h1, 3, 1u << 3}},
       3,
       0,
       {reading(2, {{9, 0x00FF00u}, {10, kOtherIod}}), reading(2, {})},
       false},
      // Word 5 came whole in an earlier reception of subframe 2 that lost word 4.
      {"a word the set holds rules a reading out",
       {{0, h0 - 5, 2, 1u << 3}, {0, h0, 1, 0}, {0, h0, 2, w4_5}, {0, h0, 3, 0}},
       2,
       0,
       {reading(1, {{4, 0x0000FFu}, {5, 0xFF0000u}}), reading(1, {})},
       true},
      {"the readings differ only in the word missing",
       {{0, h0 - 5, 2, 1u << 3}, {0, h0, 1, 0}, {0, h0, 2, w4_5}, {0, h0, 3, 0}},
       2,
       0,
       {reading(1, {{4, 0x0000FFu}}), reading(1, {})},
       false},
      {"a word this reception brought rules a reading out",
       {{0, h0, 1, 0}, {0, h0, 2, w5}, {0, h0, 3, 0}},
       2,
       0,
       {reading(1, {{4, 0x0000FFu}, {5, 0xFF0000u}}), reading(1, {})},
       true},
  };
  for (const Case& c : cases) {
    NavStageRig r{1590, kTow};
    DspNavDoubts doubts{};
    DspNavDoubtEntry& e = doubts.entries[sv - 1][c.doubt_id - 1];
    e.used = 1;
    const SubframeWords& doubted = sent[c.doubt_id - 1];
    e.tow_count = static_cast<uint32_t>(Nav_Get_HOW_TOW(&doubted) / 6 + c.counts_off);
    e.iod_in_doubt = c.doubt_id == 3 ? 1 : 0;
    e.iod_word = c.doubt_id == 3 ? 0 : doubted.words[2] & 0xFFFFFFu;
    e.doubt.reading_count = static_cast<uint8_t>(c.readings.size());
    for (size_t k = 0; k < c.readings.size(); ++k)
      for (int w = 0; w < 8; ++w) e.doubt.readings[k][w] = c.readings[k][w];
    r.env.doubts = &doubts;
    Play(r, sv, a, b, c.steps);
    const bool stored = r.nav.eph_state[sv - 1] == kEphStateBroadcast;
    EXPECT_EQ(stored, c.stored) << c.name;
    if (!stored) continue;
    const RawEphRecord raw = Expected_Raw(a, kHow);
    EXPECT_EQ(std::memcmp(r.nav.eph[sv - 1].eph.words, raw.eph.words, sizeof raw.eph.words), 0) << c.name;
  }
}

TEST_F(NavMsgStageTest, EntryWithoutPreambleOrBadSvIsIgnored) {
  const int sv = 3;
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(Eph(sv), kHow, sub);
  rig.Epoch({{33, sub[0], 0}, {0, sub[1], 0}});
  for (int s = 0; s < 3; ++s) {
    SubframeWords sf;
    uint16_t m;
    Receive_Subframe(sub[s], &sf, &m);
    std::memset(rig.entries, 0, sizeof rig.entries);
    rig.entries[0] = {1, static_cast<uint8_t>(sv), 0, sf};
    rig.entries[0].sf.words[0] &= 0x00FFFFu;  // preamble gone
    Nav_Run_Msg_Stage(&rig.st, &rig.work, rig.entries, &rig.env, &rig.rx, &rig.nav);
  }
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateNone);
}

TEST_F(NavMsgStageTest, NewIssueOfDataMidStreamReplacesTheEphemeris) {
  const int sv = 9;
  const NavEncEph a = Eph(sv), b = Next_Eph(sv);
  ASSERT_NE(a.iode, b.iode);
  rig.Feed_Eph(a, kHow);
  ASSERT_TRUE(Stored(sv, Expected_Raw(a, kHow)));
  rig.nav.fresh_eph_mask = 0;
  // Subframe 1 of the new issue arrives between the old subframes 2 and 3.
  NavEncSubframe sa[3], sb[3];
  NavEnc_Ephemeris(a, kHow + 5, sa);
  NavEnc_Ephemeris(b, kHow + 5, sb);
  rig.Epoch({{sv, sa[1], 0}});
  rig.Epoch({{sv, sb[0], 0}});
  rig.Epoch({{sv, sa[2], 0}});
  EXPECT_TRUE(Stored(sv, Expected_Raw(a, kHow)));  // mixed issues never complete
  rig.Epoch({{sv, sb[1], 0}});
  rig.Epoch({{sv, sb[2], 0}});
  rig.Epoch({{sv, sb[0], 0}});
  EXPECT_TRUE(Stored(sv, Expected_Raw(a, kHow)));  // mixed issues never complete
  // Words that differ from the held ones count once they are received twice alike.
  rig.Feed_Eph(b, kHow + 10);
  EXPECT_TRUE(Stored(sv, Expected_Raw(b, kHow)));
  EXPECT_TRUE(rig.nav.fresh_eph_mask & (1u << (sv - 1)));
  RawEphRecord nv{};
  ASSERT_EQ(Nv_Get_Eph(rig.nv.get(), sv, &nv), 1);
  EXPECT_EQ(std::memcmp(nv.eph.words, Expected_Raw(b, kHow).eph.words, sizeof nv.eph.words), 0);
}

TEST_F(NavMsgStageTest, NewIssueIsCommittedOnItsSecondReception) {
  const int sv = 10;
  const NavEncEph a = Eph(sv), b = Next_Eph(sv);
  rig.Feed_Eph(a, kHow);
  rig.Feed_Eph(b, kHow + 5);
  EXPECT_TRUE(Stored(sv, Expected_Raw(a, kHow)));
  rig.Feed_Eph(b, kHow + 10);
  EXPECT_TRUE(Stored(sv, Expected_Raw(b, kHow)));
}

TEST_F(NavMsgStageTest, SameSetAgainIsMarkedUnchangedAndRefreshedButNotCommitted) {
  const int sv = 14;
  rig.Feed_Eph(Eph(sv), kHow);
  rig.nav.fresh_eph_mask = 0;
  rig.rx.tow += 30;
  rig.Feed_Eph(Eph(sv), kHow + 5);
  EXPECT_TRUE(rig.nav.unchanged_eph_mask & (1u << (sv - 1)));
  EXPECT_EQ(rig.nav.fresh_eph_mask, 0u);
  EXPECT_EQ(rig.nav.eph[sv - 1].gps_seconds, rig.Now());

  // An unusable SV with a healthy set takes it again and becomes usable.
  rig.nav.usable[sv - 1] = 0;
  rig.Feed_Eph(Eph(sv), kHow + 10);
  EXPECT_EQ(rig.nav.usable[sv - 1], 1);
  EXPECT_TRUE(rig.nav.fresh_eph_mask & (1u << (sv - 1)));
}

TEST_F(NavMsgStageTest, ChangedWordWithSameIodUncompletesUntilReceivedTwice) {
  const int sv = 15;
  rig.Feed_Eph(Eph(sv), kHow);
  rig.nav.unchanged_eph_mask = 0;
  NavEncEph changed = Eph(sv);
  changed.af0 += 1e-6;  // word 10 of subframe 1, same IODC
  NavEncSubframe sc[3], so[3];
  NavEnc_Ephemeris(changed, kHow + 5, sc);
  NavEnc_Ephemeris(Eph(sv), kHow + 5, so);
  rig.Epoch({{sv, sc[0], 0}});
  rig.Epoch({{sv, so[1], 0}});
  rig.Epoch({{sv, so[2], 0}});
  EXPECT_EQ(rig.nav.unchanged_eph_mask, 0u);  // subframe 1 un-completed
  EXPECT_EQ(rig.st.complete[sv - 1][0], 0);
  const RawEphWords before = rig.nav.eph[sv - 1].eph;
  rig.Epoch({{sv, sc[0], 0}});
  // Received twice, the changed set replaces the one held.
  EXPECT_FALSE(rig.nav.unchanged_eph_mask & (1u << (sv - 1)));
  EXPECT_NE(std::memcmp(&before, &rig.nav.eph[sv - 1].eph, sizeof before), 0);
}

// A subframe that completed, then came with a changed word under the same IOD before the set
// was whole, completes again on its second reception alike; the set then made is taken, though no
// set of the SV was ever stored. The change: the week of subframe 1 at a week's turn, or a word
// of subframe 2 or 3 that a damaged report changed.
TEST_F(NavMsgStageTest, SetWhoseSubframeCompletedTwiceIsTakenWhenNoneIsStored) {
  struct Case {
    const char* name;
    int subframe;  // 0-2: the one that changes
    void (*change)(NavEncEph*);
  };
  const Case cases[] = {
      {"week turn", 0, [](NavEncEph* e) { e->week += 1; }},
      {"subframe 2 word", 1, [](NavEncEph* e) { e->crs += 1.0; }},
      {"subframe 3 word", 2, [](NavEncEph* e) { e->crc += 1.0; }},
  };
  for (const Case& c : cases) {
    NavStageRig r{1590, kTow};
    const int sv = 19;
    NavEncEph changed = Eph(sv);
    c.change(&changed);
    NavEncSubframe so[3], sc[3];
    NavEnc_Ephemeris(Eph(sv), kHow, so);
    NavEnc_Ephemeris(changed, kHow + 5, sc);
    const int s = c.subframe, a = (s + 1) % 3, b = (s + 2) % 3;
    r.Epoch({{sv, so[s], 0}});
    r.Epoch({{sv, so[a], 0}});
    r.Epoch({{sv, sc[s], 0}});  // un-completes subframe s
    r.Epoch({{sv, so[b], 0}});
    EXPECT_EQ(r.nav.eph_state[sv - 1], kEphStateNone) << c.name;
    r.Epoch({{sv, sc[s], 0}});
    EXPECT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast) << c.name;
    EXPECT_EQ(std::memcmp(r.nav.eph[sv - 1].eph.words, Expected_Raw(changed, kHow).eph.words,
                          sizeof r.nav.eph[sv - 1].eph.words),
              0)
        << c.name;
    EXPECT_TRUE(r.nav.fresh_eph_mask & (1u << (sv - 1))) << c.name;
  }
}

TEST_F(NavMsgStageTest, ImplausibleSetIsDiscardedAndAssemblyRestarts) {
  const int sv = 17;
  NavEncEph bad = Eph(sv);
  bad.sqrt_a = 3000.0;
  rig.Feed_Eph(bad, kHow);
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateNone);
  EXPECT_EQ(rig.st.current_iod[sv - 1], kIodNone);
  EXPECT_EQ(rig.st.completed_iod[sv - 1][0], kIodNone);
  rig.Feed_Eph(Eph(sv), kHow + 5);
  EXPECT_TRUE(Stored(sv, Expected_Raw(Eph(sv), kHow)));
}

TEST_F(NavMsgStageTest, CommitExclusionKeepsTheReceivedSetOut) {
  const int sv = 18;
  rig.nav.commit_exclude_mask = 1u << (sv - 1);
  rig.Feed_Eph(Eph(sv), kHow);
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateNone);
}

TEST_F(NavMsgStageTest, BroadcastReplacingExtendedMarksTheSv) {
  const int sv = 19;
  rig.nav.eph_state[sv - 1] = kEphStateExtended;
  rig.Feed_Eph(Eph(sv), kHow);
  EXPECT_EQ(rig.nav.eph_state[sv - 1], kEphStateBroadcast);
  EXPECT_EQ(Nav_Is_SV_Marked(rig.slots.get(), sv), 1);
}

TEST_F(NavMsgStageTest, WithoutTimeNothingIsWrittenThrough) {
  NavStageRig r(1590, kTow, 2);  // class 2: no "now"
  r.Feed_Eph(Eph(4), kHow);
  EXPECT_EQ(r.nav.eph_state[3], kEphStateBroadcast);
  EXPECT_EQ(Nv_Get_Eph(r.nv.get(), 4, nullptr), 0);
  EXPECT_EQ(r.nav.fresh_eph_mask, 0u);
}

TEST_F(NavMsgStageTest, ReceiverWeekIsTakenFromAHealthyEphemerisWhenUnknown) {
  // Without a receiver week the broadcast 10-bit week resolves nearest the reference week
  // (stored week, device clock, build date).
  for (const int ref : {1580, 2000, 1100}) {
    NavStageRig r(0, kTow, 5);
    r.rx.valid = 0;
    r.env.reference_week = ref;
    r.Feed_Eph(Eph(4), kHow);
    EXPECT_EQ(r.rx.valid, 1) << ref;
    EXPECT_EQ(r.rx.week, 1590) << ref;
  }
}

struct WeekCase {
  const char* name;
  WeekTrack track;  // as derived from the stored week at start
  int eph_week;     // full week; broadcast modulo 1024
  int expect;
};

TEST_F(NavMsgStageTest, ReceiverWeekCountsTheRolloverSinceTheStoredWeek) {
  const WeekCase cases[] = {
      {"no stored week", {0, 1, 0, 0, 1024, 0}, 1590, 1590},
      {"stored 1590, same era", {0, 1, 1, 0, 1590, 1590}, 1590, 1590},
      {"stored 2047, first week after the rollover", {0, 1, 1, 0, 2047, 2047}, 2049, 2049},
      {"stored 2100, upper half not yet reached", {0, 2, 0, 0, 2100, 2100}, 2400, 2400},
      {"stored 3071, into the next era", {0, 2, 1, 0, 3071, 3071}, 3075, 3075},
  };
  for (const WeekCase& c : cases) {
    NavStageRig r(0, kTow, 5);
    r.rx.valid = 0;
    r.week_track = c.track;
    NavEncEph e = Eph(4);
    e.week = c.eph_week;
    r.Feed_Eph(e, kHow);
    EXPECT_EQ(r.rx.valid, 1) << c.name;
    EXPECT_EQ(r.rx.week, c.expect) << c.name;
  }
}

// The week word of subframe 1 is the week that subframe was sent in. A set whose subframe 1 came
// in the last frame of a week and whose subframes 2-3 came after the turn (lost before it) was
// completed in the new week: the receiver's week is the new one, with or without a running week,
// on a plain week and at both 1024-week rollovers. The set sent from 23:00 on Saturday is for
// 00:00 of the new week, and decodes there.
TEST_F(NavMsgStageTest, ReceiverWeekFromASetGatheredAcrossTheWeeksTurn) {
  constexpr uint32_t kLastFrame = (kSecondsPerWeek - 30) / 6;  // HOW count of its subframe 1
  enum Plan { kAllBefore, kFirstBefore, kFirstAfter, kAllAfter };
  const struct {
    const char* name;
    Plan plan;
    bool new_week;  // the receiver's week once the set is whole is the new one
  } plans[] = {
      {"whole in the last frame", kAllBefore, false},
      {"subframe 1 before the turn, 2-3 in the second frame after it", kFirstBefore, true},
      {"subframes 2-3 before the turn, 1 after it", kFirstAfter, true},
      {"whole in the first frame after the turn", kAllAfter, true},
  };
  const int sv = 9;
  for (const int old_week : {1590, 1023, 2047}) {
    for (const bool known : {true, false}) {
      for (const auto& p : plans) {
        SCOPED_TRACE(std::string(p.name) + (known ? ", week known" : ", week unknown") + ", week " +
                     std::to_string(old_week));
        NavStageRig r(old_week, kSecondsPerWeek - 40.0, 5);
        if (!known) {
          r.rx.valid = 0;
          r.rx.week = 0;
        }
        NavEncEph before = Eph(sv), after = Eph(sv);
        before.toe = before.toc = after.toe = after.toc = 0;
        before.week = old_week;
        after.week = old_week + 1;
        NavEncSubframe last[3], first[3], second[3];
        NavEnc_Ephemeris(before, kLastFrame, last);
        NavEnc_Ephemeris(after, 1, first);
        NavEnc_Ephemeris(after, 6, second);
        // Each subframe is taken at its end, the time its HOW gives; the receiver's time there.
        const auto take = [&](const NavEncSubframe& sf, int32_t end_tow, bool after_turn) {
          if (known) {
            r.rx.week = static_cast<int16_t>(after_turn ? old_week + 1 : old_week);
            r.rx.tow = end_tow;
          } else {
            r.rx.tow = end_tow;
          }
          r.Epoch({{sv, sf, 0}});
        };
        const int32_t end = kSecondsPerWeek - 24;  // end of the last frame's subframe 1
        switch (p.plan) {
          case kAllBefore:
            for (int s = 0; s < 3; ++s) take(last[s], end + 6 * s, false);
            break;
          case kFirstBefore:
            take(last[0], end, false);
            take(second[1], 42, true);
            take(second[2], 48, true);
            break;
          case kFirstAfter:
            take(last[1], end + 6, false);
            take(last[2], end + 12, false);
            take(first[0], 6, true);
            break;
          case kAllAfter:
            for (int s = 0; s < 3; ++s) take(first[s], 6 * (s + 1), true);
            break;
        }
        ASSERT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast);
        const int want = p.new_week ? old_week + 1 : old_week;
        EXPECT_EQ(r.rx.valid, 1);
        EXPECT_EQ(r.rx.week, want);
        SvEphemeris e{};
        ASSERT_EQ(Nav_Decode_Eph_Words(r.rx.week, static_cast<int32_t>(r.rx.tow), &r.nav.eph[sv - 1], &e), 1);
        EXPECT_EQ(e.week, old_week + 1);
        EXPECT_EQ(e.toe, 0);
      }
    }
  }
}

// Subframes reach the stage out of the order they were sent in: one kept without its IOD word is
// filed after the subframe that brackets it, and after a kept subframe 1 of the next frame. A set
// completed by a subframe sent a few seconds before the subframe 1 that gave its week word was
// whole in that week: mid-week the receiver's week stays as it is (once a week late), whether it
// runs already or is taken from this set; only a completing subframe half a week below subframe
// 1's time is of the next week.
TEST_F(NavMsgStageTest, ASetFiledOutOfOrderKeepsTheWeekOfItsSubframeOne) {
  constexpr uint16_t kNoIod1 = 1u << 7, kNoIod3 = 1u << 9, kWord6 = 1u << 5;  // words 8, 10 and 6
  struct Step {
    uint32_t how;  // HOW count of the frame's subframe 1
    int id;        // subframe 1-3
    uint16_t lost;
  };
  const uint32_t hp = kHow - 5, h0 = kHow, h1 = kHow + 5;
  // The first row's subframe 3 takes word 6 from the reception without its IOD word, the last
  // subframe filed.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"subframe 3 without its IOD filed after the next frame's subframe 1",
       {{hp, 3, kWord6}, {h0, 1, 0}, {h0, 2, 0}, {h0, 3, kNoIod3}, {h1, 1, kNoIod1}, {h1, 2, 0}}},
      {"in the order sent", {{h0, 1, 0}, {h0, 2, 0}, {h0, 3, 0}}},
      {"subframe 1 of the next frame completing it", {{h0, 2, 0}, {h0, 3, 0}, {h1, 1, 0}}},
  };
  const int sv = 9;
  for (const bool known : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (known ? ", week known" : ", week unknown"));
      NavStageRig r{1590, kTow};
      if (!known) {
        r.rx.valid = 0;
        r.rx.week = 0;
      }
      uint32_t tick = 100000;
      for (const Step& st : c.steps) {
        NavEncSubframe sub[3];
        NavEnc_Ephemeris(Eph(sv), st.how, sub);
        r.env.dsp_tick = tick;
        tick += 6000;
        r.rx.tow = st.how * 6.0 + 6.0 * st.id;
        r.Epoch({{sv, sub[st.id - 1], st.lost}});
      }
      ASSERT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast);
      EXPECT_EQ(r.rx.valid, 1);
      EXPECT_EQ(r.rx.week, 1590);
    }
  }
}

struct ToaCase {
  uint8_t last;
  int page;
  uint8_t usable;
  int expect;
};

TEST_F(NavMsgStageTest, AlmanacPageToaRules) {
  const ToaCase cases[] = {
      {255, 10, 1, 1},  // none known
      {20, 21, 1, 1},   // newer
      {20, 10, 1, 0},   // older
      {100, 26, 1, 1},  // 74 below: toa wrapped over the week
      {100, 27, 1, 0},  // 73 below: older
      {20, 20, 1, 0},   // same toa, usable
      {20, 20, 0, 1},   // same toa, unusable SV with good health on the page
  };
  for (const ToaCase& c : cases) {
    NavMsgState st;
    Nav_Msg_Init_State(&st);
    st.last_toa[5] = c.last;
    NavEncSubframe tx;
    NavEnc_Almanac_Page(Alm_From_Eph(Eph(6), c.page * 4096), kHow, &tx);
    SubframeWords sf;
    uint16_t m;
    Receive_Subframe(tx, &sf, &m);
    int32_t week = 0;
    EXPECT_EQ(Nav_Check_Alm_Page(&st, 6, &sf, c.usable, 1590, &week), c.expect) << int(c.last) << " " << c.page;
  }
  // The almanac week follows the toa across the week boundary.
  NavMsgState st;
  Nav_Msg_Init_State(&st);
  NavEncSubframe tx;
  NavEnc_Almanac_Page(Alm_From_Eph(Eph(6), 140 * 4096), 600, &tx);  // HOW at 01:00 on Sunday
  SubframeWords sf;
  uint16_t m;
  Receive_Subframe(tx, &sf, &m);
  int32_t week = 0;
  Nav_Check_Alm_Page(&st, 6, &sf, 1, 1590, &week);
  EXPECT_EQ(week, 1589);
}

struct RuleACase {
  int alm_health;
  int64_t alm_age;
  int usable;
  bool alm_kept;
};

TEST_F(NavMsgStageTest, HealthyEphemerisOfUnusableSvWeighedAgainstAlmanac) {
  const RuleACase cases[] = {
      {0x3F, 3599, 0, true},   // unhealthy almanac, recent: stays unusable
      {0x3F, 3600, 1, false},  // old enough: almanac dropped
      {0, 50, 1, true},        // healthy almanac, fresh: kept
      {0, 101, 1, false},      // healthy almanac older than 100 s: dropped
  };
  const int sv = 21;
  for (const RuleACase& c : cases) {
    NavStageRig r{1590, kTow};
    NavEncSubframe tx;
    NavEnc_Almanac_Page(Alm_From_Eph(Eph(sv), kToa, c.alm_health), kHow, &tx);
    SubframeWords sf;
    uint16_t m;
    Receive_Subframe(tx, &sf, &m);
    Nav_Store_Alm(&r.st, &r.env, &r.nav, sv, 1590, &sf, r.Now() - c.alm_age);
    r.nav.usable[sv - 1] = 0;
    r.Feed_Eph(Eph(sv), kHow);
    EXPECT_EQ(r.nav.usable[sv - 1], c.usable) << c.alm_age;
    EXPECT_EQ(r.nav.alm_state[sv - 1] == 1, c.alm_kept) << c.alm_age;
    EXPECT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast);
  }
}

TEST_F(NavMsgStageTest, UnhealthyAlmanacOfUsableSvRecordsBadPredictionTime) {
  const int sv = 22;
  NavEncSubframe tx;
  NavEnc_Almanac_Page(Alm_From_Eph(Eph(sv), kToa, 0x3F), kHow, &tx);
  rig.Epoch({{1, tx, 0}});
  EXPECT_EQ(rig.nav.usable[sv - 1], 0);
  uint32_t t = 0;
  ASSERT_EQ(Nv_Get_Long_Eph_Time(rig.nv.get(), sv, &t), 1);
  EXPECT_EQ(static_cast<int64_t>(t), rig.Now());
}

TEST_F(NavMsgStageTest, HealthPagesSetUsableFlags) {
  uint8_t h24[24] = {};
  h24[2] = 0x3F;  // SV 3 unusable
  NavEncSubframe p51;
  NavEnc_Health_1_24_Page(kToa / 4096, 1590 % 256, h24, kHow + 4, &p51);
  uint8_t h8[8] = {};
  h8[7] = 0x3F;  // SV 32
  NavEncSubframe p63;
  NavEnc_Health_25_32_Page(h8, kHow + 3, &p63);
  rig.Epoch({{1, p51, 0}, {2, p63, 0}});
  for (int sv = 1; sv <= 32; ++sv) EXPECT_EQ(rig.nav.usable[sv - 1], (sv == 3 || sv == 32) ? 0 : 1) << sv;
  uint8_t nv[32];
  ASSERT_EQ(Nv_Get_SV_Usable(rig.nv.get(), nv), 1);
  EXPECT_EQ(nv[2], 0);
  EXPECT_EQ(nv[31], 0);

  // A page that calls SV 3 healthy again while its unhealthy ephemeris is recent keeps it out.
  NavEncEph sick = Eph(3);
  sick.health = 0x3F;
  rig.Feed_Eph(sick, kHow + 10);
  ASSERT_EQ(rig.nav.eph_state[2], kEphStateBroadcast);
  h24[2] = 0;
  NavEnc_Health_1_24_Page(kToa / 4096, 1590 % 256, h24, kHow + 20, &p51);
  rig.Epoch({{1, p51, 0}});
  EXPECT_EQ(rig.nav.usable[2], 0);
}

}  // namespace

// A restart that sees the same sky (the baseband reset under the engine) keeps the words of
// subframes 1-3 received before it: subframes 1 and 2 before and subframe 3 after make the
// ephemeris, stored as a new reception; a restart that forgets them (any other) waits for the
// next frame. Words kept under one issue of data never join a subframe of another. A restart
// across the week's turn (subframes 1 and 2 before it at the last week's end, of the same issue
// of data as subframe 3 after it) completes the set with the last week's subframe 1 and keeps the
// receiver in the new week (taken with the week of subframe 1, it would be dated a week early).
TEST_F(NavMsgStageTest, WordsKeptAcrossARestartOfTheSameSkyCompleteTheSetAfterIt) {
  struct Case {
    const char* name;
    bool keep;
    bool next_issue_after;  // subframes 3 and 1 after the restart are of the next issue of data
    bool week_turn;         // subframes 1 and 2 before the restart are of the week before
    bool stored_after_3;    // the set stored once subframe 3 came after the restart
    bool stored;            // and once subframe 1 of the next frame came too
  };
  const Case cases[] = {
      {"kept", true, false, false, true, true},
      {"forgotten", false, false, false, false, false},
      {"kept, next issue after", true, true, false, false, false},
      {"kept, across the week's turn", true, false, true, true, true},
  };
  constexpr uint32_t kHowsAWeek = 604800 / 6;
  const int sv = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavStageRig r{1590, kTow};
    const NavEncEph a = Eph(sv), b = Next_Eph(sv);
    ASSERT_NE(a.iode, b.iode);
    NavEncEph last_week = a;
    last_week.week = a.week - 1;
    // Before the restart: the last frame of the last week, or the day's; after it the next frame.
    const uint32_t how_before = c.week_turn ? kHowsAWeek - 5 : kHow;
    const uint32_t how_after = c.week_turn ? 0 : kHow + 5;
    NavEncSubframe before[3], after[3];
    NavEnc_Ephemeris(c.week_turn ? last_week : a, how_before, before);
    NavEnc_Ephemeris(c.next_issue_after ? b : a, how_after, after);
    const NavEncEph& sent = c.week_turn ? last_week : a;
    const auto stored_a = [&] {
      return r.nav.eph_state[sv - 1] == kEphStateBroadcast &&
             std::memcmp(r.nav.eph[sv - 1].eph.words, Expected_Raw(sent, kHow).eph.words,
                         sizeof r.nav.eph[sv - 1].eph.words) == 0;
    };
    r.Epoch({{sv, before[0], 0}});
    r.Epoch({{sv, before[1], 0}});
    if (c.keep)
      Nav_Msg_Keep_Words(&r.st);
    else
      Nav_Msg_Init_State(&r.st);
    r.Epoch({{sv, after[2], 0}});
    EXPECT_EQ(r.nav.eph_state[sv - 1] == kEphStateBroadcast, c.stored_after_3);
    if (c.stored_after_3) {
      EXPECT_TRUE(stored_a());
      EXPECT_EQ(r.rx.week, 1590);
      continue;
    }
    // Subframe 1 of the frame after.
    NavEncSubframe next[3];
    NavEnc_Ephemeris(c.next_issue_after ? b : a, how_after + 5, next);
    r.Epoch({{sv, next[0], 0}});
    EXPECT_EQ(stored_a(), c.stored);
    EXPECT_EQ((r.nav.fresh_eph_mask & (1u << (sv - 1))) != 0, c.stored);
  }
}

// The first epoch after such a restart takes its subframes before the receiver's time: a set that
// words kept across the restart complete there waits for the SV's next subframe, once the time of
// week is known, and its week then goes with that time. Taken at a time of week of nought, the
// week made the time found next (4.8 days into the week) go to the week before: sets dated a week
// early for 30 s.
TEST_F(NavMsgStageTest, ASetKeptWordsCompleteBeforeTheTimeOfWeekIsKnownWaitsForIt) {
  const int sv = 12;
  const NavEncEph a = Eph(sv);
  NavStageRig r{1590, kTow};
  NavEncSubframe before[3], after[3];
  NavEnc_Ephemeris(a, kHow, before);
  NavEnc_Ephemeris(a, kHow + 5, after);
  r.Epoch({{sv, before[0], 0}});
  r.Epoch({{sv, before[1], 0}});
  Nav_Msg_Keep_Words(&r.st);
  // The restart's first epoch: no receiver time yet.
  r.rx = RxTime{};
  r.Epoch({{sv, after[2], 0}});
  EXPECT_NE(r.nav.eph_state[sv - 1], kEphStateBroadcast);
  EXPECT_EQ(r.rx.valid, 0);
  // The next epochs have the time of week from the HOW; the week comes with the set.
  r.rx.tow = (kHow + 5) * 6.0 + 6;
  r.rx.time_class = 9;
  r.Epoch({{sv, after[0], 0}});
  EXPECT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast);
  EXPECT_EQ(
      std::memcmp(r.nav.eph[sv - 1].eph.words, Expected_Raw(a, kHow).eph.words, sizeof r.nav.eph[sv - 1].eph.words), 0);
  EXPECT_EQ(r.rx.valid, 1);
  EXPECT_EQ(r.rx.week, 1590);
}

// A set completed before such a restart and received again after it is taken as a new reception
// (committed and written through), not as the same set seen again.
TEST_F(NavMsgStageTest, ASetCompletedBeforeTheRestartIsCommittedWhenReceivedAfterIt) {
  const int sv = 14;
  rig.Feed_Eph(Eph(sv), kHow);
  ASSERT_TRUE(Stored(sv, Expected_Raw(Eph(sv), kHow)));
  rig.nav.fresh_eph_mask = 0;
  rig.nav.unchanged_eph_mask = 0;
  Nav_Msg_Keep_Words(&rig.st);
  rig.rx.tow += 30;
  rig.Feed_Eph(Eph(sv), kHow + 5);
  EXPECT_TRUE(rig.nav.fresh_eph_mask & (1u << (sv - 1)));
  EXPECT_EQ(rig.nav.unchanged_eph_mask & (1u << (sv - 1)), 0u);
  EXPECT_TRUE(Stored(sv, Expected_Raw(Eph(sv), kHow)));
}

// Word 3 of subframe 1 (the week, URA and health) lost in part on the link: the link holds its
// readings (a byte lost at a word boundary leaves two that both hold parity) and the subframe comes
// without it. The stage takes the one reading whose week is the week the receiver's time gives the
// subframe, when every other reading's is another; else the word stays missing and no set is made.
TEST_F(NavMsgStageTest, AWeekWordInDoubtIsTakenOnlyWhenOneReadingHoldsTheKnownWeek) {
  const int sv = 12;
  ASSERT_NE(Eph(sv).sv, 0);
  struct Case {
    const char* name;
    int week;         // the week the subframe was sent in
    int32_t rx_week;  // the receiver's time when the set completes
    double rx_tow;
    uint8_t rx_valid;
    uint32_t how;  // HOW count of subframe 1
    int readings;  // 0 the true word, 1 read a byte late, 2 a byte early, 3 health bits other
    int order[3];
    uint32_t iod_delta;      // added to the IOD the doubt was filed under
    uint32_t counts_before;  // the doubt's reception this many counts before the subframe's
    bool taken;
  };
  const uint32_t mid = kHow;
  constexpr uint32_t kCountsPerWeek = kSecondsPerWeek / 6;
  const uint32_t last = kCountsPerWeek - 45;  // 270 s before the week's turn
  const Case cases[] = {
      {"true and a byte late", 1590, 1590, kTow + 20, 1, mid, 2, {0, 1}, 0, 0, true},
      {"a byte early and true", 1590, 1590, kTow + 20, 1, mid, 2, {2, 0}, 0, 0, true},
      {"three readings, one true", 1590, 1590, kTow + 20, 1, mid, 3, {1, 0, 2}, 0, 0, true},
      {"both a byte off", 1590, 1590, kTow + 20, 1, mid, 2, {1, 2}, 0, 0, false},
      {"two hold the week", 1590, 1590, kTow + 20, 1, mid, 2, {0, 3}, 0, 0, false},
      {"no receiver time", 1590, 1590, kTow + 20, 0, mid, 2, {0, 1}, 0, 0, false},
      {"another issue", 1590, 1590, kTow + 20, 1, mid, 2, {0, 1}, 1, 0, false},
      {"more than two hours old", 1590, 1590, kTow + 20, 1, mid, 2, {0, 1}, 0, 1201, false},
      // The rollover of 1999: sent at the end of week 1023 (said 1023), received after the turn
      // (week 1024, said 0). A reading of week 0 is one week off and at odds.
      {"week 1023 sent, 1024 now", 1023, 1024, 200.0, 1, last, 2, {3, 0}, 0, 0, true},
      {"week 1023 sent and now", 1023, 1023, 604700.0, 1, last, 2, {0, 4}, 0, 0, true},
  };
  for (const Case& c : cases) {
    NavStageRig r{c.rx_week, c.rx_tow};
    r.rx.valid = c.rx_valid;
    NavEncEph eph = Eph(sv);
    eph.week = c.week;
    if (c.how == last) eph.toe = eph.toc = 0;  // the next week's 00:00 set, sent from 22:00 on
    NavEncSubframe sub[3];
    NavEnc_Ephemeris(eph, c.how, sub);
    SubframeWords sf1{};
    uint16_t unused = 0;
    Receive_Subframe(sub[0], &sf1, &unused);
    const uint32_t v = sf1.words[2];
    const uint32_t said_week = (v >> 14) & 0x3FFu;
    // The same word with the week of the other side of the turn (readings 3 and 4), or with only
    // its health bits other (reading 3 away from a turn).
    const uint32_t turned = (v & 0x3FFFu) | (((said_week + 1) & 0x3FFu) << 14);
    const uint32_t values[5] = {v, (v >> 8) | ((sf1.words[1] & 0xFFu) << 16),
                                ((v << 8) & 0xFFFFFFu) | (sf1.words[3] >> 16),
                                c.week == 1023 ? (v & 0x3FFFu) : (v ^ 0x3Fu), turned};
    DspNavDoubts doubts{};
    DspNavDoubtEntry& e = doubts.entries[sv - 1][0];
    e.used = 1;
    e.iod_word = sf1.words[7] + (c.iod_delta << 16);
    e.tow_count = c.how - c.counts_before;
    e.doubt.count[2] = static_cast<uint8_t>(c.readings);
    for (int k = 0; k < c.readings; ++k) e.doubt.values[2][k] = values[c.order[k]];
    r.env.doubts = &doubts;
    for (int s = 0; s < 3; ++s) r.Epoch({{sv, sub[s], s == 0 ? uint16_t{1u << 2} : uint16_t{0}}});
    const bool stored = r.nav.eph_state[sv - 1] == kEphStateBroadcast;
    EXPECT_EQ(stored, c.taken) << c.name;
    if (stored) {
      EXPECT_EQ(std::memcmp(r.nav.eph[sv - 1].eph.words, Expected_Raw(eph, c.how).eph.words,
                            sizeof r.nav.eph[sv - 1].eph.words),
                0)
          << c.name;
    }
  }
}
