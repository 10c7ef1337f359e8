#include "engine/sentences/nmea_sentences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

FixReport NoFix() {
  FixReport r;
  std::memset(&r, 0, sizeof r);
  r.length = kFixReportLength;
  r.year = 126;
  r.month = 11;
  r.day = 12;
  r.hour = 13;
  r.minute = 5;
  r.second = 9;
  r.milliseconds = 250;
  r.leap_seconds = 18;
  r.gps_week = 2448;  // 2026-12-12 13:05:27 GPS time
  r.gps_second = 565527;
  r.fix_mode = 1;
  return r;
}

FixReport Good3D() {
  FixReport r = NoFix();
  r.fix_mode = 3;
  r.quality = 1;
  r.latitude = 48.1173;
  r.longitude = 11.5166667;
  r.height = 595.0;
  r.altitude = 545.4;
  r.used_count = 5;
  const uint8_t used[] = {4, 5, 9, 12, 37};
  std::memcpy(r.used_list, used, sizeof used);
  r.pdop = 1.8f;
  r.hdop = 0.9f;
  r.vdop = 1.5f;
  r.speed = 11.52f;
  r.course = 84.4f;
  return r;
}

bool ChecksumOk(const std::string& s) {
  if (s.size() < 6 || s[0] != '$' || s.substr(s.size() - 2) != "\r\n") return false;
  size_t star = s.rfind('*');
  unsigned x = 0;
  for (size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
  return std::stoul(s.substr(star + 1, 2), nullptr, 16) == x;
}

// A set without a fix says so in every field a reader looks at, whatever the report still holds
// of an earlier solution: no position, altitude, speed or course, no satellite used, no dilutions.
TEST(NmeaSentences, NoFixSet) {
  FixReport r = Good3D();
  r.fix_mode = 1;
  r.quality = 0;
  EXPECT_EQ(Nmea_Gga_Body(r), "GPGGA,130509.250,,,,,0,0,,,,,,,");
  EXPECT_EQ(Nmea_Gsa_Body(r), "GPGSA,A,1,,,,,,,,,,,,,,,");
  EXPECT_EQ(Nmea_Rmc_Body(r), "GPRMC,130509.250,V,,,,,,,121226,,N");
  EXPECT_EQ(Nmea_Vtg_Body(r), "GPVTG,,T,,M,,N,,K,N");
  auto all = Host_Build_Nmea_Sentences(r);
  ASSERT_EQ(all.size(), 4u);  // nothing in view: no GSV
  for (const auto& s : all) EXPECT_TRUE(ChecksumOk(s)) << s;
  // A position far beyond the output limits is not in the set, so the set is written.
  r.height = 3.0e7;
  r.speed = 9000.0f;
  EXPECT_EQ(Host_Build_Nmea_Sentences(r).size(), 4u);
}

// An estimated position (quality 6) is given as such: its position, with mode letter E, no
// dilution in GGA and status V.
TEST(NmeaSentences, EstimatedSetKeepsItsPosition) {
  FixReport r = Good3D();
  r.fix_mode = 1;
  r.quality = 6;
  EXPECT_EQ(Nmea_Gga_Body(r), "GPGGA,130509.250,4807.0380,N,01131.0000,E,6,5,,545.4,M,49.6,M,,");
  EXPECT_EQ(Nmea_Rmc_Body(r), "GPRMC,130509.250,V,4807.0380,N,01131.0000,E,22.381,84.40,121226,,E");
  EXPECT_EQ(Nmea_Gsa_Body(r), "GPGSA,A,1,,,,,,,,,,,,,,,");
}

// Before the engine has a GPS week (it counts from week 0, January 1980, or just before) or
// beyond the weeks a time may lie in, the time and date fields are empty; the rest of the set is
// as always. A time before the first week rollover (1999) is a time, and so is one after the
// third (2038): the weeks end where the stored records' 32-bit seconds do (January 2048).
TEST(NmeaSentences, NoTimeLeavesTimeAndDateEmpty) {
  const struct {
    int16_t week;
    uint32_t second;
    bool has_time;
  } cases[] = {{0, 0, false},        {0, 435600, false},   {-1, 604790, false},  {1, 0, true},
               {1023, 604799, true}, {2448, 565527, true}, {3071, 604799, true}, {3072, 0, true},
               {3549, 604799, true}, {3550, 0, false}};
  for (const auto& c : cases) {
    FixReport r = NoFix();
    r.gps_week = c.week;
    r.gps_second = c.second;
    EXPECT_EQ(Nmea_Report_Has_Time(r), c.has_time) << c.week << " " << c.second;
    if (c.has_time) continue;
    EXPECT_EQ(Nmea_Gga_Body(r), "GPGGA,,,,,,0,0,,,,,,,");
    EXPECT_EQ(Nmea_Rmc_Body(r), "GPRMC,,V,,,,,,,,,N");
    for (const auto& s : Host_Build_Nmea_Sentences(r)) EXPECT_TRUE(ChecksumOk(s)) << s;
  }
}

TEST(NmeaSentences, ThreeDimensionalFix) {
  FixReport r = Good3D();
  EXPECT_EQ(Nmea_Gga_Body(r), "GPGGA,130509.250,4807.0380,N,01131.0000,E,1,5,0.90,545.4,M,49.6,M,,");
  EXPECT_EQ(Nmea_Gsa_Body(r), "GPGSA,A,3,04,05,09,12,37,,,,,,,,1.80,0.90,1.50");
  EXPECT_EQ(Nmea_Rmc_Body(r), "GPRMC,130509.250,A,4807.0380,N,01131.0000,E,22.381,84.40,121226,,A");
  EXPECT_EQ(Nmea_Vtg_Body(r), "GPVTG,84.40,T,,M,22.381,N,41.472,K,A");
}

// A fix whose velocity the engine does not know gives its position with empty speed and course
// fields (a reader takes them as unknown), and is still written: an unknown speed is none beyond the
// limits.
TEST(NmeaSentences, UnknownSpeedAndCourseLeaveTheirFieldsEmpty) {
  const float nan = std::nanf("");
  const struct {
    float speed, course;
    const char* rmc;
    const char* vtg;
  } cases[] = {
      {nan, nan, "GPRMC,130509.250,A,4807.0380,N,01131.0000,E,,,121226,,A", "GPVTG,,T,,M,,N,,K,A"},
      {11.52f, nan, "GPRMC,130509.250,A,4807.0380,N,01131.0000,E,22.381,,121226,,A", "GPVTG,,T,,M,22.381,N,41.472,K,A"},
      {nan, 84.4f, "GPRMC,130509.250,A,4807.0380,N,01131.0000,E,,84.40,121226,,A", "GPVTG,84.40,T,,M,,N,,K,A"},
  };
  for (const auto& c : cases) {
    FixReport r = Good3D();
    r.speed = c.speed;
    r.course = c.course;
    r.in_view_count = 1;
    EXPECT_EQ(Nmea_Rmc_Body(r), c.rmc);
    EXPECT_EQ(Nmea_Vtg_Body(r), c.vtg);
    EXPECT_EQ(Host_Build_Nmea_Sentences(r).size(), 5u) << c.rmc;
  }
}

TEST(NmeaSentences, DifferentialAndEstimatedModes) {
  struct Case {
    uint8_t fix_mode, quality;
    char letter;
  } cases[] = {{3, 2, 'D'}, {2, 1, 'A'}, {1, 6, 'E'}, {1, 0, 'N'}};
  for (const auto& c : cases) {
    FixReport r = Good3D();
    r.fix_mode = c.fix_mode;
    r.quality = c.quality;
    r.diff_age = 4.0f;
    r.diff_station = 129;
    EXPECT_EQ(Nmea_Vtg_Body(r).back(), c.letter);
    EXPECT_EQ(Nmea_Rmc_Body(r).back(), c.letter);
    if (c.quality == 2) {
      EXPECT_NE(Nmea_Gga_Body(r).find(",M,4.0,129"), std::string::npos);
    }
  }
}

TEST(NmeaSentences, SouthWestMagnitudesOnly) {
  FixReport r = Good3D();
  r.latitude = -33.8568;
  r.longitude = -151.2153;
  const std::string gga = Nmea_Gga_Body(r);
  EXPECT_NE(gga.find(",3351.4080,S,15112.9180,W,"), std::string::npos) << gga;
}

// The position fields of a GGA: "ddmm.mmmm,N,dddmm.mmmm,E".
std::string PositionOf(double latitude, double longitude) {
  FixReport r = Good3D();
  r.latitude = latitude;
  r.longitude = longitude;
  const std::string gga = Nmea_Gga_Body(r);
  const size_t from = std::strlen("GPGGA,130509.250,");
  return gga.substr(from, gga.find(",1,5,") - from);
}

// Minutes that round up at their fourth decimal carry into the degrees, north and south, east
// and west; expected fields computed by hand.
TEST(NmeaSentences, MinutesRoundingToSixtyCarry) {
  struct Case {
    double latitude, longitude;
    const char* fields;
  } cases[] = {
      {47.9999999999, -8.99999999, "4800.0000,N,00900.0000,W"},
      {-47.9999999999, 8.99999999, "4800.0000,S,00900.0000,E"},
      {89.99999999, 179.99999999, "9000.0000,N,18000.0000,E"},
      {-0.99999995, -179.99999995, "0100.0000,S,18000.0000,W"},
      // 59.99996' rounds up, 59.99994' does not.
      {12 + 59.99996 / 60, -(100 + 59.99996 / 60), "1300.0000,N,10100.0000,W"},
      {-(12 + 59.99994 / 60), 100 + 59.99994 / 60, "1259.9999,S,10059.9999,E"},
      // 9.99996' rounds up within the minutes.
      {-(33 + 9.99996 / 60), -(151 + 9.99996 / 60), "3310.0000,S,15110.0000,W"},
  };
  for (const auto& c : cases) EXPECT_EQ(PositionOf(c.latitude, c.longitude), c.fields);
}

// Angles a hair below a rounding tie at 59.99995': the minutes are 59.9999 or carry into the next
// degree, but never print as 60, and the field stays within half a unit of the angle.
TEST(NmeaSentences, MinutesNeverPrintAsSixtyNearATie) {
  for (int degrees : {2, 3, 5, 6, 7, 44, 89, 178}) {
    double x = degrees + 59.99995 / 60;
    for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 16; ++i, x = std::nextafter(x, 1000.0)) {
      for (double angle : {x, -x}) {
        const bool on_latitude = degrees < 90;
        const std::string fields = on_latitude ? PositionOf(angle, 0) : PositionOf(0, angle);
        const size_t start = on_latitude ? 0 : fields.find(',', fields.find(',') + 1) + 1;
        const int degree_digits = on_latitude ? 2 : 3;
        const int whole = std::stoi(fields.substr(start, degree_digits));
        const double minutes = std::stod(fields.substr(start + degree_digits, 7));
        EXPECT_LT(minutes, 60.0) << fields;
        EXPECT_LE(std::fabs(whole + minutes / 60 - std::fabs(angle)) * 60, 0.5e-4 + 1e-9) << fields;
        EXPECT_EQ(fields[start + degree_digits + 8], on_latitude ? (angle < 0 ? 'S' : 'N') : (angle < 0 ? 'W' : 'E'))
            << fields;
      }
    }
  }
}

TEST(NmeaSentences, GsvSplitsNineSatellitesFourFourOne) {
  FixReport r = Good3D();
  r.in_view_count = 9;
  for (int i = 0; i < 9; ++i) {
    r.in_view_list[i] = static_cast<uint8_t>(i + 1);
    r.elevation[i] = static_cast<int8_t>(80 - 5 * i);
    r.azimuth[i] = static_cast<uint16_t>(40 * i);
    r.signal_level[i] = static_cast<uint8_t>(i == 8 ? 0 : 40 + i);
  }
  // A satellite tracked before its place in the sky is known: elevation and azimuth empty.
  r.elevation[8] = kFixReportUnknownElevation;
  r.elevation[7] = -2;  // just below the horizon: known
  r.signal_level[8] = 33;
  auto gsv = Nmea_Gsv_Bodies(r);
  ASSERT_EQ(gsv.size(), 3u);
  EXPECT_EQ(gsv[0], "GPGSV,3,1,9,01,80,000,40,02,75,040,41,03,70,080,42,04,65,120,43");
  EXPECT_EQ(gsv[1], "GPGSV,3,2,9,05,60,160,44,06,55,200,45,07,50,240,46,08,-2,280,47");
  EXPECT_EQ(gsv[2], "GPGSV,3,3,9,09,,,33");
}

TEST(NmeaSentences, LimitsSuppressTheWholeEpoch) {
  struct Case {
    float speed;
    double height;
    bool written;
  } cases[] = {{515.0f, 0, true}, {515.1f, 0, false}, {0, 18270.0, true}, {0, 18270.5, false}};
  for (const auto& c : cases) {
    FixReport r = Good3D();
    r.speed = c.speed;
    r.height = c.height;
    r.in_view_count = 1;
    EXPECT_EQ(Host_Build_Nmea_Sentences(r).empty(), !c.written) << c.speed << " " << c.height;
  }
}

TEST(NmeaSentences, SbasNumbers) {
  EXPECT_EQ(Host_Nmea_Sv_Number(124), 37);
  EXPECT_EQ(Host_Nmea_Sv_Number(138), 51);
  EXPECT_EQ(Host_Nmea_Sv_Number(32), 32);
  EXPECT_EQ(Host_Nmea_Sv_Number(119), 0);
}

TEST(NmeaSentences, AngleMagnitude) {
  EXPECT_NEAR(Host_To_Nmea_Angle(-33.5), 3330.0, 1e-9);
  EXPECT_NEAR(Host_To_Nmea_Angle(151.25), 15115.0, 1e-9);
}

}  // namespace
