// GGA sentences read back into fixes, their errors against a known position, and the run's
// statistics. Expected errors come from an independent ECEF/ENU computation (WGS-84).
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_run_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace gps_fix_stats_test {

namespace {

// Station 0759, ECEF.
constexpr double kTruth[3] = {-3976219.5082, 3382372.5671, 3652512.9849};

struct ErrorCase {
  const char* line;
  double north, east, up;
};

TEST(GpsFixStats, GgaErrorsAgainstTruth) {
  const ErrorCase cases[] = {
      // Position rounded to 1e-4 minutes; altitude + separation.
      {"$GPGGA,001500.000,3509.6525,N,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,*5B", -0.0043, -0.0534, 0.0465},
      // 0.001' north.
      {"$GPGGA,001500.000,3509.6535,N,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,*5A", 1.8448, -0.0534, 0.0465},
      // 0.002' east.
      {"$GPGGA,001500.000,3509.6525,N,13936.8322,E,1,08,0.95,31.7,M,38.5,M,,*59", -0.0043, 2.9836, 0.0465},
      {"$GPGGA,001500.000,3509.6500,N,13936.8250,E,1,08,0.95,40.0,M,38.5,M,,*5B", -4.6270, -7.9496, 8.3465},
      // No separation: the altitude is the height.
      {"$GPGGA,001500.000,3509.6525,N,13936.8302,E,1,08,0.95,70.2,M,,M,,*4B", -0.0043, -0.0534, 0.0465},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.line);
    devsim::GgaFix fix;
    ASSERT_TRUE(devsim::GpsFix_Parse_Gga(c.line, 12.5, &fix));
    EXPECT_EQ(fix.quality, 1);
    EXPECT_EQ(fix.satellites, 8);
    EXPECT_DOUBLE_EQ(fix.hdop, 0.95);
    EXPECT_DOUBLE_EQ(fix.device_s, 12.5);
    devsim::GpsFix_Set_Errors(&fix, kTruth);
    ASSERT_TRUE(fix.has_error);
    EXPECT_NEAR(fix.north_m, c.north, 2e-3);
    EXPECT_NEAR(fix.east_m, c.east, 2e-3);
    EXPECT_NEAR(fix.up_m, c.up, 2e-3);
  }
}

TEST(GpsFixStats, HemispheresAndNoFix) {
  devsim::GgaFix fix;
  ASSERT_TRUE(devsim::GpsFix_Parse_Gga(
      "$GPGGA,001500.000,3330.0000,S,07015.0000,W,2,05,1.50,500.0,M,-20.0,M,3.0,0120*61", 0, &fix));
  EXPECT_DOUBLE_EQ(fix.lat_deg, -33.5);
  EXPECT_DOUBLE_EQ(fix.lon_deg, -70.25);
  EXPECT_DOUBLE_EQ(fix.height_m, 480.0);
  EXPECT_EQ(fix.quality, 2);

  // A no-fix sentence has no error even with position fields.
  ASSERT_TRUE(devsim::GpsFix_Parse_Gga("$GPGGA,001500.000,0000.0000,N,00000.0000,E,0,00,,0.0,M,0.0,M,,*47", 0, &fix));
  EXPECT_EQ(fix.quality, 0);
  EXPECT_FALSE(fix.has_hdop);
  devsim::GpsFix_Set_Errors(&fix, kTruth);
  EXPECT_FALSE(fix.has_error);
}

TEST(GpsFixStats, RejectsMalformedSentences) {
  const char* bad[] = {
      "",
      "$GPGGA,001500.000,3509.6525,N,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,*5C",  // checksum
      "$GPGGA,001500.000,3509.6525,N,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,",     // no checksum
      "$GPRMC,001500.000,A,3509.6525,N,13936.8302,E,0.0,0.0,010710,,*00",
      "$GPGGA,001500.000,3509.6525*00",
      "$GPGGA,001500.000,3575.0000,N,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,*5B",  // 75 minutes
      "$GPGGA,001500.000,3509.6525,X,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,*5B",
      "$GPGGA,001500.000,3509.6525,N,13936.8302,E,Q,08,0.95,31.7,M,38.5,M,,*5B",
      "$GPGGA,001500.000,3509.6525,N,13936.8302,E,1,08,0.95,abc,M,38.5,M,,*5B",
  };
  for (const char* line : bad) {
    std::string framed = line;
    // Give the content faults a right checksum, so that the field checks are what rejects them.
    const size_t star = framed.rfind('*');
    if (star != std::string::npos && framed.find("5C") == std::string::npos) {
      unsigned x = 0;
      for (size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(framed[i]);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", x);
      framed = framed.substr(0, star + 1) + hex;
    }
    SCOPED_TRACE(framed);
    devsim::GgaFix fix;
    EXPECT_FALSE(devsim::GpsFix_Parse_Gga(framed, 0, &fix));
  }
}

TEST(GpsFixStats, PercentileAndRms) {
  const std::vector<double> s = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
  EXPECT_DOUBLE_EQ(devsim::GpsFix_Percentile(s, 0), 1.0);
  EXPECT_DOUBLE_EQ(devsim::GpsFix_Percentile(s, 50), 3.5);
  EXPECT_NEAR(devsim::GpsFix_Percentile(s, 95), 7.65, 1e-12);
  EXPECT_DOUBLE_EQ(devsim::GpsFix_Percentile(s, 100), 9.0);
  EXPECT_DOUBLE_EQ(devsim::GpsFix_Percentile({7.0}, 95), 7.0);
  EXPECT_DOUBLE_EQ(devsim::GpsFix_Percentile({}, 95), 0.0);
  std::vector<double> ramp;
  for (int i = 1; i <= 20; ++i) ramp.push_back(i);
  EXPECT_NEAR(devsim::GpsFix_Percentile(ramp, 95), 19.05, 1e-12);
  EXPECT_NEAR(devsim::GpsFix_Rms(s), 4.54972526643093, 1e-12);
  EXPECT_DOUBLE_EQ(devsim::GpsFix_Rms({}), 0.0);
}

// A stream read in chunks: each sentence takes the time of the read that completed it, the
// time to first fix is that of the first sentence with quality > 0.
TEST(GpsFixStats, StreamTimesAndStatistics) {
  const std::string no_fix = "$GPGGA,001500.000,0000.0000,N,00000.0000,E,0,00,,0.0,M,0.0,M,,*47\r\n";
  const std::string fix1 = "$GPGGA,001500.000,3509.6535,N,13936.8302,E,1,08,0.95,31.7,M,38.5,M,,*5A\r\n";
  const std::string fix2 = "$GPGGA,001500.000,3509.6500,N,13936.8250,E,1,08,0.95,40.0,M,38.5,M,,*5B\r\n";
  const std::string rmc = "$GPRMC,001500.000,V,,,,,,,,,,N*00\r\n";
  const std::string text = no_fix + rmc + no_fix + fix1.substr(0, 20);
  const std::string all = text + fix1.substr(20) + fix2;
  const std::vector<devsim::ReadMark> reads = {
      {no_fix.size() + rmc.size(), 1.2}, {text.size(), 2.2}, {all.size() - fix2.size(), 3.2}, {all.size(), 4.2}};
  std::vector<devsim::GgaFix> fixes = devsim::GpsFix_Read_Gga(all, reads);
  ASSERT_EQ(fixes.size(), 4u);
  EXPECT_DOUBLE_EQ(fixes[0].device_s, 1.2);
  EXPECT_DOUBLE_EQ(fixes[1].device_s, 2.2);
  EXPECT_DOUBLE_EQ(fixes[2].device_s, 3.2);
  EXPECT_DOUBLE_EQ(fixes[3].device_s, 4.2);
  for (auto& f : fixes) devsim::GpsFix_Set_Errors(&f, kTruth);

  const devsim::GpsFixStats s = devsim::GpsFix_Stats(fixes);
  EXPECT_EQ(s.epochs, 4u);
  EXPECT_EQ(s.fixes, 2u);
  ASSERT_TRUE(s.has_first_fix);
  EXPECT_DOUBLE_EQ(s.ttff_s, 3.2);
  const double h1 = std::hypot(1.8448, -0.0534), h2 = std::hypot(-4.6270, -7.9496);
  EXPECT_NEAR(s.h_rms, std::sqrt((h1 * h1 + h2 * h2) / 2), 3e-3);
  EXPECT_NEAR(s.h_p95, h1 + 0.95 * (h2 - h1), 3e-3);
  EXPECT_NEAR(s.v_rms, std::sqrt((0.0465 * 0.0465 + 8.3465 * 8.3465) / 2), 3e-3);
  EXPECT_NEAR(s.v_p95, 0.0465 + 0.95 * (8.3465 - 0.0465), 3e-3);
  // The first fix's own error, which the statistics over the run hide.
  ASSERT_TRUE(s.first_has_error);
  EXPECT_NEAR(s.first_h_m, h1, 3e-3);
  EXPECT_NEAR(std::fabs(s.first_up_m), 0.0465, 3e-3);
  EXPECT_EQ(devsim::GpsFix_Summary(s).rfind("TTFF 3.2 s (first fix 1.8 m off: horizontal 1.8 m, up ", 0), 0u)
      << devsim::GpsFix_Summary(s);

  // From a later second, only the later fix counts; the time to first fix stays.
  const devsim::GpsFixStats late = devsim::GpsFix_Stats(fixes, 4.0);
  EXPECT_DOUBLE_EQ(late.ttff_s, 3.2);
  EXPECT_NEAR(late.h_p95, h2, 3e-3);

  const std::string csv = devsim::GpsFix_Csv(fixes);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), devsim::kGpsFixCsvHeader);
  EXPECT_NE(csv.find("\n3.200,35.160891667,139.613836667,70.20,1,8,0.95,1.84"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n1.200,0.000000000,0.000000000,0.00,0,0,,,,\n"), std::string::npos) << csv;
  EXPECT_EQ(devsim::GpsFix_Summary(devsim::GpsFix_Stats({})), "no fix in 0 GGA");

  // Read as it arrives, in the same reads, the run gives the same counts, times and figures,
  // and the same CSV; junk before a "$" and a bad checksum count as in the text.
  std::ostringstream rows;
  devsim::GpsRunReader reader(nullptr, nullptr);
  devsim::GpsTruthTrack track;
  for (int i = 0; i < 3; ++i) track.start_ecef[i] = kTruth[i];
  devsim::GpsRunReader with_truth(&track, &rows);
  size_t from = 0;
  for (const devsim::ReadMark& r : reads) {
    for (devsim::GpsRunReader* x : {&reader, &with_truth}) x->Add(all.data() + from, r.end_offset - from, r.device_s);
    from = r.end_offset;
  }
  const std::string bad = "xx$GPGGA,001500.000,,,,,0,00,,,M,,M,,*00\r\n$GPG";
  reader.Add(bad.data(), bad.size(), 5.0);
  EXPECT_EQ(reader.Summary().sentences, 6u);
  EXPECT_EQ(reader.Summary().bad_checksums, 2u);
  EXPECT_EQ(reader.Summary().gga, 4u);
  EXPECT_EQ(reader.Summary().gga_fix, 2u);
  EXPECT_EQ(reader.Summary().bytes, all.size() + bad.size());
  EXPECT_EQ(rows.str(), devsim::GpsFix_Csv(fixes));
  const devsim::GpsFixStats streamed = with_truth.Stats();
  EXPECT_EQ(streamed.fixes, 2u);
  EXPECT_DOUBLE_EQ(streamed.ttff_s, 3.2);
  EXPECT_NEAR(streamed.h_p95, s.h_p95, 1e-3);
  EXPECT_NEAR(streamed.v_rms, s.v_rms, 1e-9);

  // Read back, the CSV gives the same figures; malformed rows are skipped.
  const std::vector<devsim::GgaFix> back =
      devsim::GpsFix_Read_Csv(csv + "9.0,1,2,3,1,8\nx,1,2,3,1,8,,,,\n5.0,,,,1,8,,1e999,0,0\r\n");
  ASSERT_EQ(back.size(), 5u);
  EXPECT_FALSE(back[4].has_error) << "a non-finite error is no error";
  const devsim::GpsFixStats again = devsim::GpsFix_Stats({back.begin(), back.begin() + 4});
  EXPECT_EQ(again.fixes, 2u);
  EXPECT_DOUBLE_EQ(again.ttff_s, 3.2);
  EXPECT_NEAR(again.h_p95, s.h_p95, 2e-3);
  EXPECT_NEAR(again.v_rms, s.v_rms, 2e-3);
}

}  // namespace

}  // namespace gps_fix_stats_test

namespace gps_fix_stats_quality_test {

// "$body*hh\r\n" with its checksum.
std::string Sentence(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
  return "$" + body + tail;
}

std::string Gga(int quality) {
  return Sentence("GPGGA,001500.000,3509.6535,N,13936.8302,E," + std::to_string(quality) + ",08,0.95,31.7,M,38.5,M,,");
}

// A fix is quality 1 or 2. An estimate (quality 6, RMC "V") before the first fix is no first fix,
// and one between fixes is counted apart in the summary: under 2 % loss both ways 38 of the
// sentences counted as fixes were estimates, and one counted as the recovery 3 s before the
// first real fix.
TEST(GpsFixStats, EstimatesAreNoFixes) {
  const int qualities[] = {0, 6, 6, 1, 6, 2, 0, 6};
  devsim::GpsRunReader reader(nullptr, nullptr);
  for (size_t i = 0; i < std::size(qualities); ++i) {
    const std::string s = Gga(qualities[i]);
    reader.Add(s.data(), s.size(), static_cast<double>(i + 1));
  }
  EXPECT_EQ(reader.Summary().gga, 8u);
  EXPECT_EQ(reader.Summary().gga_fix, 2u);
  EXPECT_EQ(reader.Summary().gga_estimated, 4u);
  const devsim::GpsFixStats s = reader.Stats();
  EXPECT_EQ(s.epochs, 8u);
  EXPECT_EQ(s.fixes, 2u);
  ASSERT_TRUE(s.has_first_fix);
  EXPECT_DOUBLE_EQ(s.ttff_s, 4.0);
}

}  // namespace gps_fix_stats_quality_test
