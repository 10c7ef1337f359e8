// RINEX observation reader: the two real files checked by hand, and small fixtures for the
// layouts those files do not have (continuation lines, RINEX 3, damaged records).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/testsupport/rinex_obs.h"
#include "tools/testsupport/tests/data_path.h"

namespace {

// Scans for the first match and returns a pointer into the epoch's own vector, valid only while
// that epoch lives unchanged, or null if the satellite is absent. The callers assert that it is
// not null before using it.
const RinexObsSat* FindSat(const RinexObsEpoch& e, char sys, int prn) {
  for (const RinexObsSat& s : e.sats)
    if (s.system == sys && s.prn == prn) return &s;
  return nullptr;
}

// resize also cuts, so a text longer than n loses its end.
std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// RINEX header labels start in column 61, so the body must fill exactly 60 columns.
std::string HeaderLine(const std::string& body, const char* label) { return Pad(body, 60) + label + "\n"; }

// One 16-column field: value (or blank), LLI and strength digits (' ' for none).
std::string Obs(double v, char lli = ' ', char ss = ' ') {
  char b[32];
  // 14 columns for the number plus one each for LLI and strength. 3e7 prints as 30000000.000, 12
  // characters, which the width fills up to 14.
  std::snprintf(b, sizeof b, "%14.3f%c%c", v, lli, ss);
  return b;
}
// A missing value still takes its 16 columns, or the fields after it would shift to the wrong
// type.
std::string NoObs() { return std::string(16, ' '); }

}  // namespace

// Reads one hour of dual-frequency data and compares values copied from its first and last epochs,
// so an error that builds up through the file shows at the end.
TEST(RinexObs, Geonet0759HeaderAndEpochs) {
  if (!HaveGnssData("07590920.05o")) GTEST_SKIP() << "needs " << GnssDataFile("07590920.05o");
  RinexObsFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Obs(GnssDataFile("07590920.05o"), &f, &err)) << err;
  EXPECT_DOUBLE_EQ(f.header.version, 2.10);
  EXPECT_EQ(f.header.marker, "0759");
  EXPECT_TRUE(f.header.has_position);
  EXPECT_DOUBLE_EQ(f.header.position[0], -3976219.5082);
  EXPECT_DOUBLE_EQ(f.header.position[2], 3652512.9849);
  EXPECT_DOUBLE_EQ(f.header.interval, 30.0);
  ASSERT_TRUE(f.header.has_first);
  EXPECT_EQ(f.header.first_week, 1316);
  // Saturday is day 6 of the GPS week, which starts on Sunday: 6 x 86400 = 518400 s.
  EXPECT_DOUBLE_EQ(f.header.first_sow, 6 * 86400.0);  // Saturday 2005-04-02 00:00
  // Columns count from 0 in the order of the header's type list, here with L1 before C1; -1 means
  // the system has no such type.
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsL1), 0);
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsC1), 1);
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsD1), -1) << "this receiver wrote no Doppler";
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsS1), -1);

  // 120 epochs of 30 s make up the hour.
  ASSERT_EQ(f.epochs.size(), 120u);
  // Event records are counted apart: they add no epoch and are not skipped lines either.
  EXPECT_EQ(f.event_records, 3) << "the three file-splice comments";
  EXPECT_EQ(f.skipped_lines, 0);

  const RinexObsEpoch& first = f.epochs.front();
  EXPECT_EQ(first.flag, 0);
  EXPECT_DOUBLE_EQ(first.sow, 518400.0);
  ASSERT_EQ(first.sats.size(), 8u);
  EXPECT_EQ(first.sats[0].prn, 3);  // written "G 3"
  EXPECT_EQ(first.sats[7].prn, 28);
  const RinexObsSat* g3 = FindSat(first, 'G', 3);
  ASSERT_NE(g3, nullptr);
  // Rinex_Obs_Get finds the column by type and returns a pointer, null for a missing value; the
  // direct values[] accesses below go by column number instead.
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g3, kObsC1)->value, 24767686.375);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g3, kObsL1)->value, 55923622.160);
  // L2 and P2 carry LLI 4 right after the value.
  EXPECT_DOUBLE_EQ(g3->values[2].value, 43647388.242);
  EXPECT_EQ(g3->values[2].lli, 4);
  // A blank strength or LLI digit reads as 0.
  EXPECT_EQ(g3->values[2].strength, 0);
  EXPECT_EQ(g3->values[0].lli, 0);

  // Time tags off the 30 s grid: the receiver clock, kept as written.
  const RinexObsEpoch& late = f.epochs[96];  // 00:48:00.004, after the first splice
  // Index 96 x 30 s = 48 minutes, so no epoch was lost or added before the splice.
  EXPECT_EQ(late.minute, 48);
  // Near 518400 neighbouring doubles are about 6e-11 apart, so the .004 s cannot be compared
  // exactly; 1e-9 is well above that.
  EXPECT_NEAR(late.sow - 518400.0, 48 * 60 + 0.004, 1e-9);

  const RinexObsEpoch& last = f.epochs.back();
  EXPECT_NEAR(last.sow - 518400.0, 59 * 60 + 30.005, 1e-9);
  ASSERT_EQ(last.sats.size(), 9u);
  const RinexObsSat* g28 = FindSat(last, 'G', 28);
  ASSERT_NE(g28, nullptr);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g28, kObsC1)->value, 22253838.401);
  EXPECT_DOUBLE_EQ(g28->values[3].value, 22253832.597);
  EXPECT_EQ(g28->values[3].lli, 4);

  // 99 is larger than any satellite count here, so the first epoch replaces it. The two bounds
  // catch a single epoch anywhere in the file that lost or gained satellites.
  size_t lo = 99, hi = 0;
  for (const RinexObsEpoch& e : f.epochs) {
    lo = std::min(lo, e.sats.size());
    hi = std::max(hi, e.sats.size());
  }
  EXPECT_EQ(lo, 7u);
  EXPECT_EQ(hi, 9u);
}

// Covers what the first file lacks: Doppler and signal level columns, satellites of a second
// system, and a header without an interval.
TEST(RinexObs, UbloxLogWithDopplerAndLevel) {
  if (!HaveGnssData("ubx_20080526.obs")) GTEST_SKIP() << "needs " << GnssDataFile("ubx_20080526.obs");
  RinexObsFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Obs(GnssDataFile("ubx_20080526.obs"), &f, &err)) << err;
  EXPECT_DOUBLE_EQ(f.header.version, 2.11);
  EXPECT_EQ(f.header.file_system, 'M');
  // A missing interval stays 0 and is not derived from the epochs.
  EXPECT_DOUBLE_EQ(f.header.interval, 0.0) << "no INTERVAL line";
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsD1), 2);
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsS1), 3);
  ASSERT_EQ(f.epochs.size(), 237u);
  EXPECT_EQ(f.skipped_lines, 0);

  const RinexObsEpoch& first = f.epochs.front();
  EXPECT_EQ(first.week, 1481);
  EXPECT_NEAR(first.sow, 86400.0 + 5 * 3600 + 59 * 60 + 29.999, 1e-9);  // Monday 05:59:29.999
  ASSERT_EQ(first.sats.size(), 11u);
  const RinexObsSat* g18 = FindSat(first, 'G', 18);
  ASSERT_NE(g18, nullptr);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g18, kObsC1)->value, 20374092.016);
  const RinexObsValue* l1 = Rinex_Obs_Get(f.header, *g18, kObsL1);
  EXPECT_DOUBLE_EQ(l1->value, 107066545.435);
  EXPECT_EQ(l1->lli, 1) << "lock starts at the first epoch";
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g18, kObsD1)->value, -955.886);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g18, kObsS1)->value, 49.0);
  // RINEX writes SBAS satellites as their PRN less 100, so S29 is PRN 129.
  const RinexObsSat* geo = FindSat(first, 'S', 29);
  ASSERT_NE(geo, nullptr);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *geo, kObsC1)->value, 36869860.002);

  const RinexObsEpoch& last = f.epochs.back();
  // From 05:59:29.999 to minute 3 of the next hour, second 25.999, is 236 s, which 237 epochs fill
  // at one a second without a gap.
  EXPECT_EQ(last.minute, 3);
  EXPECT_NEAR(last.second, 25.999, 1e-9);
  const RinexObsSat* g26 = FindSat(last, 'G', 26);
  ASSERT_NE(g26, nullptr);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g26, kObsC1)->value, 25244849.149);
  // LLI is a set of bits; 3 has the lowest two set, and both must survive.
  EXPECT_EQ(Rinex_Obs_Get(f.header, *g26, kObsL1)->lli, 3);
  EXPECT_EQ(Rinex_Obs_Get(f.header, *g26, kObsL1)->strength, 0);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, *g26, kObsS1)->value, 32.0);
}

// 14 satellites (one continuation line) and six types (two lines a satellite), with a blank
// field, LLI/strength digits and the receiver clock offset.
TEST(RinexObs, V2ContinuationLinesAndMissingValues) {
  std::string t = HeaderLine("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
  // The count 6 stands on the first line only; the second type line leaves it blank and adds L2 to
  // the same list.
  t += HeaderLine("     6    C1    L1    D1    S1    P1", "# / TYPES OF OBSERV");
  t += HeaderLine("          L2", "# / TYPES OF OBSERV");
  t += HeaderLine("     1.000", "INTERVAL");
  t += HeaderLine("", "END OF HEADER");
  std::string ids;
  for (int i = 1; i <= 14; ++i) {
    char b[4];
    // Three characters and the terminating zero fill b. Single digits are padded with a blank, so
    // PRN 3 is written "G 3".
    std::snprintf(b, sizeof b, "G%2d", i);
    ids += b;
  }
  // The first 32 columns hold time, flag and count, and 12 satellites of three characters take the
  // next 36. The clock offset follows, so the other two satellites need a second line.
  t += " 21  1  3  4  5  6.5000000  0 14" + ids.substr(0, 36) + " 0.000123456\n";
  // The continuation is indented by 32 columns so that its satellites stand below those of the
  // first line.
  t += std::string(32, ' ') + ids.substr(36) + "\n";
  for (int i = 1; i <= 14; ++i) {
    // The satellite number is part of nearly every value, so data assigned to the wrong satellite
    // cannot pass.
    const double c1 = 2e7 + i;
    // Five fields of 16 columns fill the 80 columns of a line, which pushes the sixth type, L2, to
    // a line of its own. Satellite 5 has no L1, and satellite 7 carries LLI 1.
    t += Obs(c1) + (i == 5 ? NoObs() : Obs(1e8 + i, i == 7 ? '1' : ' ', '8')) + Obs(-100.5 * i) + Obs(40 + i) +
         Obs(c1 + 0.5) + "\n";
    t += Obs(7e7 + i, '4') + "\n";
  }
  t += " 21  1  3  4  5  7.5000000  0  1G14\n";
  t += Obs(3e7) + "\n\n";  // the second line of the satellite is blank: every type missing
  RinexObsFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Parse_Obs(t, &f, &err)) << err;
  ASSERT_EQ(f.header.types.size(), 1u);
  ASSERT_EQ(f.header.types[0].codes.size(), 6u);
  EXPECT_EQ(f.header.types[0].codes[5], "L2");
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsP1), 4);
  ASSERT_EQ(f.epochs.size(), 2u);
  EXPECT_EQ(f.skipped_lines, 0);
  const RinexObsEpoch& e = f.epochs[0];
  EXPECT_EQ(e.year, 2021);
  EXPECT_TRUE(e.has_clock);
  EXPECT_DOUBLE_EQ(e.clock_offset, 0.000123456);
  ASSERT_EQ(e.sats.size(), 14u);
  EXPECT_EQ(e.sats[12].prn, 13) << "first satellite of the continuation line";
  EXPECT_EQ(e.sats[13].prn, 14);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, e.sats[13], kObsC1)->value, 2e7 + 14);
  EXPECT_DOUBLE_EQ(e.sats[13].values[5].value, 7e7 + 14);
  EXPECT_EQ(e.sats[13].values[5].lli, 4);
  // A blank field gives null, not a value of 0, so a missing measurement cannot be taken for a
  // real one. Index 4 is satellite 5.
  EXPECT_EQ(Rinex_Obs_Get(f.header, e.sats[4], kObsL1), nullptr) << "blank field";
  EXPECT_EQ(Rinex_Obs_Get(f.header, e.sats[6], kObsL1)->lli, 1);
  EXPECT_EQ(Rinex_Obs_Get(f.header, e.sats[6], kObsL1)->strength, 8);
  // Index 2 is satellite 3: -100.5 x 3 = -301.5.
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, e.sats[2], kObsD1)->value, -301.5);
  const RinexObsEpoch& e2 = f.epochs[1];
  ASSERT_EQ(e2.sats.size(), 1u);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, e2.sats[0], kObsC1)->value, 3e7);
  // The blank second line must be consumed as part of G14; its L1 is missing because the first
  // line ends after C1.
  EXPECT_EQ(Rinex_Obs_Get(f.header, e2.sats[0], kObsL1), nullptr);
}

TEST(RinexObs, V3ObservationsBySystem) {
  std::string t = HeaderLine("     3.03           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
  // Version 3 lists the types for each system separately, so the same type may sit in another
  // column, or in none, for S.
  t += HeaderLine("G    5 C1C L1C D1C S1C C1W", "SYS / # / OBS TYPES");
  t += HeaderLine("S    2 C1C L1C", "SYS / # / OBS TYPES");
  t += HeaderLine("  -3869309.8278  3436565.4776  3717365.8937", "APPROX POSITION XYZ");
  t += HeaderLine("  2020     7     4    23    59   59.0000000     GPS", "TIME OF FIRST OBS");
  t += HeaderLine("", "END OF HEADER");
  t += "> 2020 07 04 23 59 59.0000000  0  3       0.000000500000\n";
  t += "G05" + Obs(2.1e7) + Obs(1.1e8, '1', '7') + Obs(-1234.5) + Obs(45.25) + Obs(2.1e7 + 1) + "\n";
  t += "S29" + Obs(3.7e7) + Obs(1.9e8) + "\n";
  // Fields past the end of a short line count as missing, just like blank ones.
  t += "G12" + Obs(2.2e7) + "\n";  // the rest blank
  // Flag 4 announces one line that is header text, not satellite data. The reader must consume
  // that line and count the event, so that the next epoch is found.
  t += ">                              4  1\n";
  t += HeaderLine("an event comment", "COMMENT");
  t += "> 2020 07 05 00 00 00.0000000  0  1\n";
  t += "G05" + Obs(2.1e7 + 100) + "\n";
  RinexObsFile f;
  std::string err;
  ASSERT_TRUE(Rinex_Parse_Obs(t, &f, &err)) << err;
  EXPECT_EQ(f.header.file_system, 'M');
  EXPECT_TRUE(f.header.has_first);
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsS1), 3);
  // C1W, the version 3 code, must be found under the same type as P1 in version 2.
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'G', kObsP1), 4);
  EXPECT_EQ(Rinex_Obs_Column(f.header, 'S', kObsD1), -1);
  ASSERT_EQ(f.epochs.size(), 2u);
  EXPECT_EQ(f.event_records, 1);
  const RinexObsEpoch& e = f.epochs[0];
  EXPECT_DOUBLE_EQ(e.clock_offset, 5e-7);
  ASSERT_EQ(e.sats.size(), 3u);
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, e.sats[0], kObsD1)->value, -1234.5);
  EXPECT_EQ(Rinex_Obs_Get(f.header, e.sats[0], kObsL1)->lli, 1);
  EXPECT_EQ(Rinex_Obs_Get(f.header, e.sats[0], kObsL1)->strength, 7);
  EXPECT_EQ(e.sats[1].system, 'S');
  EXPECT_DOUBLE_EQ(Rinex_Obs_Get(f.header, e.sats[1], kObsL1)->value, 1.9e8);
  EXPECT_EQ(Rinex_Obs_Get(f.header, e.sats[2], kObsL1), nullptr);
  // Saturday night to Sunday: a new GPS week.
  EXPECT_DOUBLE_EQ(f.epochs[0].sow, 604799.0);
  // 23:59:59 on Saturday is second 604799, the last of the week; one second later the week goes up
  // and the seconds restart at 0.
  EXPECT_EQ(f.epochs[1].week, f.epochs[0].week + 1);
  EXPECT_DOUBLE_EQ(f.epochs[1].sow, 0.0);
}

TEST(RinexObs, BadFilesAndRecordsGiveErrorsOrAreSkipped) {
  // The header is left without its end line, so one case can leave it open while the others add
  // the end.
  const std::string head = HeaderLine("     2.11           OBSERVATION DATA    G", "RINEX VERSION / TYPE") +
                           HeaderLine("     2    C1    L1", "# / TYPES OF OBSERV");
  const std::string end = HeaderLine("", "END OF HEADER");
  // A complete epoch with one satellite. Placed after damaged input, it shows whether the reader
  // finds its way back.
  const std::string good = " 21  1  3  4  5  6.0000000  0  1G01\n" + Obs(2e7) + Obs(1e8) + "\n";
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    size_t epochs;
  };
  // The first five texts fail as a whole. The others parse: an epoch with a bad date, an
  // impossible satellite count or an incomplete satellite list is dropped, while one with missing
  // data lines, an unreadable satellite name or a malformed number still counts as an epoch.
  const Case cases[] = {
      {"empty", "", false, 0},
      {"navigation file", HeaderLine("     2.10           N: GPS NAV DATA", "RINEX VERSION / TYPE") + end, false, 0},
      {"no end of header", head, false, 0},
      {"no observation types", HeaderLine("     2.11           OBSERVATION DATA    G", "RINEX VERSION / TYPE") + end,
       false, 0},
      {"version 9",
       HeaderLine("     9.00           OBSERVATION DATA    G", "RINEX VERSION / TYPE") +
           HeaderLine("     1    C1", "# / TYPES OF OBSERV") + end,
       false, 0},
      {"garbage line between epochs", head + end + good + "this is not an epoch\n" + good, true, 2},
      {"bad date", head + end + " 21 13 45  4  5  6.0000000  0  1G01\n" + Obs(2e7) + "\n" + good, true, 1},
      {"huge satellite count", head + end + " 21  1  3  4  5  6.0000000  0999G01\n" + good, true, 1},
      {"truncated satellite list", head + end + " 21  1  3  4  5  6.0000000  0 14G01G02\n", true, 0},
      {"truncated data", head + end + " 21  1  3  4  5  6.0000000  0  3G01G02G03\n" + Obs(2e7) + "\n", true, 1},
      {"bad satellite id", head + end + " 21  1  3  4  5  6.0000000  0  2GxxG02\n" + Obs(1) + "\n" + Obs(2) + "\n",
       true, 1},
      {"number with letters", head + end + " 21  1  3  4  5  6.0000000  0  1G01\n   2000x000.000\n", true, 1},
  };
  for (const Case& c : cases) {
    RinexObsFile f;
    std::string err;
    EXPECT_EQ(Rinex_Parse_Obs(c.text, &f, &err), c.ok) << c.what;
    // A failed parse must explain itself; the epoch count is compared only where parsing succeeds.
    if (!c.ok) {
      EXPECT_FALSE(err.empty()) << c.what;
    } else {
      EXPECT_EQ(f.epochs.size(), c.epochs) << c.what;
    }
  }
}

TEST(RinexObs, MissingFileIsAnError) {
  RinexObsFile f;
  std::string err;
  EXPECT_FALSE(Rinex_Read_Obs("/nonexistent/x.05o", &f, &err));
  // The wording tells a file that could not be opened from one that was read but is malformed.
  EXPECT_NE(err.find("cannot open"), std::string::npos);
}
