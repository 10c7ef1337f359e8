/*
 * Tests the exchange between the engine and an orbit module in both directions. On the way in, a
 * helper builds the text form of a record, the decoder checks it and files it as aided ephemeris,
 * and the fetch step decides which satellites to ask for. On the way out, broadcast ephemerides
 * are handed over one satellite per call under a mask that is also kept in the image. TestEngine
 * supplies the surrounding stages, and small function tables stand in for the module.
 */
#include "engine/store/orb_exchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/navmsg/eph_words.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/store/tests/test_engine.h"
#include "engine/navmsg/nav_subframe.h"

namespace {

// Entry i names the field byte that goes to record position i, so rec[0] takes d[6]. Every index
// from 0 to 41 occurs once, so no field byte is lost or doubled.
constexpr uint8_t kPlace[42] = {6,  19, 14, 15, 3,  32, 17, 13, 33, 31, 21, 8,  0,  12, 25, 10, 2,  34, 18, 24, 28,
                                30, 4,  7,  16, 20, 11, 29, 27, 9,  5,  1,  23, 22, 26, 39, 36, 38, 35, 37, 40, 41};

// The defaults form a record that the decoder accepts, and a case overrides just the field it
// wants to break.
struct ExtFields {
  uint8_t sv = 9;
  // 2300 % 1024 is 252, the 10-bit form of the week.
  uint16_t week = 2300 % 1024;
  uint8_t ura = 0;
  // Counted in units of 16 seconds: 6000 is 96000 s into the week. 37800 would be 604800 s, a full
  // week, and is the first value out of range.
  uint16_t toe16 = 6000;
  double e = 0.01;
  double sqrt_a = 5153.6;
  double i0 = 0.96;
  uint8_t fit = 1;
  int32_t time = 0;
};

// The 96-character text the module's 48-byte record travels as.
std::string Ext_Text(const ExtFields& f, bool break_check = false) {
  uint8_t d[42] = {};
  d[0] = f.sv;
  Le_Put_U16(d + 1, f.week);
  d[3] = f.ura;
  Le_Put_U16(d + 4, f.toe16);
  // Fields travel as scaled integers, here in steps of 2^-33: 0.01 becomes 85899346.
  Le_Put_U32(d + 15, static_cast<uint32_t>(std::llround(std::ldexp(f.e, 33))));
  // 5153.6 scaled by 2^19 is about 2.70e9, above the signed 32-bit maximum, so this field has to
  // be unsigned.
  Le_Put_U32(d + 19, static_cast<uint32_t>(std::llround(std::ldexp(f.sqrt_a, 19))));
  // The angle is divided by pi first, so it is sent in half-turns in steps of 2^-31.
  Le_Put_I32(d + 27, static_cast<int32_t>(std::llround(std::ldexp(f.i0 / M_PI, 31))));
  d[35] = f.fit;
  Le_Put_I32(d + 36, f.time);
  // The check byte at 47 is the XOR of the 42 shuffled bytes. Bytes 42 to 46 stay zero.
  uint8_t rec[48] = {};
  uint8_t x = 0;
  for (int i = 0; i < 42; ++i) {
    rec[i] = d[kPlace[i]];
    x ^= rec[i];
  }
  // Flipping one bit gives a wrong check byte whatever x is, which a fixed value could not
  // promise.
  rec[47] = break_check ? static_cast<uint8_t>(x ^ 1) : x;
  std::string s;
  // Two hex digits and the terminator; 48 bytes make 96 characters.
  char h[3];
  for (uint8_t b : rec) {
    std::snprintf(h, sizeof h, "%02X", b);
    s += h;
  }
  return s;
}

}  // namespace

TEST(OrbDecode, RecordChecks) {
  struct Case {
    const char* name;
    ExtFields f;
    bool bad_check;
    int result;
  } cases[] = {
      {"valid", {}, false, 1},
      {"check byte", {}, true, 0},
      {"sv 0", {.sv = 0}, false, 0},
      {"sv 33", {.sv = 33}, false, 0},
      {"week 1024", {.week = 1024}, false, 0},
      {"ura 1", {.ura = 1}, false, 0},
      {"toe 37800", {.toe16 = 37800}, false, 0},
      {"eccentricity", {.e = 0.051}, false, 0},
      {"sqrt A low", {.sqrt_a = 4699.0}, false, 0},
      {"sqrt A high", {.sqrt_a = 6001.0}, false, 0},
      {"inclination", {.i0 = 0.5}, false, 0},
      {"fit class 0", {.fit = 0}, false, 0},
      {"fit class 4", {.fit = 4}, false, 0},
      {"negative time", {.time = -1}, false, 0},
  };
  for (const auto& c : cases) {
    // A fresh engine for each row, so the state 2 left by an accepted record cannot hide a later
    // failure.
    TestEngine e;
    const std::string text = Ext_Text(c.f, c.bad_check);
    ASSERT_EQ(text.size(), 96u);
    EXPECT_EQ(Orb_Decode_Ext_Eph(&e.ctx, text.c_str(), text.size()), c.result) << c.name;
    // SV 9 sits at index 8, because the state arrays are indexed by SV number minus one.
    EXPECT_EQ(e.aid.eph_state[8], c.result ? 2 : 0) << c.name;
  }
}

TEST(OrbDecode, FieldsReachTheAidedEphemeris) {
  TestEngine e;
  e.week_track.ref_week = 2290;  // the device clock's week: the record's 10-bit week is near it
  const std::string text = Ext_Text({});
  ASSERT_EQ(Orb_Decode_Ext_Eph(&e.ctx, text.c_str(), text.size()), 1);
  EXPECT_EQ(e.fake.marked_sv, 9);
  RawEphRecord rec{};
  Nav_Unpack_Eph_Short(&e.aid.eph[8], &rec);
  const uint32_t* w = rec.eph.words;
  EXPECT_EQ((w[0] >> 14) & 0x3FF, 2300u % 1024u);
  EXPECT_EQ((w[Eph_Word_Index(2, 10)] >> 8) & 0xFFFF, 6000u);
  // The 32-bit value is split: its top 8 bits are the low byte of one word and the other 24 bits
  // fill the next. The second word is not masked, so it must hold nothing above bit 23.
  const uint32_t sqa = ((w[Eph_Word_Index(2, 8)] & 0xFF) << 24) | w[Eph_Word_Index(2, 9)];
  // One step of the scaled value is about 1.9e-6, so the tolerance covers rounding but not a
  // misplaced bit.
  EXPECT_NEAR(std::ldexp(static_cast<double>(sqa), -19), 5153.6, 1e-5);
  // Without a time input the stamp is toe + full week, and the receiver week is set.
  EXPECT_EQ(rec.gps_seconds, 6000 * 16 + 2300 * 604800);
  // The record carries only 252. Near the reference week 2290, the matching full week is 252 + 2 *
  // 1024 = 2300.
  EXPECT_EQ(e.rx.week, 2300);
}

TEST(OrbDecode, NonHexOrShortTextRejected) {
  TestEngine e;
  std::string text = Ext_Text({});
  // G is the first letter past the hex digits. The second half of the test passes a good text with
  // length 95, so the length argument alone must cause the refusal.
  text[10] = 'G';
  EXPECT_EQ(Orb_Decode_Ext_Eph(&e.ctx, text.c_str(), text.size()), 0);
  const std::string good = Ext_Text({});
  EXPECT_EQ(Orb_Decode_Ext_Eph(&e.ctx, good.c_str(), 95), 0);
}

TEST(OrbAbsent, InitFailsAndNothingIsAvailable) {
  const OrbModule* m = Orb_Absent_Module();
  EXPECT_EQ(Orb_Start(m, "\\ORB\\"), 0);
  // Non-zero means that the pass is over. A zero here would keep a caller that steps until
  // non-zero looping for ever.
  EXPECT_NE(Orb_Run_Pass(m, 0, 0), 0);
  TestEngine e;
  // The time is made known so that the fetch is not skipped for lack of it; the empty result must
  // then come from the module.
  e.fake.time_known = true;
  e.fake.week = 2300;
  e.fake.sow = 1000;
  Orb_Fetch_Ext_Eph(&e.ctx);  // every SV needs one, none is available
  for (int sv = 1; sv <= 32; ++sv) EXPECT_EQ(e.aid.eph_state[sv - 1], 0);
}

TEST(OrbHandOver, OneSvPerEpochAndMasksStored) {
  TestEngine e;
  e.fake.eph_state[2] = 1;
  e.fake.eph_state[4] = 1;
  e.fake.eph[2].eph.words[0] = 0xFF123456u;
  // Bit n stands for SV n + 1, so this asks for SVs 3, 5 and 8. Forming the batch drops SV 8, and
  // later calls take the lowest remaining SV and clear its bit.
  e.fake.masks[0] = (1u << 2) | (1u << 4) | (1u << 7);  // SV 8 has no ephemeris
  Orb_Hand_Over(&e.ctx);                                // forms the batch
  EXPECT_EQ(e.orb.pending, 1);
  EXPECT_EQ(e.orb.pending_mask, (1u << 2) | (1u << 4));
  EXPECT_EQ(e.fake.masks[0], (1u << 2) | (1u << 4));
  Orb_Hand_Over(&e.ctx);
  EXPECT_EQ(e.orb.current_sv, 3);
  EXPECT_EQ(e.fake.masks[0], 1u << 4);
  Orb_Hand_Over(&e.ctx);
  EXPECT_EQ(e.orb.current_sv, 5);
  EXPECT_EQ(e.orb.pending, 0);
  EXPECT_EQ(e.fake.masks[0], 0u);
  // The nines make sure that the zero read below really came from the image.
  uint32_t stored[3] = {9, 9, 9};
  ASSERT_EQ(Nv_Get_SV_Masks(&e.nv, stored), 1);
  EXPECT_EQ(stored[0], 0u);
}

TEST(OrbFetch, BroadcastEphemerisNeverRequestedAndUnknownTimeSkips) {
  // A module that offers everything and records the requests.
  struct Rec {
    // The table holds plain function pointers, so its lambdas cannot capture a counter, and a
    // local class cannot have a static data member. A static inside a function serves both.
    static int& Count() {
      static int n = 0;
      return n;
    }
  };
  static const OrbModule offering{[](const char*) { return 1; },
                                  [] { return 1; },
                                  [](int, const RawEphWords*) { return 0; },
                                  [](int, int) { return 0; },
                                  [](int, int) { return 1; },
                                  [](int, int, uint8_t a[32]) {
                                    std::memset(a, 1, 32);
                                    return 1;
                                  },
                                  [](int, int, int, uint8_t r[48]) {
                                    ++Rec::Count();
                                    std::memset(r, 0, 48);
                                    return 0;
                                  }};
  TestEngine e;
  e.ctx.orb_module = &offering;
  // Every SV has a broadcast ephemeris except entry 4, which is SV 5, so one request is the most
  // that a fetch should make.
  for (int i = 0; i < 32; ++i) e.fake.eph_state[i] = 1;
  e.fake.eph_state[4] = 0;
  e.fake.time_known = false;
  Orb_Fetch_Ext_Eph(&e.ctx);
  EXPECT_EQ(Rec::Count(), 0);
  e.fake.time_known = true;
  e.fake.week = 2300;
  Orb_Fetch_Ext_Eph(&e.ctx);
  EXPECT_EQ(Rec::Count(), 1);  // only SV 5
  e.fake.masks[1] = 1u << 4;   // excluded
  Orb_Fetch_Ext_Eph(&e.ctx);
  // The counter is never reset, so staying at 1 means that the third fetch asked for nothing.
  EXPECT_EQ(Rec::Count(), 1);
}
