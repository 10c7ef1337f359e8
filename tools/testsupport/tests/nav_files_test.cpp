/*
 * Checks the readers of RINEX navigation files and SP3 orbit files, on real files of one day and
 * on short texts written into the tests. Tests that need a real file are skipped when it is
 * absent. A reader returns false and fills an error string when the input as a whole is unusable,
 * but drops a single damaged record and counts it, so the tests compare both what was kept and
 * what was counted. The fixtures are laid out in fixed columns, and moving a character changes
 * which field it belongs to. The SP3 part also checks interpolation between epochs.
 */
#include <gtest/gtest.h>

#include "tools/testsupport/tests/data_path.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/sp3_orbit.h"

// Pins the record count and header of a real version 2 file, so a reader that silently drops or
// invents records is noticed.
TEST(RinexNav, ReadsBrdc1820HeaderAndRecords) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &f, &err)) << err;
  EXPECT_EQ(f.eph.size(), 421u);
  EXPECT_EQ(f.skipped_records, 0);
  EXPECT_TRUE(f.header.has_iono);
  EXPECT_TRUE(f.header.has_utc);
  EXPECT_EQ(f.header.wnt, 566);  // 10-bit week in this file
  EXPECT_EQ(f.header.leap_seconds, 15);
  const RinexNavEph& e = f.eph.front();
  EXPECT_EQ(e.toc_week, 1590);
  EXPECT_EQ(e.year, 2010);
  EXPECT_EQ(e.month, 7);
  // A GPS orbit has a square root of the semi-major axis near 5153, so a value over 5000 shows
  // that the orbit lines were read into the right fields.
  EXPECT_GT(e.sqrt_a, 5000.0);
  EXPECT_EQ(static_cast<int>(e.week), 1590);
  // PRN 25 carried health 63 on this day; the records must be kept with their flag, as leaving
  // such satellites out is up to the user of the data.
  int prn25_unhealthy = 0;
  for (const auto& r : f.eph) {
    if (r.prn == 25 && r.health == 63) ++prn25_unhealthy;
  }
  EXPECT_GT(prn25_unhealthy, 0);
}

// One GLONASS record precedes the GPS one. It has three orbit lines instead of seven, so the
// reader must step over it by its own length to find G05 behind it. The GPS numbers use D
// exponents and often touch each other, which only reading by columns can separate.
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
  // The GLONASS record counts once, not once for each of its four lines.
  EXPECT_EQ(f.skipped_records, 1);
  EXPECT_EQ(f.eph[0].prn, 5);
  // 2019-04-07 was the Sunday that began GPS week 2048, so 02:00 is 7200 s. A week cut to ten bits
  // would read 0 here.
  EXPECT_EQ(f.eph[0].toc_week, 2048);
  EXPECT_DOUBLE_EQ(f.eph[0].toc_sow, 7200.0);
  EXPECT_DOUBLE_EQ(f.eph[0].af0, -1.234512329102e-04);
  EXPECT_DOUBLE_EQ(f.eph[0].sqrt_a, 5.153669736862e+03);
  EXPECT_DOUBLE_EQ(f.eph[0].iodc, 51.0);
  // Comes from the last orbit line, which ends after its second value; the missing columns must
  // not spoil the record.
  EXPECT_DOUBLE_EQ(f.eph[0].fit_interval, 4.0);
  EXPECT_TRUE(f.header.has_iono);
  EXPECT_DOUBLE_EQ(f.header.beta[3], -3.2768e5);
  // The week is kept as the file writes it: full here, but ten bits (566) in the version 2 file
  // above.
  EXPECT_EQ(f.header.wnt, 2048);
  EXPECT_EQ(f.header.leap_seconds, 18);
}

TEST(RinexNav, RejectsGarbageAndSkipsBrokenRecords) {
  RinexNavFile f;
  std::string err;
  // Text without a RINEX header is a failure of the whole file and must leave a message.
  EXPECT_FALSE(Rinex_Parse_Nav("hello\nworld\n", &f, &err));
  EXPECT_FALSE(err.empty());
  // Two records that must be dropped without failing the file: PRN 99 has all its orbit lines but
  // is no GPS satellite, and the last one has letters for a clock value and ends before its orbit
  // lines.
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

// Whole-number fields holding values that do not fit (e.g. "3E50" as a year)
// make the record malformed instead of being cast to int.
TEST(RinexNav, SkipsRecordsAndHeaderLinesWithOversizedWholeNumbers) {
  // Seven sound orbit lines shared by all cases, so the epoch line alone decides whether a record
  // is kept.
  const std::string orbit =
      "    0.630000000000D+02-0.897500000000D+02 0.468055210664D-08-0.307674634178D+01\n"
      "   -0.476092100143D-05 0.483528291807D-02 0.545941293240D-05 0.515480139732D+04\n"
      "    0.345600000000D+06 0.558793544769D-08 0.292603518708D+01-0.931322574615D-07\n"
      "    0.965451250348D+00 0.278437500000D+03 0.884778937154D+00-0.813998192006D-08\n"
      "   -0.171792870148D-09 0.100000000000D+01 0.159000000000D+04 0.000000000000D+00\n"
      "    0.200000000000D+01 0.630000000000D+02-0.190921127796D-07 0.630000000000D+02\n"
      "    0.341670000000D+06 0.000000000000D+00 0.000000000000D+00 0.000000000000D+00\n";
  // The UTC reference time 9.9D+200 and the leap second count 1E99 do not fit an int. Only those
  // header entries may be lost; the file must still parse.
  const std::string header =
      "     2              NAVIGATION DATA                         RINEX VERSION / TYPE\n"
      "   -0.838190317154D-08-0.213162820728D-13 9.9D+200      566 DELTA-UTC: A0,A1,T,W\n"
      "  1E99                                                      LEAP SECONDS\n"
      "                                                            END OF HEADER\n";
  struct Case {
    const char* epoch;
    bool kept;
  };
  // The first case is the control. Each other one changes a single field of it, so a rejection can
  // be traced to that field.
  const Case cases[] = {
      {" 1 10  7  1  0  0  0.0-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n", true},
      {"1E910  7  1  0  0  0.0-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n", false},   // PRN
      {" 19E9  7  1  0  0  0.0-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n", false},   // year
      {" 1 10 7E9  1  0  0  0.0-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n", false},  // month
      {" 1 10  7  1  0 -E9  0.0-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n", false},  // minute
      {" 1 10  7  1  0  09E99-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n", false},    // second
  };
  for (const Case& c : cases) {
    RinexNavFile f;
    std::string err;
    ASSERT_TRUE(Rinex_Parse_Nav(header + c.epoch + orbit, &f, &err)) << err;
    EXPECT_EQ(f.eph.size(), c.kept ? 1u : 0u) << c.epoch;
    EXPECT_EQ(f.skipped_records, c.kept ? 0 : 1) << c.epoch;
    // Holds for the control case too: the bad header lines leave their flags unset whether or not
    // the record is sound.
    EXPECT_FALSE(f.header.has_utc);
    EXPECT_FALSE(f.header.has_leap);
  }
  const std::string v3 =
      "     3.02           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
      "GPUT -8.3819031715D-09-2.131628273D-14 503808 9E99          TIME SYSTEM CORR\n"
      "                                                            END OF HEADER\n"
      "G01 3E50 07 01 00 00 00-0.136290676892D-03-0.397903932026D-11 0.000000000000D+00\n";
  // Version 3 indents orbit lines by four columns, version 2 by three, so one space goes in front
  // of every line. The text ends in a newline, so find succeeds on each pass, and b - a + 1 copies
  // the newline as well.
  std::string shifted;
  for (size_t a = 0, b; a < orbit.size(); a = b + 1) {
    b = orbit.find('\n', a);
    shifted.append(1, ' ').append(orbit, a, b - a + 1);
  }
  RinexNavFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Parse_Nav(v3 + shifted, &f, &err)) << err;
  // The year 3E50 drops the G01 record, and the week 9E99 leaves the UTC entry unset.
  EXPECT_TRUE(f.eph.empty());
  EXPECT_EQ(f.skipped_records, 1);
  EXPECT_FALSE(f.header.has_utc);
}

TEST(Sp3, ReadsIgs15904WithMissingClocks) {
  if (!HaveGnssData("igs15904.sp3")) GTEST_SKIP() << "missing " << GnssDataFile("igs15904.sp3");
  Sp3File f;
  std::string err;
  ASSERT_TRUE(Sp3_Read(GnssDataFile("igs15904.sp3"), &f, &err)) << err;
  EXPECT_EQ(f.version, 'c');
  EXPECT_EQ(f.time_system, "GPS");
  // One day at 15 minute steps: 24 x 4 = 96 epochs.
  ASSERT_EQ(f.epochs.size(), 96u);
  EXPECT_EQ(f.epochs[0].week, 1590);
  // 2010-07-01 was a Thursday, four days after the Sunday that starts the GPS week.
  EXPECT_DOUBLE_EQ(f.epochs[0].tow, 4 * 86400.0);
  // Satellites without a clock stay in their epoch with clock_valid false, so a missing clock must
  // not cost the position.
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
  // SP3 gives kilometres and microseconds, and the clock 999999.999999 stands for a missing value.
  // X grows by 900 km every 900 s and Y and Z are constant, so the interpolated values can be
  // worked out by hand.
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
  // Halfway between the first two epochs: 10000 km + 450 km, returned in metres.
  EXPECT_NEAR(p[0], 10450e3, 1e-6);
  EXPECT_NEAR(p[1], 20000e3, 1e-6);
  // The last epoch is at 1800 s, so 2000 s would need extrapolation and is refused; the next call
  // asks for a satellite the file does not hold.
  EXPECT_FALSE(Sp3_Interpolate_Pos(f, 'G', 1, 1590, 4 * 86400.0 + 2000.0, p, 3));
  EXPECT_FALSE(Sp3_Interpolate_Pos(f, 'G', 2, 1590, 4 * 86400.0 + 450.0, p, 3));
  double c;
  EXPECT_FALSE(Sp3_Interpolate_Clock(f, 'G', 1, 1590, 4 * 86400.0 + 450.0, &c));  // missing at epoch 0
  // 1350 s lies halfway between the clocks of 10 and 20 microseconds, both present, so the result
  // is 15e-6 s.
  ASSERT_TRUE(Sp3_Interpolate_Clock(f, 'G', 1, 1590, 4 * 86400.0 + 1350.0, &c));
  EXPECT_NEAR(c, 15e-6, 1e-15);
  EXPECT_FALSE(Sp3_Parse("garbage", &f, &err));
}

// Epoch lines whose fields are out of their ranges are skipped with their
// satellites (not filed under the previous epoch), and never turned into a
// week number out of int range.
TEST(Sp3, SkipsEpochLinesOutOfRange) {
  struct Case {
    const char* epoch;
    bool kept;
  };
  // The two kept lines include the upper edge of the seconds, 59.99999999; hour 24 and minute 60
  // are the first values past their ranges.
  const Case cases[] = {
      {"*  2010  7  1  0 15  0.00000000", true},  {"*  2010  7  1  0 15 59.99999999", true},
      {"*  2E10  7  1  0 15  0.00000000", false}, {"*  2010 13  1  0 15  0.00000000", false},
      {"*  2010  7  1 24 15  0.00000000", false}, {"*  2010  7  1  0 60  0.00000000", false},
      {"*  2010  7  1  0 -1  0.00000000", false}, {"*  2010  7  1  0 15 1.0000E+300", false},
      {"*  2010  7  1  0 15 -1.0000E+00", false},
  };
  for (const Case& c : cases) {
    // A sound epoch always comes first, so the satellite after a rejected line has an earlier
    // epoch it could wrongly join.
    const std::string text = std::string("#cP2010  7  1  0  0  0.00000000      2 ORBIT IGS05 HLM  IGS\n") +
                             "*  2010  7  1  0  0  0.00000000\n"
                             "PG01  10000.000000  20000.000000      0.000000     10.000000\n" +
                             c.epoch + "\nPG01  10900.000000  20000.000000      0.000000     20.000000\nEOF\n";
    Sp3File f;
    std::string err;
    ASSERT_TRUE(Sp3_Parse(text, &f, &err)) << err;
    EXPECT_EQ(f.epochs.size(), c.kept ? 2u : 1u) << c.epoch;
    EXPECT_EQ(f.skipped_lines, c.kept ? 0 : 2) << c.epoch;  // the epoch line and its satellite
    EXPECT_EQ(f.epochs[0].sats.size(), 1u) << c.epoch;
  }
}
