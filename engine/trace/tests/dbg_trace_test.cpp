// Diagnostic registers, trace lines and debug sentences, and the epoch trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/trace/dbg_epoch_trace.h"
#include "engine/base/dbg_registers.h"
#include "engine/trace/dbg_sentence.h"
#include "engine/link/dbg_trace_cmd.h"
#include "engine/trace/dbg_trace_lines.h"
#include "engine/link/text_writer.h"
#include "engine/epoch/tests/epoch_fixture.h"

namespace {

// A ring over a buffer that the test reads back as a string.
struct Ring {
  explicit Ring(uint32_t size = 4096) : buf(size) {
    // The start must be set before the init call, which receives only the size. The ring points
    // into buf, so a Ring has to stay where it was built, with its buffer never resized.
    ring.start = buf.data();
    Txt_Init_Ring(&ring, size);
  }
  // Reading drains the ring: a second call returns only what was written since the first.
  std::string Text() {
    std::string s;
    while (!Txt_Is_Empty(&ring)) s += static_cast<char>(Txt_Get_Char(&ring));
    return s;
  }
  std::vector<uint8_t> buf;
  TextRing ring;
};

// Computed separately from the code under test, so that a fault in the line closing cannot hide
// itself.
unsigned Sum8(const std::string& s) {
  unsigned v = 0;
  for (unsigned char c : s) v = (v + c) & 0xFF;
  return v;
}
unsigned Xor8(const std::string& s) {
  unsigned v = 0;
  for (unsigned char c : s) v ^= c;
  return v;
}
std::string Hex2(unsigned v) {
  static const char* d = "0123456789ABCDEF";
  return std::string{d[(v >> 4) & 0xF], d[v & 0xF]};
}

// Checks the closing of every line ("#...&XX") and sentence ("$...*XX") of a trace text;
// returns the bodies.
std::vector<std::string> CheckedBodies(const std::string& text) {
  // The returned strings are whole lines, from the leading '#' or '$' through the check digits,
  // without CR LF. Tests that compare a body cut the closing off themselves.
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = text.find_first_of("#$", pos)) != std::string::npos) {
    const size_t eol = text.find("\r\n", pos);
    EXPECT_NE(eol, std::string::npos);
    // EXPECT_NE does not stop the function, so the loop has to be left here; without an end there
    // is no line to cut out.
    if (eol == std::string::npos) break;
    const std::string line = text.substr(pos, eol - pos);
    if (line[0] == '#') {
      // The last '&' is the closing one. The sum runs from after '#' through the blank before '&',
      // so that blank is part of it.
      const size_t amp = line.rfind('&');
      EXPECT_EQ(line[amp - 1], ' ') << line;
      EXPECT_EQ(line.substr(amp + 1), Hex2(Sum8(line.substr(1, amp - 1)))) << line;
    } else {
      const size_t star = line.rfind('*');
      const std::string body = line.substr(1, star - 1);
      // Dbg_End_Sentence must have turned each blank into '0', before the XOR was taken.
      EXPECT_EQ(body.find(' '), std::string::npos) << line;
      EXPECT_EQ(line.substr(star + 1), Hex2(Xor8(body))) << line;
    }
    out.push_back(line);
    // Resuming at the line end keeps a '#' or '$' inside a line from being taken for a new start.
    pos = eol;
  }
  return out;
}

TEST(DbgRegisters, RangesAndClear) {
  // The registers outlive a single test, so the tests that depend on them start by resetting.
  Dbg_Reset_All();
  // Pairs the last valid index of each register kind with the first invalid one: 31 and 32 for
  // flags, 7 and 8 for codes and words, 13 and 14 for values. A setter returns 1 when it stored
  // and 0 when it refused.
  struct Case {
    int (*set)(int);
    int index;
    int stored;
  } cases[] = {
      {[](int i) { return Dbg_Set_Flag(i, 1); }, 31, 1},     {[](int i) { return Dbg_Set_Flag(i, 1); }, 32, 0},
      {[](int i) { return Dbg_Set_Flag(i, 1); }, -1, 0},     {[](int i) { return Dbg_Set_Code(i, 9); }, 7, 1},
      {[](int i) { return Dbg_Set_Code(i, 9); }, 8, 0},      {[](int i) { return Dbg_Set_Word(i, 9); }, 7, 1},
      {[](int i) { return Dbg_Set_Word(i, 9); }, 8, 0},      {[](int i) { return Dbg_Set_Value(i, 9.0f); }, 13, 1},
      {[](int i) { return Dbg_Set_Value(i, 9.0f); }, 14, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.set(c.index), c.stored) << c.index;
  EXPECT_EQ(Dbg_Get_Flag(31), 1);
  // Reading outside the range gives 0 rather than a neighbouring register.
  EXPECT_EQ(Dbg_Get_Flag(32), 0);
  EXPECT_EQ(Dbg_Get_Code(8), 0);
  EXPECT_EQ(Dbg_Get_Word(8), 0);
  EXPECT_EQ(Dbg_Get_Value(14), 0.0f);
  Dbg_Set_Flag(31, 0);
  EXPECT_EQ(Dbg_Get_Flag(31), 0);

  // Each value gets a distinct non-zero number, so a register cleared or kept by mistake shows up
  // with its index.
  for (int i = 0; i < kDbgValues; ++i) Dbg_Set_Value(i, static_cast<float>(i + 1));
  Dbg_Set_Flag(3, 1);
  Dbg_Set_Code(2, 5);
  Dbg_Set_Word(0, 13094);
  // Dbg_Clear is narrower than Dbg_Reset_All: flags, codes and the first six values go to zero,
  // while words and the later values survive.
  Dbg_Clear();
  EXPECT_EQ(Dbg_Get_Flag(3), 0);
  EXPECT_EQ(Dbg_Get_Code(2), 0);
  EXPECT_EQ(Dbg_Get_Word(0), 13094);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Dbg_Get_Value(i), 0.0f) << i;
  for (int i = 6; i < kDbgValues; ++i) EXPECT_EQ(Dbg_Get_Value(i), static_cast<float>(i + 1)) << i;
}

TEST(DbgLines, DbttOfZeros) {
  Ring r;
  DspTiming t{};
  Dbg_Put_DBTT(&r.ring, &t);
  const std::string s = r.Text();
  // Ties the helper to a number worked by hand: the letters give 302, five blanks 160 and the
  // digits 193, in total 655, which is 0x8F modulo 256.
  EXPECT_EQ(Sum8("DBTT 0 1 0 0 "), 0x8Fu);
  EXPECT_EQ(s, "\r\n#DBTT 0 1 0 0 &8F\r\n");
}

TEST(DbgLines, SentenceBlanksBecomeZerosAcrossTheRingEnd) {
  // The sentence starts 5 bytes before the end of a 64-byte ring.
  Ring r(64);
  // Writing and reading 59 characters leaves the ring empty with both positions at offset 59. '$'
  // and "PNVQ" then fill the last five bytes and the rest continues at the start of the buffer.
  for (int i = 0; i < 59; ++i) Txt_Put_Char(&r.ring, 'x');
  for (int i = 0; i < 59; ++i) Txt_Get_Char(&r.ring);
  uint8_t* s = Dbg_Begin_Sentence(&r.ring, "PNVQT,");
  Txt_Put_Dec4(&r.ring, 7);
  Txt_Put_Comma(&r.ring);
  Txt_Put_Fix7_2(&r.ring, -123);
  Txt_Put_Comma(&r.ring);
  Dbg_End_Sentence(&r.ring, s);
  // The padding of 7 in four places and of -1.23 in seven turns into zeros, which puts them ahead
  // of the minus sign.
  const std::string body = "PNVQT,0007,00-1.23,";
  EXPECT_EQ(r.Text(), "$" + body + "*" + Hex2(Xor8(body)) + "\r\n");
}

TEST(DbgLines, PnvqdbgCodes) {
  Dbg_Reset_All();
  Dbg_Set_Code(1, 22);
  Dbg_Set_Flag(0, 1);
  Dbg_Set_Flag(31, 1);
  // 1.9 tells truncation from rounding: it must print as 0.0001, not 0.0002.
  Dbg_Set_Value(0, 1.9f);
  Dbg_Set_Value(5, -12.0f);
  Ring r;
  Dbg_Put_PNVQDBG(&r.ring, 4321);
  const auto lines = CheckedBodies(r.Text());
  ASSERT_EQ(lines.size(), 1u);
  std::string expect = "$PNVQDBG,4321,1,";
  // Flags 1 to 30 are zero, between the two set at either end of the range.
  for (int i = 1; i < 31; ++i) expect += "0,";
  expect += "1,0000,0022,0000,0000,0000,0000,0000,0000,0.0001,0.0000,0.0000,0.0000,0.0000,-0.0012,*";
  // The prefix runs through '*'; CheckedBodies has already verified the digits behind it.
  EXPECT_EQ(lines[0].substr(0, expect.size()), expect);
}

TEST(DbgLines, PnvqdbgLargeTick) {
  Dbg_Reset_All();
  Ring r;
  // Above the int32_t range, so a signed conversion would print a negative tick.
  Dbg_Put_PNVQDBG(&r.ring, 3000000000u);
  EXPECT_EQ(r.Text().substr(0, 20), "$PNVQDBG,3000000000,");
}

TEST(DbgLines, Pnvqdb2) {
  Dbg_Reset_All();
  // 13094 is 0x3326, the first word expected below.
  Dbg_Set_Word(0, 13094);
  Dbg_Set_Word(7, 0xABC);
  // Index 6 is the first value this sentence prints and 13 the last. The -0.005 between them
  // checks that a negative half rounds away from zero, to -0.01.
  Dbg_Set_Value(6, 12.345f);
  Dbg_Set_Value(7, -0.005f);
  Dbg_Set_Value(13, 1234.56f);
  Ring r;
  Dbg_Put_PNVQDB2(&r.ring);
  const auto lines = CheckedBodies(r.Text());
  ASSERT_EQ(lines.size(), 1u);
  const std::string expect =
      "$PNVQDB2,3326,0000,0000,0000,0000,0000,0000,0ABC,0012.35,00-0.01,0000.00,0000.00,0000.00,0000.00,"
      "0000.00,1234.56,*";
  EXPECT_EQ(lines[0].substr(0, expect.size()), expect);
}

TEST(DbgLines, EphemerisAndAlmanacLists) {
  DbgNavStates nav{};
  nav.eph_state[4] = 2;  // SV 5 extended, 3 hours
  nav.eph_age[4] = 3;
  nav.eph_state[6] = 1;  // SV 7 broadcast
  nav.eph_state[9] = 3;  // not a state this sentence knows
  nav.alm_state[0] = 1;
  nav.alm_state[31] = 1;
  Ring r;
  Dbg_Put_PNVQEPH(&r.ring, &nav);
  Dbg_Put_PNVQALM(&r.ring, &nav);
  const auto lines = CheckedBodies(r.Text());
  ASSERT_EQ(lines.size(), 2u);
  // The list follows SV order, not state, so extended SV 5 comes before broadcast SV 7. State 3
  // appears neither in the list nor in the count.
  EXPECT_EQ(lines[0].substr(0, lines[0].find('*')), "$PNVQEPH,2,-5.3,7");
  EXPECT_EQ(lines[1].substr(0, lines[1].find('*')), "$PNVQALM,2,1,32");
}

TEST(DbgLines, NextEphemerisSv) {
  uint8_t st[32] = {};
  EXPECT_EQ(Dbg_Next_Eph_SV(st, 1), 0);
  st[2] = 1;   // SV 3
  st[19] = 2;  // SV 20
  // Covers a start on a hit, between hits and past the last one, where 21 and 32 wrap to SV 3,
  // then starts outside 1-32.
  struct Case {
    int from, next;
  } cases[] = {{1, 3}, {3, 3}, {4, 20}, {20, 20}, {21, 3}, {32, 3}, {0, 0}, {33, 0}, {-4, 0}};
  for (const Case& c : cases) EXPECT_EQ(Dbg_Next_Eph_SV(st, c.from), c.next) << c.from;
}

TEST(DbgLines, RawChannelLinesKeepTheirWidths) {
  DspChanRaw raw{};
  raw.time = 123456;
  raw.meas[0].doppler = -1500000000;  // Dec10 needs all eleven positions
  raw.meas[0].freq2 = 42;
  raw.status[0].sv = 12;
  Ring r(8192);
  Dbg_Put_DBRM(&r.ring, &raw);
  const auto lines = CheckedBodies(r.Text());
  // One header line and 16 channel lines.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0].substr(0, 22), "#DBRM 16 123456  1    ");
  // Exactly one blank stands before the eleven-character value; a second would shift the columns
  // after it.
  EXPECT_NE(lines[1].find(" -1500000000     0 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("   0          42   0 "), std::string::npos) << lines[1];
  // Every channel line has the same length when no field overflows its width.
  for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), lines[2].size());
}

TEST(DbgLines, SubframeLines) {
  DspSubframeSet sf{};
  sf.time = 777;
  sf.entries[4].present = 1;
  sf.entries[4].words[1] = (1000u << 7) | (4u << 2);  // HOW: TOW count 1000, subframe 4
  sf.entries[4].words[2] = 57u << 16;                 // page SV ID 57
  sf.entries[4].words[9] = 0xFFFFFFFF;
  Ring r;
  Dbg_Put_DBSF(&r.ring, &sf);
  const auto lines = CheckedBodies(r.Text());
  ASSERT_EQ(lines.size(), 2u);
  // Cuts the four closing characters, " &" and two digits. The time reads 6000 because a TOW count
  // stands for six seconds: 1000 * 6.
  EXPECT_EQ(lines[0].substr(0, lines[0].size() - 4), "#DBSF  1 777  1    6000  4");
  EXPECT_EQ(lines[1].substr(0, 15), "#SFCH  4 1    0");
  EXPECT_NE(lines[1].find(" 4 57 00000000"), std::string::npos) << lines[1];
  // The word was set to all ones, and only its low 30 bits may appear.
  EXPECT_NE(lines[1].find(" 3FFFFFFF &"), std::string::npos) << lines[1];
}

// ---- The epoch trace ----

class EpochTrace : public EpochFixture {
 protected:
  // The trace state lives outside the fixture, so it is zeroed for each test; otherwise the last
  // report time and the ephemeris turn of one test would carry into the next. The writer is
  // replaced after the base set-up, which prepares the link.
  void SetUp() override {
    EpochFixture::SetUp();
    std::memset(Dbg_Get_Trace_State(), 0, sizeof(DbgTraceState));
    Dbg_Reset_All();
    blocks.clear();
    Dsp_Get_Link()->io.write_trace = [](void* u, const char* t, uint32_t n) {
      // Each write is kept as its own string, so a test can check the size of single blocks as
      // well as the joined text.
      static_cast<EpochTrace*>(u)->blocks.emplace_back(t, n);
      return 0;
    };
  }
  std::string All() const {
    std::string s;
    for (const auto& b : blocks) s += b;
    return s;
  }
  std::vector<std::string> blocks;
};

TEST_F(EpochTrace, NoEphemerisNo710) {
  Dbg_Write_Epoch_Trace(ctx);
  const std::string s = All();
  // Called for its checks alone; the returned lines are not needed.
  CheckedBodies(s);
  EXPECT_EQ(s.find("PNVQ710,"), std::string::npos);
  EXPECT_NE(s.find("$PNVQDBG,"), std::string::npos);
  EXPECT_NE(s.find("$PNVQEPH,0*"), std::string::npos);
  EXPECT_NE(s.find("#DBTT"), std::string::npos);
  EXPECT_NE(s.find("#MMAN"), std::string::npos);
}

TEST_F(EpochTrace, OneEphemerisSentencePerEpochInTurn) {
  // Indexes 2 and 19 are SV 3 and SV 20. The third epoch must come back to SV 3, which shows the
  // turn wrapping round.
  Stubs().eph_state[2] = 1;
  Stubs().eph_state[19] = 1;
  std::vector<std::string> heads;
  for (int epoch = 0; epoch < 3; ++epoch) {
    blocks.clear();
    Dbg_Write_Epoch_Trace(ctx);
    const std::string s = All();
    CheckedBodies(s);
    const size_t p = s.find("$PNVQ710,");
    ASSERT_NE(p, std::string::npos);
    // A second match would mean two ephemeris sentences in one epoch.
    EXPECT_EQ(s.find("$PNVQ710,", p + 1), std::string::npos);
    // 18 characters hold the tag, the SV in hexadecimal and the first data word; SV 20 therefore
    // appears as 14.
    heads.push_back(s.substr(p, 18));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"$PNVQ710,03,000300", "$PNVQ710,14,001400", "$PNVQ710,03,000300"}));
}

TEST_F(EpochTrace, ChannelLinesOnlyWhenTheReportTimeChanged) {
  ctx->chan_raw->time = 1000;
  Dbg_Write_Epoch_Trace(ctx);
  EXPECT_NE(All().find("#DBRM"), std::string::npos);
  blocks.clear();
  // The report time is still 1000, so the channel lines must not be repeated.
  Dbg_Write_Epoch_Trace(ctx);
  EXPECT_EQ(All().find("#DBRM"), std::string::npos);
  blocks.clear();
  ctx->chan_raw->time = 2000;
  Dbg_Write_Epoch_Trace(ctx);
  EXPECT_NE(All().find("#DBRM"), std::string::npos);
}

TEST_F(EpochTrace, FullEpochFitsItsBuffers) {
  // All channels, three SBAS blocks, every subframe entry: no block exceeds the buffer and
  // every line and sentence is intact.
  for (int ch = 0; ch < kDspChannels; ++ch) {
    ctx->chan_raw->status[ch].sv = static_cast<uint8_t>(ch + 1);
    // Large negative numbers take the most characters, which makes the lines about as long as
    // these fields can make them.
    ctx->chan_raw->meas[ch].doppler = -1999999999;
    ctx->chan_raw->meas[ch].freq2 = -1999999999;
    ctx->chan_raw->meas[ch].value12 = 0x80000000u;
    ctx->chan_raw->meas[ch].carrier_cycles = -199999999;
    ctx->subframes->entries[ch].present = 1;
  }
  ctx->chan_raw->time = 99;
  ctx->subframes->time = 99;
  ctx->sbas_msgs->count = 3;
  for (auto& e : ctx->sbas_msgs->entries) {
    // Printed through a signed conversion as -294967296, so the field takes a sign and nine
    // digits.
    e.time = 4000000000u;
    std::memset(e.msg, 0xFF, sizeof e.msg);
  }
  // Requests the DSPTP line. The trace has to clear the bit once it has written the line, which
  // the last check confirms.
  Dsp_Get_Link()->event_bits = kEvtCh48Trace;
  for (int sv = 0; sv < 32; ++sv) {
    Stubs().eph_state[sv] = 2;
    Stubs().eph_age[sv] = 255;
    Stubs().alm_state[sv] = 1;
    Stubs().change_kind[sv] = 3;
  }
  Dbg_Write_Epoch_Trace(ctx);
  for (const auto& b : blocks) EXPECT_LE(b.size(), kDbgTraceBuf);
  const auto lines = CheckedBodies(All());
  int rmch = 0, wabl = 0, sfch = 0;
  for (const auto& l : lines) {
    // rfind with position 0 matches only at the start of the line.
    rmch += l.rfind("#RMCH", 0) == 0;
    wabl += l.rfind("#WABL", 0) == 0;
    sfch += l.rfind("#SFCH", 0) == 0;
  }
  EXPECT_EQ(rmch, 16);
  EXPECT_EQ(wabl, 3);
  EXPECT_EQ(sfch, 16);
  EXPECT_NE(All().find("#DSPTP"), std::string::npos);
  EXPECT_EQ(Dsp_Get_Link()->event_bits & kEvtCh48Trace, 0);
}

}  // namespace
