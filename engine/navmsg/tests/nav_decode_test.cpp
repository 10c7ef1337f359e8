/*
 * Checks ephemeris and almanac decoding, the packed record forms and the plausibility test, using
 * records that the navtest builders encode from physical values. Several cases sit in pairs just
 * inside and just outside a limit, so changing a limit or a comparison in the decoders should show
 * up here.
 */
#include <gtest/gtest.h>

#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/navmsg/tests/nav_test_words.h"

using navtest::BuildAlm;
using navtest::BuildEph;
using navtest::EphSpec;

// Rows cover the allowed distance from the clock time, on both sides of it, and the recovery of
// the full week from 10 bits. In the row with toc 604784, the current time is second 100 of the
// next week, only 116 s later, so the data is usable and still belongs to week 1590.
TEST(NavDecode, UsableSpanAndWeekTable) {
  struct Case {
    int week10, toc, fit, cur_week, cur_sow;
    int usable, full_week;
    bool no_harmonics;
  } cases[] = {
      {566, 345600, 0, 1590, 345600 + 14400, 1, 1590, false},
      {566, 345600, 0, 1590, 345600 + 14401, 0, 1590, false},  // 4 h without fit flag
      {566, 345600, 1, 1590, 345600 + 21600, 1, 1590, false},  // 6 h with it
      {566, 345600, 1, 1590, 345600 - 21601, 0, 1590, false},
      {566, 604784, 0, 1591, 100, 1, 1590, false},  // toc at the end of the previous week
      {567, 0, 0, 1590, 604000, 1, 1591, false},    // toc at the start of the next week
      {0, 7200, 0, 2048, 7200, 1, 2048, false},     // after the 2019 rollover
      {1023, 600000, 0, 2048, 1000, 1, 2047, false},
      {566, 345600, 0, 1590, 345600 + 900, 1, 1590, true},  // no harmonics: 900 s only
      {566, 345600, 0, 1590, 345600 + 901, 0, 1590, true},
  };
  for (const Case& c : cases) {
    EphSpec s;
    s.week10 = c.week10;
    s.toc = s.toe = c.toc;
    s.fit = c.fit;
    // With the six harmonic terms at zero the usable span shrinks from hours to 900 s.
    if (c.no_harmonics) s.crs = s.cuc = s.cus = s.cic = s.cis = s.crc = 0;
    RawEphRecord r{};
    BuildEph(s, &r);
    SvEphemeris eph{};
    EXPECT_EQ(Nav_Decode_Eph_Words(c.cur_week, c.cur_sow, &r, &eph), c.usable) << c.week10 << " " << c.cur_sow;
    // The full week is expected in the refused rows too, so the decoder has to fill it even when
    // it returns 0.
    EXPECT_EQ(eph.week, c.full_week) << c.week10 << " " << c.cur_sow;
  }
}

// Inputs are chosen so that narrowing shows: health 0x3F keeps its low five bits, iodc 0x2A5 its
// low eight, and an accuracy index of 15 comes back as 14.
TEST(NavDecode, FieldRules) {
  EphSpec s;
  s.ura = 15;
  s.health = 0x3F;
  s.iodc = 0x2A5;
  RawEphRecord r{};
  BuildEph(s, &r);
  r.eph.words[3] |= 0xFF000000u;  // stray high bits are ignored
  SvEphemeris eph{};
  Nav_Decode_Eph_Words(1590, 345600, &r, &eph);
  EXPECT_EQ(eph.ura_index, 14);
  EXPECT_EQ(eph.health, 0x1F);
  EXPECT_EQ(eph.iodc, 0xA5);
  // The group delay is sent in steps of 2^-31 s, about 4.7e-10, so the tolerance allows for half a
  // step of rounding.
  EXPECT_NEAR(eph.tgd, -1.1e-8, 2.5e-10);
  EXPECT_NEAR(eph.sqrt_a, 5153.7, 1e-5);
  EXPECT_NEAR(eph.i0, 0.96, 1e-9);
  s.sqrt_a = 3999.9;
  BuildEph(s, &r);
  EXPECT_EQ(Nav_Decode_Eph_Words(1590, 345600, &r, &eph), 0);
}

TEST(NavDecode, PackedForms) {
  EphSpec s;
  RawEphRecord r{};
  BuildEph(s, &r);
  r.gps_seconds = 961804800;
  PackedEph p;
  Nav_Pack_Eph_Words(&r, &p);
  // Pins the byte order: the lowest byte of the time comes first.
  EXPECT_EQ(p.bytes[0], 961804800 & 0xFF);
  RawEphRecord back{};
  Nav_Unpack_Eph_Words(&p, &back);
  EXPECT_EQ(back.gps_seconds, r.gps_seconds);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(back.eph.words[i], r.eph.words[i]);

  PackedEphShort ps;
  Nav_Pack_Eph_Short(&r, &ps);
  RawEphRecord shortr{};
  Nav_Unpack_Eph_Short(&ps, &shortr);
  for (int i = 0; i < 24; ++i) {
    if (i >= 1 && i <= 4)
      EXPECT_EQ(shortr.eph.words[i], 0u);  // subframe 1 words 4-7 lost
    else
      EXPECT_EQ(shortr.eph.words[i], r.eph.words[i]);
  }
  SvEphemeris a{}, b{};
  Nav_Decode_Eph_Words(1590, 345600, &r, &a);
  Nav_Decode_Eph_Words(1590, 345600, &shortr, &b);
  // The group delay lies in the words the short form leaves out, so it decodes as zero while the
  // orbit and clock values still match the full record.
  EXPECT_EQ(b.tgd, 0.0f);
  EXPECT_EQ(b.sqrt_a, a.sqrt_a);
  EXPECT_EQ(b.af0, a.af0);

  RawAlmRecord alm{};
  BuildAlm(0.01, 5153.6, 0.96, 319488, 1e-4, 1590, &alm);
  // A negative time must survive the trip through unsigned bytes.
  alm.gps_seconds = -5;
  // Nonzero on purpose, to show that unpacking yields 0 for a field that is not stored.
  alm.reserved = 7;
  PackedAlm pa;
  Nav_Pack_Alm_Words(&alm, &pa);
  RawAlmRecord alm2{};
  Nav_Unpack_Alm_Words(&pa, &alm2);
  EXPECT_EQ(alm2.gps_seconds, -5);
  EXPECT_EQ(alm2.reserved, 0);
  EXPECT_EQ(alm2.week, 1590);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(alm2.words[i], alm.words[i]);
}

TEST(NavDecode, AlmanacLimitsAndHealthCodes) {
  RawAlmRecord r{};
  BuildAlm(0.01, 3999.9, 0.96, 319488, 1e-4, 1590, &r);
  SvAlmanac a{};
  EXPECT_EQ(Nav_Decode_Alm_Words(&r, &a), 0);
  // The decoded value is expected even though the record was refused, so the result code alone
  // tells callers whether to use it.
  EXPECT_NEAR(a.sqrt_a, 3999.9, 1e-3);
  BuildAlm(0.01, 5153.6, 0.96, 319488, 1e-4, 1590, &r);
  EXPECT_EQ(Nav_Decode_Alm_Words(&r, &a), 1);
  EXPECT_EQ(a.toa, 319488);
  EXPECT_NEAR(a.af0, 1e-4, 1e-6);
  const int bad[] = {2, 3, 11, 12, 20, 21, 23, 24, 28, 29, 30, 31};
  // Runs through all 32 codes, so a good code wrongly refused fails as surely as a bad one
  // accepted.
  for (uint32_t code = 0; code < 32; ++code) {
    bool is_bad = false;
    for (int b : bad) is_bad = is_bad || b == static_cast<int>(code);
    EXPECT_EQ(Nav_Is_Health_OK(code), is_bad ? 0 : 1) << code;
  }
}

// The first row passes, and each later one breaks a single limit: clock time, eccentricity, sqrt A
// on either side, or inclination on either side.
TEST(NavDecode, PlausibilityChecks) {
  struct Case {
    int toc;
    double e, sqrt_a, i0;
    int ok;
  } cases[] = {
      {604784, 0.01, 5153.7, 0.96, 1}, {604800, 0.01, 5153.7, 0.96, 0}, {0, 0.051, 5153.7, 0.96, 0},
      {0, 0.01, 4699.0, 0.96, 0},      {0, 0.01, 6001.0, 0.96, 0},      {0, 0.01, 5153.7, 0.672, 0},
      {0, 0.01, 5153.7, 1.251, 0},
  };
  for (const Case& c : cases) {
    EphSpec s;
    s.toc = c.toc;
    s.e = c.e;
    s.sqrt_a = c.sqrt_a;
    s.i0 = c.i0;
    RawEphRecord r{};
    BuildEph(s, &r);
    // Null time and almanac leave just the checks on the ephemeris itself.
    EXPECT_EQ(Nav_Check_Eph_Plausible(4, &r.eph, nullptr, nullptr), c.ok) << c.toc << " " << c.e;
  }
  EphSpec s;
  RawEphRecord r{};
  BuildEph(s, &r);
  EXPECT_EQ(Nav_Check_Eph_Plausible(32, &r.eph, nullptr, nullptr), 0);  // SV index out of range
  EXPECT_EQ(Nav_Check_Eph_Plausible(-1, &r.eph, nullptr, nullptr), 0);

  // Against a fresh almanac: within limits passes, a far one is refused.
  const NavRxTime rx{1590, 1, 345600.0, 5};
  const int32_t now = 1590 * 604800 + 345600;
  RawAlmRecord alm{};
  // Differs slightly from the ephemeris in eccentricity, sqrt A and inclination, close enough to
  // pass.
  BuildAlm(0.012, 5153.0, 0.95, 319488, 1e-4, 1590, &alm);
  alm.gps_seconds = now - 1000;
  EXPECT_EQ(Nav_Check_Eph_Plausible(4, &r.eph, &rx, &alm), 1);
  BuildAlm(0.012, 5253.0, 0.95, 319488, 1e-4, 1590, &alm);  // sqrt A 99.3 away
  alm.gps_seconds = now - 1000;
  EXPECT_EQ(Nav_Check_Eph_Plausible(4, &r.eph, &rx, &alm), 0);
  // The elements are still the far ones refused above, so acceptance here can only come from the
  // age of a day.
  alm.gps_seconds = now - 86400;  // too old to compare
  EXPECT_EQ(Nav_Check_Eph_Plausible(4, &r.eph, &rx, &alm), 1);
  // Fresh again, so that the coarse time is the one reason left for skipping the comparison.
  alm.gps_seconds = now - 1000;
  const NavRxTime coarse{1590, 1, 345600.0, 2};  // time not good enough
  EXPECT_EQ(Nav_Check_Eph_Plausible(4, &r.eph, &coarse, &alm), 1);
}
