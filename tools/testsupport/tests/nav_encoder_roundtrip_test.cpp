// Encoder -> parity check -> engine decoders reproduces every field.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/navmsg/nav_alm_decode.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/nav_iono_utc.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/navmsg/word_parity.h"
#include "tools/testsupport/tests/data_path.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"

namespace {

// Angles travel in semicircles, and this is the value of pi the GPS interface specification
// prescribes for turning them into radians, so ldexp(kPi, -31) below is one count of 2^-31
// semicircle in radians.
constexpr double kPi = 3.1415926535898;

// Within half a count of the field's scale, plus single-precision storage where the field is a float.
void ExpectWithinLsb(const char* name, int prn, double decoded, double truth, double lsb, bool is_float) {
  // Rounding to the nearest count leaves at most half a count of error; the factor 1.000001 keeps
  // a value lying exactly between two counts from failing on the last bits of the double
  // arithmetic.
  double tol = 0.5 * lsb * 1.000001;
  // 6e-8 is just above 2^-24, the largest relative error of rounding a double to float. For an af0
  // of 1e-4 it adds 6e-12 to the half count of about 2.3e-10.
  if (is_float) tol += std::fabs(truth) * 6e-8;
  EXPECT_NEAR(decoded, truth, tol) << name << " PRN " << prn;
}

}  // namespace

// Takes each record through the whole chain: RINEX values to encoder input, three subframes with
// parity, checked words, the raw record and finally the engine's ephemeris. The subframe checks
// come first, so a wrong field further down can be told from a wrong frame.
TEST(NavEncoderRoundTrip, EveryEphemerisOfBrdc1820) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &f, &err)) << err;
  ASSERT_EQ(f.eph.size(), 421u);
  for (const RinexNavEph& r : f.eph) {
    NavEncEph in;
    NavEnc_From_Rinex(r, &in);
    NavEncSubframe sub[3];
    // The HOW counts 6 s steps and wraps after 100800 of them, one week. A toc of 345600 s gives
    // 57600, and the three subframes must then report 345600, 345606 and 345612 s.
    const uint32_t how = static_cast<uint32_t>(r.toc_sow / 6.0) % 100800;
    NavEnc_Ephemeris(in, how, sub);
    SubframeWords sf[3];
    for (int s = 0; s < 3; ++s) {
      // A nonzero result means the words did not decode, so the test stops here rather than
      // compare fields taken from them.
      ASSERT_EQ(NavEnc_Decode_Subframe(sub[s], &sf[s]), 0) << "PRN " << r.prn;
      EXPECT_EQ(Nav_Has_Preamble(&sf[s]), 1);
      EXPECT_EQ(Nav_Get_Subframe_ID(&sf[s]), s + 1);
      EXPECT_EQ(Nav_Get_HOW_TOW(&sf[s]), static_cast<int32_t>((how + s) * 6));
      EXPECT_EQ(sub[s].words[9] & 3u, 0u);  // D29, D30 of word 10 are zero
    }
    // Subframe 1 yields only the low eight bits of the ten-bit IODC, while subframes 2 and 3 carry
    // the eight-bit IODE whole.
    EXPECT_EQ(Nav_Get_IOD(&sf[0]), static_cast<int>(r.iodc) & 0xFF);
    EXPECT_EQ(Nav_Get_IOD(&sf[1]), static_cast<int>(r.iode));
    EXPECT_EQ(Nav_Get_IOD(&sf[2]), static_cast<int>(r.iode));
    // Only ten bits of the week are sent, so 1590 travels as 566 (1590 - 1024); the reference week
    // passed in brings back the full number.
    EXPECT_EQ(Nav_Get_Full_Week(&sf[0], 1590), 1590);

    RawEphRecord rec{};
    NavEnc_To_Raw_Eph(sf, &rec);
    SvEphemeris eph{};
    // The record's own clock time serves as the current time, so the week is resolved right at the
    // epoch the data describe.
    EXPECT_EQ(Nav_Decode_Eph_Words(r.toc_week, static_cast<int32_t>(r.toc_sow), &rec, &eph), 1) << r.prn;
    const int p = r.prn;
    // The last argument tells how the engine stores the field: false for a double, which gets half
    // a count only, true for a float, which gets the rounding allowance too.
    ExpectWithinLsb("m0", p, eph.m0, r.m0, std::ldexp(kPi, -31), false);
    ExpectWithinLsb("sqrt_a", p, eph.sqrt_a, r.sqrt_a, std::ldexp(1.0, -19), false);
    ExpectWithinLsb("omega0", p, eph.omega0, r.omega0, std::ldexp(kPi, -31), false);
    ExpectWithinLsb("i0", p, eph.i0, r.i0, std::ldexp(kPi, -31), false);
    ExpectWithinLsb("omega", p, eph.omega, r.omega, std::ldexp(kPi, -31), false);
    ExpectWithinLsb("e", p, eph.e, r.e, std::ldexp(1.0, -33), false);
    ExpectWithinLsb("omega_dot", p, eph.omega_dot, r.omega_dot, std::ldexp(kPi, -43), false);
    ExpectWithinLsb("af0", p, eph.af0, r.af0, std::ldexp(1.0, -31), true);
    ExpectWithinLsb("af1", p, eph.af1, r.af1, std::ldexp(1.0, -43), true);
    ExpectWithinLsb("af2", p, eph.af2, r.af2, std::ldexp(1.0, -55), true);
    ExpectWithinLsb("tgd", p, eph.tgd, r.tgd, std::ldexp(1.0, -31), true);
    ExpectWithinLsb("crs", p, eph.crs, r.crs, std::ldexp(1.0, -5), true);
    ExpectWithinLsb("delta_n", p, eph.delta_n, r.delta_n, std::ldexp(kPi, -43), true);
    ExpectWithinLsb("cuc", p, eph.cuc, r.cuc, std::ldexp(1.0, -29), true);
    ExpectWithinLsb("cus", p, eph.cus, r.cus, std::ldexp(1.0, -29), true);
    ExpectWithinLsb("cic", p, eph.cic, r.cic, std::ldexp(1.0, -29), true);
    ExpectWithinLsb("cis", p, eph.cis, r.cis, std::ldexp(1.0, -29), true);
    ExpectWithinLsb("crc", p, eph.crc, r.crc, std::ldexp(1.0, -5), true);
    ExpectWithinLsb("idot", p, eph.idot, r.idot, std::ldexp(kPi, -43), true);
    EXPECT_EQ(eph.toc, static_cast<int32_t>(r.toc_sow));
    EXPECT_EQ(eph.toe, static_cast<int32_t>(r.toe));
    EXPECT_EQ(eph.week, 1590);
    EXPECT_EQ(eph.iodc, static_cast<int>(r.iodc) & 0xFF);
    // The broadcast carries one bit for the fit interval: 0 for 4 hours or less, 1 for longer.
    EXPECT_EQ(eph.fit_flag, r.fit_interval > 4.0 ? 1 : 0);
    // An accuracy index of 15 is expected back as 14; lower ones must return unchanged.
    EXPECT_EQ(eph.ura_index, std::min(NavEnc_Ura_Index(r.sv_accuracy), 14));
    // Five bits of the health word survive, so the 63 of an unhealthy satellite comes back as 31.
    EXPECT_EQ(eph.health, static_cast<int>(r.health) & 0x1F);
  }
}

// The values mix both signs, so sign extension of the packed fields is tested along with their
// scales.
TEST(NavEncoderRoundTrip, AlmanacPage) {
  NavEncAlm a;
  a.sv = 27;
  a.e = 0.0123;
  // A multiple of 4096 s (36 x 4096), the step in which toa is sent, so it must return exactly.
  a.toa = 147456;
  // The page holds the inclination as an offset from 0.3 semicircle; the decoder must add that
  // back, giving about 0.9548 rad here.
  a.delta_i = 0.0123;
  a.omega_dot = -8.0e-9;
  a.health = 0;
  a.sqrt_a = 5153.6;
  a.omega0 = -2.1;
  a.omega = 0.7;
  a.m0 = 3.0;
  a.af0 = -1.2e-4;
  a.af1 = -3.6e-12;
  NavEncSubframe sub;
  NavEnc_Almanac_Page(a, 1000, &sub);
  SubframeWords sf;
  ASSERT_EQ(NavEnc_Decode_Subframe(sub, &sf), 0);
  EXPECT_EQ(Nav_Get_Subframe_ID(&sf), 4);
  EXPECT_EQ(Nav_Get_Page_SV_ID(&sf), 27);
  EXPECT_EQ(Nav_Get_Data_ID(&sf), 1);
  // 256 cannot be a real eight-bit issue number (0 to 255), so an almanac page is never taken for
  // a matching ephemeris subframe.
  EXPECT_EQ(Nav_Get_IOD(&sf), 256);
  RawAlmRecord rec{};
  rec.week = 1590;
  // Words 1 and 2 are the TLM and HOW, so the almanac record takes words 3 to 10.
  for (int i = 0; i < 8; ++i) rec.words[i] = sf.words[i + 2];
  SvAlmanac alm{};
  EXPECT_EQ(Nav_Decode_Alm_Words(&rec, &alm), 1);
  // These bounds are half a count of the almanac's coarser scales, 2^-22 for an e sent in steps of
  // 2^-21; the small terms added to some of them absorb rounding.
  EXPECT_NEAR(alm.e, a.e, std::ldexp(1.0, -22) + 1e-9);
  EXPECT_EQ(alm.toa, a.toa);
  EXPECT_NEAR(alm.i, 0.3 * kPi + a.delta_i, std::ldexp(kPi, -20) + 1e-7);
  EXPECT_NEAR(alm.omega_dot, a.omega_dot, std::ldexp(kPi, -39) + 1e-15);
  EXPECT_NEAR(alm.sqrt_a, a.sqrt_a, std::ldexp(1.0, -12));
  EXPECT_NEAR(alm.omega0, a.omega0, std::ldexp(kPi, -24));
  EXPECT_NEAR(alm.omega, a.omega, std::ldexp(kPi, -24));
  EXPECT_NEAR(alm.m0, a.m0, std::ldexp(kPi, -24));
  EXPECT_NEAR(alm.af0, a.af0, std::ldexp(1.0, -21) + 1e-12);
  EXPECT_NEAR(alm.af1, a.af1, std::ldexp(1.0, -39) + 1e-18);
  EXPECT_EQ(alm.week, 1590);
  EXPECT_EQ(Nav_Get_Alm_Byte14(&rec), 147456 / 4096);
  EXPECT_EQ(Nav_Is_Alm_Health_OK(&rec), 1);
}

TEST(NavEncoderRoundTrip, IonoUtcPageFromBrdcHeader) {
  // brdc1820.10n header values as raw counts (alpha x 2^30.., beta x 2^-11..).
  NavEncIonoUtc p;
  const int alpha[4] = {10, 7, -60, -60};
  const int beta[4] = {54, 16, -128, -128};
  for (int i = 0; i < 4; ++i) {
    p.alpha[i] = alpha[i];
    p.beta[i] = beta[i];
  }
  p.a0 = -9;
  // -8388608 is -2^23, the lowest 24-bit value, just as -128 is the lowest 8-bit one: both fail if
  // a sign bit is lost.
  p.a1 = -8388608;
  p.tot = 147;
  // The UTC weeks are sent modulo 256: 1590 - 6 x 256 = 54.
  p.wnt = 54;
  p.dt_ls = 15;
  p.wn_lsf = 137;
  p.dn = 7;
  p.dt_lsf = -128;
  NavEncSubframe sub;
  NavEnc_Iono_Utc_Page(p, 5, &sub);
  SubframeWords sf;
  ASSERT_EQ(NavEnc_Decode_Subframe(sub, &sf), 0);
  EXPECT_EQ(Nav_Get_Page_SV_ID(&sf), 56);
  IonoParams iono{};
  UtcParams utc{};
  EXPECT_EQ(Nav_Decode_Iono_UTC(&sf, &iono, &utc), 1);
  // The decoder returns raw counts without scaling them, so the comparison can be exact.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(iono.alpha[i], alpha[i]);
    EXPECT_EQ(iono.beta[i], beta[i]);
  }
  EXPECT_EQ(utc.a0, -9);
  EXPECT_EQ(utc.a1, -8388608);
  EXPECT_EQ(utc.tot, 147);
  EXPECT_EQ(utc.wnt, 54);
  EXPECT_EQ(utc.dt_ls, 15);
  EXPECT_EQ(utc.wn_lsf, 137);
  EXPECT_EQ(utc.dn, 7);
  EXPECT_EQ(utc.dt_lsf, -128);
}

TEST(NavEncoderRoundTrip, HealthPages) {
  uint8_t h24[24];
  // Indexes count from 0, so 4, 10 and 11 are SV 5, 11 and 12.
  for (int i = 0; i < 24; ++i) h24[i] = static_cast<uint8_t>(i == 4 ? 63 : (i == 10 ? 0x22 : (i == 11 ? 0x20 : 0)));
  NavEncSubframe sub;
  NavEnc_Health_1_24_Page(36, 54, h24, 9, &sub);
  SubframeWords sf;
  ASSERT_EQ(NavEnc_Decode_Subframe(sub, &sf), 0);
  EXPECT_EQ(Nav_Get_Page_SV_ID(&sf), 51);
  uint8_t usable[24];
  Nav_Decode_Health_1_24(&sf, usable);
  for (int i = 0; i < 24; ++i) {
    // 63 -> code 31, 0x22 -> code 2: unusable; 0x20 -> code 0 (only the summary bit): usable.
    EXPECT_EQ(usable[i], (i == 4 || i == 10) ? 0 : 1) << "SV " << i + 1;
  }
  uint8_t h8[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  h8[0] = 63;  // SV 25
  // 12 has nonzero low five bits, so SV 32 must come out unusable like SV 25.
  h8[7] = 12;  // SV 32
  NavEnc_Health_25_32_Page(h8, 10, &sub);
  ASSERT_EQ(NavEnc_Decode_Subframe(sub, &sf), 0);
  EXPECT_EQ(Nav_Get_Page_SV_ID(&sf), 63);
  uint8_t usable8[8];
  Nav_Decode_Health_25_32(&sf, usable8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(usable8[i], (i == 0 || i == 7) ? 0 : 1) << "SV " << i + 25;
}
