// GSA, RMC and VTG read back from the engine's text, grouped with their GGA, and the true
// position of a moving receiver at a fix's time.
#include "tools/devsim/gps_sentences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace gps_sentences_test {

namespace {

// "$" + body + "*hh".
std::string Framed(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char hex[4];
  std::snprintf(hex, sizeof hex, "*%02X", x);
  return "$" + body + hex;
}

TEST(GpsSentences, GsaUsedListAndDops) {
  devsim::GsaReport r;
  ASSERT_TRUE(devsim::GpsFix_Parse_Gsa("$GPGSA,A,3,09,12,14,15,18,21,22,24,26,27,30,,1.66,0.86,1.42*0F", &r));
  EXPECT_EQ(r.mode, 'A');
  EXPECT_EQ(r.fix_type, 3);
  EXPECT_EQ(r.used, (std::vector<int>{9, 12, 14, 15, 18, 21, 22, 24, 26, 27, 30}));
  ASSERT_TRUE(r.has_dop);
  EXPECT_DOUBLE_EQ(r.pdop, 1.66);
  EXPECT_DOUBLE_EQ(r.hdop, 0.86);
  EXPECT_DOUBLE_EQ(r.vdop, 1.42);
  // No fix: no satellites, DOPs empty.
  ASSERT_TRUE(devsim::GpsFix_Parse_Gsa(Framed("GPGSA,A,1,,,,,,,,,,,,,,,"), &r));
  EXPECT_EQ(r.fix_type, 1);
  EXPECT_TRUE(r.used.empty());
  EXPECT_FALSE(r.has_dop);
}

TEST(GpsSentences, RmcAndVtgSpeedAndCourse) {
  devsim::RmcReport r;
  ASSERT_TRUE(devsim::GpsFix_Parse_Rmc("$GPRMC,010123.000,A,3605.9998,N,14007.3058,E,38.857,90.01,010710,,A*70", &r));
  ASSERT_TRUE(r.has_time && r.valid && r.has_speed && r.has_course);
  EXPECT_DOUBLE_EQ(r.utc_s, 3600 + 83.0);
  EXPECT_DOUBLE_EQ(r.speed_kn, 38.857);
  EXPECT_DOUBLE_EQ(r.course_deg, 90.01);
  EXPECT_NEAR(r.speed_kn * devsim::kGpsKnotMps, 19.990, 5e-4);
  ASSERT_TRUE(devsim::GpsFix_Parse_Rmc(Framed("GPRMC,235959.500,V,,,,,,,010710,,N"), &r));
  EXPECT_FALSE(r.valid);
  EXPECT_FALSE(r.has_speed);
  EXPECT_DOUBLE_EQ(r.utc_s, 86399.5);

  devsim::VtgReport v;
  ASSERT_TRUE(devsim::GpsFix_Parse_Vtg("$GPVTG,90.01,T,,M,38.857,N,72.002,K,A*03", &v));
  ASSERT_TRUE(v.has_course && v.has_speed);
  EXPECT_DOUBLE_EQ(v.course_deg, 90.01);
  EXPECT_DOUBLE_EQ(v.speed_kn, 38.857);
  EXPECT_DOUBLE_EQ(v.speed_kmh, 72.002);
}

TEST(GpsSentences, RejectsMalformedSentences) {
  const std::string bad_gsa[] = {
      "$GPGSA,A,3,09,12,14,15,18,21,22,24,26,27,30,,1.66,0.86,1.42*0E",  // checksum
      Framed("GPGSA,X,3,09,,,,,,,,,,,,1.0,1.0,1.0"),                     // mode
      Framed("GPGSA,A,4,09,,,,,,,,,,,,1.0,1.0,1.0"),                     // fix type
      Framed("GPGSA,A,3,x9,,,,,,,,,,,,1.0,1.0,1.0"),                     // PRN
      Framed("GPGSA,A,3,09,,,,,,,,,,,,-1.0,1.0,1.0"),                    // DOP
      Framed("GPGSA,A,3,09,,,"),                                         // short
      Framed("GPGGA,A,3,09,,,,,,,,,,,,1.0,1.0,1.0"),                     // another sentence
  };
  for (const std::string& line : bad_gsa) {
    devsim::GsaReport r;
    EXPECT_FALSE(devsim::GpsFix_Parse_Gsa(line, &r)) << line;
  }
  const std::string bad_rmc[] = {
      Framed("GPRMC,250000.000,A,,,,,1.0,90.0,010710,,A"),  // hour
      Framed("GPRMC,010000.000,X,,,,,1.0,90.0,010710,,A"),  // status
      Framed("GPRMC,010000.000,A,,,,,fast,90.0,010710,,A"),
      Framed("GPRMC,010000.000,A,,,,,1.0,361.0,010710,,A"),
      Framed("GPRMC,010000.000,A"),
  };
  for (const std::string& line : bad_rmc) {
    devsim::RmcReport r;
    EXPECT_FALSE(devsim::GpsFix_Parse_Rmc(line, &r)) << line;
  }
  const std::string bad_vtg[] = {
      Framed("GPVTG,90.0,X,,M,1.0,N,1.9,K,A"),   // unit letter
      Framed("GPVTG,90.0,T,,M,-1.0,N,1.9,K,A"),  // negative speed
      Framed("GPVTG,90.0,T"),
  };
  for (const std::string& line : bad_vtg) {
    devsim::VtgReport v;
    EXPECT_FALSE(devsim::GpsFix_Parse_Vtg(line, &v)) << line;
  }
}

// Each GGA opens an epoch; the GSA, RMC and VTG after it belong to it, sentences before the first
// GGA and unreadable ones are skipped.
TEST(GpsSentences, EpochsGroupTheSentencesOfASecond) {
  const std::string gga1 = "$GPGGA,010051.000,3606.0000,N,14005.9999,E,1,11,0.86,14.8,M,39.0,M,,*53";
  const std::string gsa = "$GPGSA,A,3,09,12,14,15,18,21,22,24,26,27,30,,1.66,0.86,1.42*0F";
  const std::string rmc = "$GPRMC,010051.000,A,3606.0000,N,14005.9999,E,0.002,0.00,010710,,A*71";
  const std::string vtg = "$GPVTG,0.00,T,,M,0.002,N,0.004,K,A*3B";
  const std::string gga2 = "$GPGGA,010052.000,3606.0000,N,14005.9999,E,1,11,0.86,14.9,M,39.0,M,,*51";
  const std::string text = rmc + "\r\n" + gga1 + "\r\n" + gsa + "\r\n$GPGSV,garbled*00\r\n" + rmc + "\r\n" + vtg +
                           "\r\n" + gga2 + "\r\n" + vtg + "\r\n";
  const std::vector<devsim::GpsEpoch> e = devsim::GpsFix_Read_Epochs(text, {{text.size(), 7.0}});
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(e[0].gga.has_time);
  EXPECT_DOUBLE_EQ(e[0].gga.utc_s, 3600 + 51.0);
  EXPECT_DOUBLE_EQ(e[0].gga.device_s, 7.0);
  EXPECT_TRUE(e[0].has_gsa && e[0].has_rmc && e[0].has_vtg);
  EXPECT_EQ(e[0].gsa.used.size(), 11u);
  EXPECT_DOUBLE_EQ(e[0].rmc.utc_s, e[0].gga.utc_s);
  EXPECT_DOUBLE_EQ(e[1].gga.utc_s, 3600 + 52.0);
  EXPECT_FALSE(e[1].has_gsa);
  EXPECT_FALSE(e[1].has_rmc);
  EXPECT_TRUE(e[1].has_vtg);
  // The GGA reader sees the same fixes.
  EXPECT_EQ(devsim::GpsFix_Read_Gga(text, {}).size(), 2u);
}

// The truth along a straight line at the fix's UTC time, across midnight; a fix without a time
// takes the start position.
TEST(GpsSentences, TruthTrackAtTheFixTime) {
  devsim::GpsTruthTrack track;
  track.start_ecef[0] = -3976219.5;
  track.start_ecef[1] = 3382372.6;
  track.start_ecef[2] = 3652513.0;
  track.velocity[0] = 10;
  track.velocity[1] = -20;
  track.velocity[2] = 0.5;
  track.start_utc_s = 86390.0;  // 23:59:50
  struct Case {
    bool has_time;
    double utc_s;
    double dt;
  };
  const Case cases[] = {
      {true, 86390.0, 0}, {true, 86399.5, 9.5}, {true, 30.0, 40.0}, {true, 86380.0, -10.0}, {false, 500.0, 0}};
  for (const Case& c : cases) {
    devsim::GgaFix fix;
    fix.has_time = c.has_time;
    fix.utc_s = c.utc_s;
    double p[3];
    devsim::GpsFix_Truth_At(track, fix, p);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], track.start_ecef[i] + track.velocity[i] * c.dt, 1e-6) << c.utc_s;
  }
}

// Across a leap second the truth runs on GPS time: the stamps 23:59:60 and 00:00:00 that follow
// 23:59:59 at the end of 2016 are one and two seconds later, and a start on a day without one (the
// end of 2016-12-30) counts the stamps as they are.
TEST(GpsSentences, TruthTrackAcrossALeapSecond) {
  devsim::GpsTruthTrack track;
  track.start_ecef[0] = -3976219.5;
  track.start_ecef[1] = 3382372.6;
  track.start_ecef[2] = 3652513.0;
  track.velocity[0] = 10;
  track.start_utc_s = 86390.0;                     // 23:59:50
  const double kLeapDay = 1483228800.0 - 86400.0;  // 2016-12-31, 0h UTC
  const struct {
    double day;
    double utc_s;
    double dt;
  } cases[] = {{kLeapDay, 86399.0, 9.0},       {kLeapDay, 86400.0, 10.0},  {kLeapDay, 0.0, 11.0},
               {kLeapDay, 5.0, 16.0},          {kLeapDay, 86380.0, -10.0}, {kLeapDay - 86400.0, 86399.0, 9.0},
               {kLeapDay - 86400.0, 0.0, 10.0}};
  for (const auto& c : cases) {
    track.start_unix_s = c.day + 86390.0;
    devsim::GgaFix fix;
    fix.has_time = true;
    fix.utc_s = c.utc_s;
    double p[3];
    devsim::GpsFix_Truth_At(track, fix, p);
    EXPECT_NEAR(p[0], track.start_ecef[0] + 10.0 * c.dt, 1e-6) << c.day << " " << c.utc_s;
  }
}

}  // namespace

}  // namespace gps_sentences_test
