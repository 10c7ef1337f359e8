#include <gtest/gtest.h>

#include "tools/testsupport/tests/data_path.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/sp3_orbit.h"

TEST(RinexNav, ReadsBrdc1820HeaderAndRecords) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &f, &err)) << err;
  EXPECT_EQ(f.eph.size(), 421u);
  EXPECT_EQ(f.skipped_records, 0);
  EXPECT_TRUE(f.header.has_iono);
  EXPECT_TRUE(f.header.has_utc);
  EXPECT_EQ(f.header.wnt, 566);   // 10-bit week in this file
  EXPECT_EQ(f.header.leap_seconds, 15);
  const RinexNavEph& e = f.eph.front();
  EXPECT_EQ(e.toc_week, 1590);
  EXPECT_EQ(e.year, 2010);
  EXPECT_EQ(e.month, 7);
  EXPECT_GT(e.sqrt_a, 5000.0);
  EXPECT_EQ(static_cast<int>(e.week), 1590);
  int prn25_unhealthy = 0;
  for (const auto& r : f.eph) {
    if (r.prn == 25 && r.health == 63) ++prn25_unhealthy;
  }
  EXPECT_GT(prn25_unhealthy, 0);
}

TEST(RinexNav, ParsesRinex3AndSkipsOtherSystems) {
  const std::string text =
      "     3.02           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
      "GPSA   1.1176E-08  2.2352E-08 -5.9605E-08 -1.1921E-07       IONOSPHERIC CORR\n"
      "GPSB   1.1059E+05  1.3107E+05 -1.3107E+05 -3.2768E+05       IONOSPHERIC CORR\n"
      "GPUT  9.3132257462E-10 1.687538997E-14 319488 2048          TIME SYSTEM CORR\n"
      "    18                                                      LEAP SECONDS\n"
      "                                                            END OF HEADER\n"
      "R01 2019 04 07 00 15 00 1.105479896069E-05 0.000000000000E+00 0.000000000000E+00\n"
      "     1.0 2.0 3.0 4.0\n"
      "     1.0 2.0 3.0 4.0\n"
      "     1.0 2.0 3.0 4.0\n"
      "G05 2019 04 07 02 00 00-1.234512329102D-04-3.410605131648D-12 0.000000000000D+00\n"
      "     5.100000000000D+01-1.021875000000D+02 4.393754163876D-09 2.095893044566D+00\n"
      "    -5.327165126801D-06 5.398716824129D-03 4.287809133530D-06 5.153669736862D+03\n"
      "     7.200000000000D+03 1.937150955200D-07-2.018396617128D+00-7.636845111847D-08\n"
      "     9.602006999541D-01 3.002812500000D+02 6.860580158325D-01-8.169983177593D-09\n"
      "     4.750197863937D-10 1.000000000000D+00 2.048000000000D+03 0.000000000000D+00\n"
      "     2.000000000000D+00 0.000000000000D+00-1.117587089539D-08 5.100000000000D+01\n"
      "     0.000000000000D+00 4.000000000000D+00\n";
  RinexNavFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Parse_Nav(text, &f, &err)) << err;
  ASSERT_EQ(f.eph.size(), 1u);
  EXPECT_EQ(f.skipped_records, 1);
  EXPECT_EQ(f.eph[0].prn, 5);
  EXPECT_EQ(f.eph[0].toc_week, 2048);
  EXPECT_DOUBLE_EQ(f.eph[0].toc_sow, 7200.0);
  EXPECT_DOUBLE_EQ(f.eph[0].af0, -1.234512329102e-04);
  EXPECT_DOUBLE_EQ(f.eph[0].sqrt_a, 5.153669736862e+03);
  EXPECT_DOUBLE_EQ(f.eph[0].iodc, 51.0);
  EXPECT_DOUBLE_EQ(f.eph[0].fit_interval, 4.0);
  EXPECT_TRUE(f.header.has_iono);
  EXPECT_DOUBLE_EQ(f.header.beta[3], -3.2768e5);
  EXPECT_EQ(f.header.wnt, 2048);
  EXPECT_EQ(f.header.leap_seconds, 18);
}

TEST(RinexNav, RejectsGarbageAndSkipsBrokenRecords) {
  RinexNavFile f;
  std::string err;
  EXPECT_FALSE(Rinex_Parse_Nav("hello\nworld\n", &f, &err));
  EXPECT_FALSE(err.empty());
  const std::string text =
      "     2              NAVIGATION DATA                         RINEX VERSION / TYPE\n"
      "                                                            END OF HEADER\n"
      "99 10  7  1  0  0  0.0 1.0D+00 2.0D+00 3.0D+00\n"
      "   1 2 3 4\n   1 2 3 4\n   1 2 3 4\n   1 2 3 4\n   1 2 3 4\n   1 2 3 4\n   1 2 3 4\n"
      " 1 10  7  1  0  0  0.0 xyz\n";
  ASSERT_TRUE(Rinex_Parse_Nav(text, &f, &err));
  EXPECT_TRUE(f.eph.empty());
  EXPECT_EQ(f.skipped_records, 2);
}

TEST(Sp3, ReadsIgs15904WithMissingClocks) {
  if (!HaveGnssData("igs15904.sp3")) GTEST_SKIP() << "missing " << GnssDataFile("igs15904.sp3");
  Sp3File f;
  std::string err;
  ASSERT_TRUE(Sp3_Read(GnssDataFile("igs15904.sp3"), &f, &err)) << err;
  EXPECT_EQ(f.version, 'c');
  EXPECT_EQ(f.time_system, "GPS");
  ASSERT_EQ(f.epochs.size(), 96u);
  EXPECT_EQ(f.epochs[0].week, 1590);
  EXPECT_DOUBLE_EQ(f.epochs[0].tow, 4 * 86400.0);
  int missing_clock = 0, missing_pos = 0;
  for (const auto& ep : f.epochs) {
    EXPECT_EQ(ep.sats.size(), 32u);
    for (const auto& s : ep.sats) {
      missing_clock += s.clock_valid ? 0 : 1;
      missing_pos += s.pos_valid ? 0 : 1;
    }
  }
  EXPECT_EQ(missing_clock, 137);
  EXPECT_EQ(missing_pos, 0);
}

TEST(Sp3, InterpolationReproducesEpochsAndRejectsOutside) {
  const std::string text =
      "#cP2010  7  1  0  0  0.00000000      3 ORBIT IGS05 HLM  IGS\n"
      "%c G  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n"
      "*  2010  7  1  0  0  0.00000000\nPG01  10000.000000  20000.000000      0.000000 999999.999999\n"
      "*  2010  7  1  0 15  0.00000000\nPG01  10900.000000  20000.000000      0.000000     10.000000\n"
      "*  2010  7  1  0 30  0.00000000\nPG01  11800.000000  20000.000000      0.000000     20.000000\n"
      "EOF\n";
  Sp3File f;
  std::string err;
  ASSERT_TRUE(Sp3_Parse(text, &f, &err)) << err;
  double p[3];
  ASSERT_TRUE(Sp3_Interpolate_Pos(f, 'G', 1, 1590, 4 * 86400.0 + 450.0, p, 3));
  EXPECT_NEAR(p[0], 10450e3, 1e-6);
  EXPECT_NEAR(p[1], 20000e3, 1e-6);
  EXPECT_FALSE(Sp3_Interpolate_Pos(f, 'G', 1, 1590, 4 * 86400.0 + 2000.0, p, 3));
  EXPECT_FALSE(Sp3_Interpolate_Pos(f, 'G', 2, 1590, 4 * 86400.0 + 450.0, p, 3));
  double c;
  EXPECT_FALSE(Sp3_Interpolate_Clock(f, 'G', 1, 1590, 4 * 86400.0 + 450.0, &c));   // missing at epoch 0
  ASSERT_TRUE(Sp3_Interpolate_Clock(f, 'G', 1, 1590, 4 * 86400.0 + 1350.0, &c));
  EXPECT_NEAR(c, 15e-6, 1e-15);
  EXPECT_FALSE(Sp3_Parse("garbage", &f, &err));
}
