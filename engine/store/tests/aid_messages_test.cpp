/*
 * Tests the handling of host aiding messages, the closing of report texts and the UTC offset
 * calculation. The message tests build a record with the small helpers, pass it through Send to
 * Host_Handle_Aiding, and compare the result code, the last report text and the state left in the
 * engine. Here -1 marks a record too short for its kind, 2 a refused value and 3 an accepted
 * message, which does not imply that anything was stored.
 */
#include "engine/store/aid_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/store/core_time.h"
#include "engine/navmsg/eph_words.h"
#include "engine/store/nv_records.h"
#include "engine/store/tests/test_engine.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navmsg/nav_subframe.h"

namespace aid_messages_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Filler words are 0x100 times their index. The caller's fields then replace three of them: week
// at bit 14, toc in the low 16 bits, toe at bit 8. toc16 and toe16 count steps of 16 s.
Msg Eph_Msg(uint8_t sv, uint32_t week10, uint32_t toc16, uint32_t toe16) {
  Msg m(710);
  m.u8(sv).pad(3);
  for (int i = 0; i < 24; ++i) {
    uint32_t w = 0x000100u * static_cast<uint32_t>(i);
    if (i == Eph_Word_Index(1, 3)) w = week10 << 14;
    if (i == Eph_Word_Index(1, 8)) w = (5u << 16) | toc16;
    if (i == Eph_Word_Index(2, 10)) w = toe16 << 8;
    m.u32(w);
  }
  return m;
}

// unc_ms is in milliseconds, while the time class checked further down is computed from
// microseconds.
Msg Time_Msg(int week, double tow, double unc_ms) {
  return Msg(712).u16(static_cast<uint16_t>(week)).pad(2).f64(tow).f64(unc_ms);
}

// The default arguments are in range, so a test that spoils one field gets a refusal caused by
// that field alone.
Msg Pos_Msg(double lat, double lon, double alt, float smaj, float smin = 10, uint8_t bear = 0, float vert = 10,
            uint8_t conf = 68) {
  return Msg(713).f64(lat).f64(lon).f64(alt).f32(smaj).f32(smin).u8(bear).pad(3).f32(vert).u8(conf);
}

// The Doppler values are signed but travel as raw bytes, so a d1 of -43 is sent as 0xD5.
Msg Acq_Msg(uint8_t sv, uint32_t tow_units, int16_t d0 = 100, int8_t d1 = 0, uint8_t unc = 2, uint16_t cp = 500,
            uint8_t ic = 3, uint8_t bit = 1, uint8_t win = 5, uint8_t az = 4, uint8_t el = 3) {
  return Msg(718)
      .u8(sv)
      .pad(3)
      .u32(tow_units)
      .u16(static_cast<uint16_t>(d0))
      .u8(static_cast<uint8_t>(d1))
      .u8(unc)
      .u16(cp)
      .u8(ic)
      .u8(bit)
      .u8(win)
      .u8(az)
      .u8(el);
}

int Send(TestEngine& e, const Msg& m) { return Host_Handle_Aiding(&e.ctx, m.b.data(), m.b.size()); }

// Lists are measured against their own count: one row declares 5 SVs and carries 3, another
// declares 2 satellites and carries the 8 bytes of one. Both must fail as too short, not as out of
// range.
TEST(AidMessages, RecordsShorterThanTheirKindAreRejectedUnread) {
  struct Case {
    const char* name;
    Msg m;
  } cases[] = {
      {"mode", Msg(290).u8(1)},
      {"enable", Msg(292).pad(35)},
      {"eph", Eph_Msg(3, 100, 100, 100)},
      {"alm", Msg(711).pad(35)},
      {"time", Msg(712).pad(19)},
      {"pos", Msg(713).pad(40)},
      {"clk", Msg(714).pad(15)},
      {"klb", Msg(715).pad(7)},
      {"ucp", Msg(716).pad(13)},
      {"bsv empty", Msg(717)},
      {"bsv count 5, 3 SVs", Msg(717).u8(5).u8(1).u8(2).u8(3)},
      {"acq", Msg(718).pad(18)},
      {"dgps header", Msg(720).pad(5)},
      {"dgps count 2, one satellite", Msg(720).u32(100).u8(0).u8(2).pad(8)},
      {"unknown kind", Msg(999).pad(64)},
  };
  // Index 2 is the eph row. If the table is reordered, another record loses the byte and the eph
  // record keeps its full length.
  cases[2].m.b.pop_back();  // eph one byte short
  for (auto& c : cases) {
    TestEngine e;
    EXPECT_EQ(Send(e, c.m), -1) << c.name;
    // Exactly sized buffers: the sanitizer build catches any read past them.
    std::vector<uint8_t> exact(c.m.b);
    EXPECT_EQ(Host_Handle_Aiding(&e.ctx, exact.data(), exact.size()), -1) << c.name;
  }
  TestEngine e;
  // 0xC6 0x02 is 710 with the low byte first, the ephemeris id, followed by a single data byte.
  const uint8_t tiny[3] = {0xC6, 0x02, 0};
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, tiny, sizeof tiny), -1);
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, nullptr, 0), -1);
}

// A count beyond its limit is judged before the list length. So 33 SVs with no list gives 2 and a
// report, whereas a permitted count with a short list gives -1.
TEST(AidMessages, OverlongCountsAreRangeErrorsWithoutTheList) {
  TestEngine e;
  EXPECT_EQ(Send(e, Msg(717).u8(33)), 2);
  EXPECT_NE(std::string(e.aid_input.last_report).find("num_bad=33,Range[0-32]"), std::string::npos);
  EXPECT_EQ(Send(e, Msg(720).u32(100).u8(0).u8(12)), 2);
  EXPECT_NE(std::string(e.aid_input.last_report).find("N_SAT=12"), std::string::npos);
}

// 604800 is the first time of week past the end of a week. NaN compares false with any limit, so
// it would slip through a test written as "refuse if below or above"; these rows guard against
// that. An uncertainty of exactly 0 is refused too.
TEST(AidTime, RangeAndNonFinite) {
  struct Case {
    double tow;
    double unc;
    int result;
    const char* field;
  } cases[] = {
      {1000.0, 50.0, 3, nullptr},    {604800.0, 50.0, 2, "TOW="},   {-1.0, 50.0, 2, "TOW="},
      {kNaN, 50.0, 2, "TOW="},       {kInf, 50.0, 2, "TOW="},       {1000.0, 0.0, 2, "TOW_rms="},
      {1000.0, -5.0, 2, "TOW_rms="}, {1000.0, kNaN, 2, "TOW_rms="}, {1000.0, kInf, 2, "TOW_rms="},
  };
  for (auto c : cases) {
    TestEngine e;
    EXPECT_EQ(Send(e, Time_Msg(2300, c.tow, c.unc)), c.result) << c.tow << " " << c.unc;
    // The input flag follows acceptance, so a refused message must leave it at 0.
    EXPECT_EQ(e.aid.time_input, c.result == 3 ? 1 : 0);
    if (c.field) {
      EXPECT_NE(std::string(e.aid_input.last_report).find(c.field), std::string::npos);
    }
  }
}

TEST(AidTime, SetsReceiverTimeUnlessClass11) {
  TestEngine e;
  e.ctx.run_state = RunState::kNormal;
  ASSERT_EQ(Send(e, Time_Msg(2300, 5000.0, 10.0)), 3);
  EXPECT_EQ(e.rx.valid, 1);
  EXPECT_EQ(e.rx.week, 2300);
  EXPECT_EQ(e.rx.time_class, Core_Time_Class_Of(350000.0));  // uncertainty raised to 350 ms
  // The aiding time is also kept as one count: 2300 x 604800 + 5000 = 1391045000 s.
  EXPECT_EQ(e.aid.in_gps_seconds, 2300 * 604800 + 5000);
  // A week below 1024 is taken modulo 1024, nearest the engine's reference week (stored week,
  // device clock, build date): 400 in December 2026 (week 2448) is week 2448, not 1424.
  for (const int ref : {2448, 2300, 1420}) {
    TestEngine g;
    g.week_track.ref_week = ref;
    ASSERT_EQ(Send(g, Time_Msg(400, 5000.0, 10.0)), 3);
    // The candidates for 400 are 1424 and 2448. From reference 2300 they lie 876 and 148 weeks
    // away, so 2448 wins; from 1420 the nearer one is 1424.
    EXPECT_EQ(g.aid.in_week, ref > 1900 ? 2448 : 1424) << ref;
  }

  TestEngine f;
  // A receiver time of class 11 is kept, so tow stays 100, while the message is still recorded as
  // aiding input and answered with 3.
  f.Set_Rx_Time(2300, 100.0, 11);
  ASSERT_EQ(Send(f, Time_Msg(2300, 5000.0, 10.0)), 3);
  EXPECT_EQ(f.rx.tow, 100.0);
  EXPECT_EQ(f.aid.in_tow, 5000.0);
}

// Each bad row breaks one field and expects the report to name it. Bearing 180 is already out of
// range, and NaN or infinity is refused in the double and the float fields.
TEST(AidPos, RangeAndNonFinite) {
  struct Case {
    const char* name;
    Msg m;
    int result;
    const char* field;
  } cases[] = {
      {"ok", Pos_Msg(48.1, 11.5, 500, 100), 3, nullptr},
      {"lat 90.5", Pos_Msg(90.5, 11.5, 500, 100), 2, "Lat="},
      {"lat NaN", Pos_Msg(kNaN, 11.5, 500, 100), 2, "Lat="},
      {"lon -180.1", Pos_Msg(48.1, -180.1, 500, 100), 2, "Lon="},
      {"lon inf", Pos_Msg(48.1, kInf, 500, 100), 2, "Lon="},
      {"alt NaN", Pos_Msg(48.1, 11.5, kNaN, 100), 2, "Alt="},
      {"smaj -1", Pos_Msg(48.1, 11.5, 500, -1), 2, "Unc_SMaj="},
      {"smaj NaN", Pos_Msg(48.1, 11.5, 500, static_cast<float>(kNaN)), 2, "Unc_SMaj="},
      {"smin inf", Pos_Msg(48.1, 11.5, 500, 100, static_cast<float>(kInf)), 2, "Unc_SMin="},
      {"bearing 180", Pos_Msg(48.1, 11.5, 500, 100, 10, 180), 2, "Maj_Bear="},
      {"vert NaN", Pos_Msg(48.1, 11.5, 500, 100, 10, 0, static_cast<float>(kNaN)), 2, "fAcc_Vert="},
      {"conf 101", Pos_Msg(48.1, 11.5, 500, 100, 10, 0, 10, 101), 2, "Conf="},
  };
  for (auto& c : cases) {
    TestEngine e;
    EXPECT_EQ(Send(e, c.m), c.result) << c.name;
    EXPECT_EQ(e.aid.pos_input, c.result == 3 ? 1 : 0) << c.name;
    if (c.field) {
      EXPECT_NE(std::string(e.aid_input.last_report).find(c.field), std::string::npos) << c.name;
    }
  }
}

// Without a fix the aided position is stored with a stamp older than the receiver time, and
// further back for a larger semi-major uncertainty: 1 s for 0 m, 120 s for 1000 m, 3600 s for
// 40000 m. For 1000 m the stamp is 1391140000 - 120 = 1391139880.
TEST(AidPos, StampMovedBackBeforeFirstFix) {
  struct Case {
    float smaj;
    uint32_t back;
  } cases[] = {{40000.f, 3600}, {0.f, 1}, {1000.f, 120}};
  for (auto c : cases) {
    TestEngine e;
    e.Set_Rx_Time(2300, 100000.0, 5);
    ASSERT_EQ(Send(e, Pos_Msg(48.1, 11.5, 500, c.smaj)), 3);
    uint32_t stamp = 0;
    double lat = 0;
    ASSERT_EQ(Nv_Get_Pos_LLH(&e.nv, nullptr, &stamp, &lat, nullptr, nullptr), 1);
    EXPECT_EQ(stamp, 2300u * 604800u + 100000u - c.back) << c.smaj;
    EXPECT_NEAR(lat, 48.1 * M_PI / 180.0, 1e-12);
    EXPECT_EQ(e.fake.seeded, 1);
  }
  TestEngine e;
  // With a valid fix the message is still accepted, but it must neither replace the stored
  // position nor seed the engine.
  e.fake.fix_valid = 1;
  ASSERT_EQ(Send(e, Pos_Msg(48.1, 11.5, 500, 10)), 3);
  EXPECT_EQ(Nv_Get_Pos_LLH(&e.nv, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(e.fake.seeded, 0);
}

// The message carries week 0, so the week has to come from the receiver time and toc. At 500000 s
// a toc of 100000 s lies 400000 s back, more than half a week (302400 s), so it is taken as week
// 2301, stored modulo 1024 as 253.
TEST(AidEph, WeekFilledFromReceiverTime) {
  struct Case {
    double rx_tow;
    uint32_t toc16;
    int week;
  } cases[] = {
      {100000.0, 100000 / 16, 2300},
      {500000.0, 100000 / 16, 2301},  // toc far behind: next week
      {10000.0, 500000 / 16, 2299},   // toc far ahead: previous week
  };
  for (auto c : cases) {
    TestEngine e;
    e.Set_Rx_Time(2300, c.rx_tow, 5);
    ASSERT_EQ(Send(e, Eph_Msg(7, 0, c.toc16, c.toc16)), 3);
    ASSERT_EQ(e.aid.eph_state[6], 1);
    RawEphRecord rec{};
    Nav_Unpack_Eph_Short(&e.aid.eph[6], &rec);
    EXPECT_EQ((rec.eph.words[Eph_Word_Index(1, 3)] >> 14) & 0x3FF, static_cast<uint32_t>(c.week % 1024));
  }
}

// 37799 x 16 s = 604784 s is the last step inside a week; 37800 would be 604800 s, the start of
// the next one.
TEST(AidEph, RangeChecks) {
  struct Case {
    uint8_t sv;
    uint32_t toc16;
    uint32_t toe16;
    int result;
  } cases[] = {
      {1, 100, 100, 3},   {32, 100, 100, 3},  {0, 100, 100, 2},   {33, 100, 100, 2},
      {1, 37799, 100, 3}, {1, 37800, 100, 2}, {1, 100, 37800, 2},
  };
  for (auto c : cases) {
    TestEngine e;
    EXPECT_EQ(Send(e, Eph_Msg(c.sv, 200, c.toc16, c.toe16)), c.result) << int(c.sv) << " " << c.toc16;
  }
  TestEngine d;
  // SV 40 is out of range, yet the result is 3: the enable bit is looked at before the fields, so
  // a disabled kind gets no range error.
  d.ast.enabled = static_cast<uint16_t>(~kAidBitEph);
  EXPECT_EQ(Send(d, Eph_Msg(40, 200, 1, 1)), 3);  // disabled: refused silently
  EXPECT_NE(std::string(d.aid_input.last_report).find("ASSIST_BIT_EPH_DISABLED"), std::string::npos);
  EXPECT_EQ(d.aid.eph_state[0], 0);
}

// An almanac with its words at zero is answered with 3 but leaves the SV's state at 0, so the host
// sees no error and nothing false is stored.
TEST(AidAlm, ZeroWordsAcceptedWithoutStoring) {
  TestEngine e;
  Msg zero(711);
  zero.u8(4).pad(1).u16(100).pad(32);
  EXPECT_EQ(Send(e, zero), 3);
  EXPECT_EQ(e.aid.alm_state[3], 0);
  Msg bad_toa(711);
  // toa counts steps of 4096 s: 147 is 602112 s and still inside the week, 148 is 606208 s and
  // beyond it.
  bad_toa.u8(4).pad(1).u16(100).u32(1).u32(148u << 16).pad(24);
  EXPECT_EQ(Send(e, bad_toa), 2);
  Msg ok(711);
  ok.u8(4).pad(1).u16(100).u32(1).u32(147u << 16).pad(24);
  e.fake.fix_week = 2300;
  EXPECT_EQ(Send(e, ok), 3);
  EXPECT_EQ(e.aid.alm_state[3], 1);
  RawAlmRecord rec{};
  EXPECT_EQ(Core_Get_Alm_Aid(&e.aid, 4, 0, &rec), 1);
  // 100 is the week modulo 256. Against fix week 2300 the nearest full week is 2404, 104 weeks
  // ahead; 2148 would be 152 behind.
  EXPECT_EQ(rec.week, 100 + 256 * 9);  // made full against the fix week
}

TEST(AidUtcIono, RangesAndStore) {
  TestEngine e;
  // This message has a reference time of 148, the next one a day number of 8, each one past its
  // limit. The accepted message uses the limits themselves, 147 and 7.
  EXPECT_EQ(Send(e, Msg(716).u32(1).u32(2).u8(148).u8(0).u8(18).u8(0).u8(1).u8(18)), 2);
  EXPECT_EQ(Send(e, Msg(716).u32(1).u32(2).u8(10).u8(0).u8(18).u8(0).u8(8).u8(18)), 2);
  EXPECT_EQ(e.aid.utc_input, 0);
  EXPECT_EQ(Send(e, Msg(716).u32(1).u32(2).u8(147).u8(0).u8(18).u8(0).u8(7).u8(18)), 3);
  EXPECT_EQ(e.aid.utc_input, 1);
  EXPECT_EQ(Send(e, Msg(715).u8(1).u8(2).u8(3).u8(4).u8(0xFF).u8(6).u8(7).u8(8)), 3);
  IonoParams p{};
  EXPECT_EQ(Core_Get_Iono_Aid(&e.aid, 1400000000, &p), 1);
  // The coefficients are signed bytes, so 0xFF must come back as -1 and not 255.
  EXPECT_EQ(p.beta[0], -1);
  // The record is stamped 900 s before the time passed to the getter.
  EXPECT_EQ(p.gps_seconds, 1400000000 - 900);
}

TEST(AidAcq, SetRules) {
  TestEngine e;
  // Result 3 alone does not show that the SV was taken, hence the check of the count. Message 290
  // below then switches to mode 2, after which the fields are judged.
  EXPECT_EQ(Send(e, Acq_Msg(3, 1000)), 3);  // mode 0: accepted silently
  EXPECT_EQ(e.aid.acq.count, 0);
  ASSERT_EQ(Send(e, Msg(290).u8(1).u8(2)), 3);
  struct Case {
    const char* name;
    Msg m;
    const char* field;
  } bad[] = {
      {"unc 5", Acq_Msg(3, 1000, 100, 0, 5), "Dopp_SR=5"},
      {"window 16", Acq_Msg(3, 1000, 100, 0, 2, 500, 3, 1, 16), "Code_SR=16"},
      {"sv 0", Acq_Msg(0, 1000), "SVID=0"},
      {"tow", Acq_Msg(3, 7560000), "TOW="},
      {"dopp0", Acq_Msg(3, 1000, 2048), "Dopp0="},
      {"dopp1", Acq_Msg(3, 1000, 100, -43), "Dopp1="},
      {"code phase", Acq_Msg(3, 1000, 100, 0, 2, 1023), "Code_P="},
      {"int code", Acq_Msg(3, 1000, 100, 0, 2, 500, 20), "Int_Code="},
      {"bit", Acq_Msg(3, 1000, 100, 0, 2, 500, 3, 4), "Bit="},
      {"azimuth", Acq_Msg(3, 1000, 100, 0, 2, 500, 3, 1, 5, 32), "Azi="},
      {"elevation", Acq_Msg(3, 1000, 100, 0, 2, 500, 3, 1, 5, 4, 8), "Elv="},
  };
  for (auto& c : bad) {
    EXPECT_EQ(Send(e, c.m), 2) << c.name;
    EXPECT_NE(std::string(e.aid_input.last_report).find(c.field), std::string::npos) << c.name;
  }
  // Fills the set to its limit of 11 SVs, which share one time of week.
  for (uint8_t sv = 1; sv <= 11; ++sv) ASSERT_EQ(Send(e, Acq_Msg(sv, 1000)), 3);
  // The set is full here, so the text shows that a duplicate is recognised before the limit is
  // tested. Both extra messages are answered with 3 and leave the count at 11.
  EXPECT_EQ(Send(e, Acq_Msg(3, 1000)), 3);
  EXPECT_NE(std::string(e.aid_input.last_report).find("SVID=3,Duplicated"), std::string::npos);
  EXPECT_EQ(Send(e, Acq_Msg(12, 1000)), 3);
  EXPECT_NE(std::string(e.aid_input.last_report).find("NumSV>11"), std::string::npos);
  EXPECT_EQ(e.aid.acq.count, 11);
  // Uncertainty and window arrive as codes, not as widths: the default codes 2 and 5 become 50 and
  // 6.
  EXPECT_EQ(e.aid.acq.dopp_half_width[0], 50);
  EXPECT_EQ(e.aid.acq.code_window[0], 6);
  // A new time of week discards the set.
  EXPECT_EQ(Send(e, Acq_Msg(20, 1001, 100, 0, 127, 500, 3, 1, 127, 127, 3)), 3);
  EXPECT_EQ(e.aid.acq.count, 1);
  EXPECT_EQ(e.aid.acq.sv[0], 20);
  // Code 127 is accepted although 5 and 16 are refused: it selects the widest search, 200 and 512.
  // With azimuth 127 the angles are marked as absent even though an elevation was sent.
  EXPECT_EQ(e.aid.acq.dopp_half_width[0], 200);
  EXPECT_EQ(e.aid.acq.code_window[0], 512);
  EXPECT_EQ(e.aid.acq.angles, 0);
}

// The status scales the UDRE bound: status 1 with UDRE 1 gives 4 m x 0.75 = 3 m, status 5 with
// UDRE 2 gives 8 m x 0.1 = 0.8 m. Status 6 and 7 ignore the UDRE, give 32 m and set the flag.
TEST(AidDgps, StatusSixGives32m) {
  struct Case {
    uint8_t status;
    uint8_t udre;
    float bound;
  } cases[] = {
      {0, 0, 1.f}, {0, 3, 32.f}, {1, 1, 3.f}, {5, 2, 0.8f}, {6, 0, 32.f}, {7, 1, 32.f},
  };
  for (auto c : cases) {
    TestEngine e;
    Msg m(720);
    m.u32(7300).u8(c.status).u8(2);
    m.u8(5).u8(9).u8(c.udre).pad(1).u16(static_cast<uint16_t>(-10)).u8(3).pad(1);
    m.u8(6).u8(9).u8(c.udre).pad(1).u16(100).u8(0).pad(1);
    ASSERT_EQ(Send(e, m), 3);
    ASSERT_EQ(e.fake.dgps.size(), 2u);
    EXPECT_FLOAT_EQ(e.fake.dgps[0].udre_bound, c.bound);
    // The correction is sent in steps of 0.32 m, so -10 becomes -3.2 m. The expected time of 100 s
    // is 7300 s modulo one hour.
    EXPECT_FLOAT_EQ(e.fake.dgps[0].prc, -3.2f);
    EXPECT_FLOAT_EQ(e.fake.dgps[0].time, 100.f);
    EXPECT_EQ(e.fake.dgps[1].flag, c.status >= 6 ? 1 : 0);
  }
  TestEngine e;
  Msg m(720);
  // The first satellite is valid and the second is not. The list is therefore checked to its end
  // before the first entry is passed on, and the reported index counts from 0.
  m.u32(100).u8(0).u8(2).u8(5).u8(0).u8(0).pad(5).u8(33).u8(0).u8(0).pad(5);
  EXPECT_EQ(Send(e, m), 2);
  EXPECT_NE(std::string(e.aid_input.last_report).find("index,1,SatID=33"), std::string::npos);
  EXPECT_TRUE(e.fake.dgps.empty());  // nothing stored on a range error
}

// Message 290: data byte 0 chooses notice (0) or mode (1); the event byte follows the dispatcher.
TEST(AidMode, DispatchAndEventResult) {
  // Checks the answer to the host separately from the effect: -1 means that no event is sent,
  // which also happens for messages that did their work, such as the need-bits summary.
  const struct {
    const char* name;
    Msg m;
    int event;  // result byte of the event, -1 none
    int mode;   // assistance mode after
    bool notice_290;
  } cases[] = {
      {"mode 1", Msg(290).u8(1).u8(1), 3, 1, false},
      {"mode 3 out of range", Msg(290).u8(1).u8(3), 2, 0, false},
      {"byte 0 = 0: notice only", Msg(290).u8(0).u8(1), -1, 0, true},
      {"byte 0 = 2: nothing", Msg(290).u8(2).u8(1), 2, 0, false},
      {"fix summary without a stored fix", Msg(488), 2, 0, false},
      {"need bits summary", Msg(487), -1, 0, false},
      {"unknown id 719", Msg(719).pad(8), 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    EXPECT_EQ(Host_Aiding_Event_Result(Send(e, c.m)), c.event);
    EXPECT_EQ(Core_Get_AGPS_Mode(&e.ctx), c.mode);
    bool notice = false;
    // Other notices may be raised along the way, so the list is searched for code 290 instead of
    // being compared as a whole.
    for (const auto& n : e.fake.notices) notice = notice || n.code == 290;
    EXPECT_EQ(notice, c.notice_290);
  }
}

TEST(AidMode, ModeAndEnableMask) {
  TestEngine e;
  EXPECT_EQ(Send(e, Msg(290).u8(1).u8(3)), 2);
  EXPECT_EQ(Core_Get_AGPS_Mode(&e.ctx), 0);
  EXPECT_EQ(Send(e, Msg(290).u8(1).u8(1)), 3);
  EXPECT_EQ(Core_Get_AGPS_Mode(&e.ctx), 1);
  Msg mask(292);
  // Nine words, one per enable bit, where a non-zero word sets its bit. A zero in word 3 clears
  // bit 3, so 0x1FF becomes 0x1F7.
  for (int i = 0; i < 9; ++i) mask.u32(i == 3 ? 0 : 7);
  EXPECT_EQ(Send(e, mask), 3);
  EXPECT_EQ(e.ast.enabled, 0x1F7);
}

TEST(AidClk, NonFiniteRefusedAndDriftApplied) {
  TestEngine e;
  EXPECT_EQ(Send(e, Msg(714).f64(kNaN).u32(1).u32(10)), 2);
  // Start values that differ from the expected ones, so the checks below show that the message
  // replaced both. The drift is sent in units of 1e-9: 50.0 becomes 50e-9.
  e.settings.clock_drift = 0.0;
  e.settings.clock_drift_sigma = 1e-6f;
  EXPECT_EQ(Send(e, Msg(714).f64(50.0).u32(1).u32(100000)), 3);
  EXPECT_DOUBLE_EQ(e.settings.clock_drift, 50e-9);
  EXPECT_FLOAT_EQ(e.settings.clock_drift_sigma, 175e-9f);
}

TEST(ReportText, ClosingIsBounded) {
  char t[64] = "$PNVQ013,ABC";
  Dbg_Close_Report(t, sizeof t);
  uint8_t x = 0;
  // The checksum is the XOR of the characters after the dollar sign and before the star; including
  // either would change it.
  for (const char* p = "PNVQ013,ABC"; *p; ++p) x ^= static_cast<uint8_t>(*p);
  char want[64];
  std::snprintf(want, sizeof want, "$PNVQ013,ABC*%02X\r\n", x);
  EXPECT_STREQ(t, want);
  char long_text[300];
  // 299 characters in a buffer of 300: the closed report must stop at 255 characters although the
  // buffer has room for more.
  std::memset(long_text, 'A', sizeof long_text);
  long_text[0] = '$';
  long_text[299] = '\0';
  Dbg_Close_Report(long_text, sizeof long_text);
  EXPECT_EQ(std::strlen(long_text), 255u);
  // The text and its final zero fill the 10 bytes exactly, so the ending has no room. The result
  // must be cut to fit, not written past the buffer.
  char small[10] = "$ABCDEFGH";
  Dbg_Close_Report(small, sizeof small);
  EXPECT_LT(std::strlen(small), sizeof small);
  char echo[300];
  std::memset(echo, 'B', 299);
  echo[299] = '\0';
  // An echo has the same limit of 255 characters. The text is cut to 249 letters, and the closing
  // part begins with the blank at index 249.
  Dbg_Close_Echo(echo, sizeof echo);
  EXPECT_EQ(std::strlen(echo), 255u);
  EXPECT_EQ(echo[249], ' ');
}

TEST(UtcOffset, WithoutParametersTheLeapSecondsOfTheDateThenFollowsParameters) {
  // Without the message's parameters: the leap seconds in force at the time (the table's
  // edges at 2009-01-01 and 2017-01-01; an unknown week counts as a recent time).
  const struct {
    // The edges are in GPS time, which is ahead of UTC by the offset. 2009-01-01 is day 4 of week
    // 1512, 345600 s, and the new count starts 15 s later: 345614 still gives 14, 345615 gives 15.
    // The 2017 step works the same way at week 1930, second 18.
    int week;
    double tow;
    double offset;
  } cases[] = {{2300, 0.0, 18.0},      {1590, 345600.0, 15.0}, {1512, 345614.0, 14.0},
               {1512, 345615.0, 15.0}, {1929, 604799.0, 17.0}, {1930, 17.0, 17.0},
               {1930, 18.0, 18.0},     {0, 0.0, 18.0},         {1330, 0.0, 13.0}};
  for (const auto& c : cases)
    EXPECT_EQ(Time_Calc_UTC_Offset(nullptr, c.week, c.tow), c.offset) << c.week << " " << c.tow;
  UtcParams u{};
  u.dt_ls = 18;
  u.dt_lsf = 18;
  u.wn_lsf = 137;  // 2185 mod 256
  u.dn = 7;
  u.wnt = 2300 % 256;
  EXPECT_DOUBLE_EQ(Time_Calc_UTC_Offset(&u, 2300, 1000.0), 18.0);
  // a0 counts steps of 2^-30 s, so 2^20 of them make 2^-10 s, which is added to the whole leap
  // seconds.
  u.a0 = 1 << 20;  // 2^-10 s
  EXPECT_DOUBLE_EQ(Time_Calc_UTC_Offset(&u, 2300, 1000.0), 18.0 + std::ldexp(1.0, -10));
  // A leap second scheduled in the past applies delta tLSF.
  u.dt_lsf = 19;
  // The event week is 2185 and the time is in week 2300, so the new count of 19 applies. The a0
  // part is taken off first to compare whole seconds.
  EXPECT_DOUBLE_EQ(Time_Calc_UTC_Offset(&u, 2300, 1000.0) - std::ldexp(1.0, -10), 19.0);
}

// Either side of each leap second of the receiver's era (GPS minus UTC from the published table),
// with no UTC page yet, with the page that announced it (received before: delta tLS the old
// count, delta tLSF the new), and with the page sent after it. The inserted second still counts
// the old value; the first second of the new day and every later one the new, however long after.
TEST(UtcOffset, EitherSideOfEachLeapSecondWithAndWithoutThePage) {
  const struct {
    int year, month;  // UTC day that starts just after the leap second
    int before, after;
  } leaps[] = {{1999, 1, 12, 13}, {2006, 1, 13, 14}, {2009, 1, 14, 15},
               {2012, 7, 15, 16}, {2015, 7, 16, 17}, {2017, 1, 17, 18}};
  for (const auto& l : leaps) {
    CivilTime c{};
    c.year = l.year;
    c.month = l.month;
    c.day = 1;
    // Seconds from the GPS epoch to the UTC midnight, counted without leap seconds.
    const int64_t midnight = Time_Civil_To_Unix(&c) - kGpsEpochUnix;
    // The day that ends with the leap second, counted from the GPS epoch, a Sunday. For 2017-01-01
    // this is day 13509: 13509 / 7 = 1929 with rest 6, so the page carries 1929 mod 256 = 137 and
    // day number 7.
    const int64_t last_day = midnight / 86400 - 1;
    UtcParams announced{};
    announced.dt_ls = static_cast<int8_t>(l.before);
    announced.dt_lsf = static_cast<int8_t>(l.after);
    announced.wn_lsf = static_cast<uint8_t>(last_day / 7 % 256);
    announced.dn = static_cast<uint8_t>(last_day % 7 + 1);
    announced.wnt = announced.wn_lsf;
    // The later page differs only in dt_ls, which has already moved to the new count.
    UtcParams updated = announced;
    updated.dt_ls = static_cast<int8_t>(l.after);
    // UTC midnight lies at midnight plus the new offset on the GPS scale. For 2017, midnight + 17
    // is the inserted second and still has offset 17; midnight + 18 is 00:00:00 with offset 18.
    const struct {
      int64_t gps;  // GPS seconds
      int offset;
      bool after;
    } times[] = {{midnight - 86400 + l.before, l.before, false},  // a day before
                 {midnight - 1 + l.before, l.before, false},      // 23:59:59
                 {midnight + l.before, l.before, false},          // the inserted 23:59:60
                 {midnight + l.after, l.after, true},             // 00:00:00
                 {midnight + 3600 + l.after, l.after, true},
                 {midnight + 200 * 86400 + l.after, l.after, true}};
    for (const auto& t : times) {
      const int week = static_cast<int>(t.gps / kSecondsPerWeek);
      const double tow = static_cast<double>(t.gps % kSecondsPerWeek);
      const std::string where =
          std::to_string(l.year) + "-" + std::to_string(l.month) + " GPS " + std::to_string(t.gps);
      EXPECT_EQ(Time_Calc_UTC_Offset(nullptr, week, tow), t.offset) << where << ", no page";
      EXPECT_EQ(Time_Calc_UTC_Offset(&announced, week, tow), t.offset) << where << ", the announcing page";
      // The inserted second is the one after which the count steps up.
      const bool inserted = t.gps == midnight + l.before;
      // The half second added here shows that the inserted second is recognised throughout its
      // length, not just at its start.
      EXPECT_EQ(Time_Is_Inserted_Leap_Second(nullptr, week, tow + 0.5), inserted) << where << ", no page";
      EXPECT_EQ(Time_Is_Inserted_Leap_Second(&announced, week, tow), inserted) << where << ", the announcing page";
      // The updated page holds the new count as its current one, so it is compared only at times
      // after the leap second.
      if (t.after) {
        EXPECT_EQ(Time_Calc_UTC_Offset(&updated, week, tow), t.offset) << where << ", a later page";
      }
    }
  }
}

// The page's 8-bit weeks are the ones nearest the current week, on either side of a 1024-week
// rollover and of the 256-week wrap of the field itself.
TEST(UtcOffset, PageWeeksAreTheNearestOnes) {
  // 222 is 990 mod 256, and from week 1030 it still means 990, 40 weeks back, not 1246. 137 may be
  // 1929 or 2185: from 2060 they lie 131 back and 125 ahead, so 2185 is taken.
  const struct {
    int wn;
    int week;
    int64_t full;
  } cases[] = {{222, 990, 990}, {222, 1030, 990},  {137, 2000, 1929}, {137, 2060, 2185},
               {0, 1023, 1024}, {255, 1024, 1023}, {10, 3000, 3082}};
  for (const auto& c : cases) EXPECT_EQ(Time_Nearest_Week_Mod256(c.wn, c.week), c.full) << c.wn << " " << c.week;
}

}  // namespace
}  // namespace aid_messages_test
