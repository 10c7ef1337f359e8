// Output datum of the fix report: WGS-84 positions taken into the selected datum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/program/host_fix_output.h"
#include "engine/sentences/nmea_sentences.h"
#include "engine/timegeo/geo_datum.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Latitude/longitude/height on an ellipsoid (a, 1/f) to its ECEF coordinates.
void ToEcef(double lat, double lon, double h, double a, double inv_f, double out[3]) {
  const double f = 1.0 / inv_f;
  const double e2 = f * (2.0 - f);
  const double n = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
  out[0] = (n + h) * std::cos(lat) * std::cos(lon);
  out[1] = (n + h) * std::cos(lat) * std::sin(lon);
  out[2] = (n * (1.0 - e2) + h) * std::sin(lat);
}

TEST(HostFixOutput, PositionInTheSelectedDatum) {
  // Clarke 1866 with a shift from WGS-84, stored as the user datum.
  const GeoUserDatum clarke{1, 6378206.4, 294.9786982, -8.0, 160.0, 176.0};
  const GeoUserDatum none{0, 0, 0, 0, 0, 0};
  const double lat = 35.6663 * kDeg, lon = 139.7921 * kDeg, h = 57.0;
  const struct {
    const char* name;
    uint32_t datum;
    GeoUserDatum stored;
    double a, inv_f;    // ellipsoid the point is given on
    double dx, dy, dz;  // its datum's shift from WGS-84
  } cases[] = {
      {"user datum stored", 3, clarke, 6378206.4, 294.9786982, -8.0, 160.0, 176.0},
      {"user datum missing: WGS-84", 3, none, 6378137.0, 298.257223563, 0, 0, 0},
      {"datum 17: Clarke 1880 with its shift", 17, clarke, 6378249.145, 293.465, 138.0, 105.0, 289.0},
      {"datum 50: International 1924, shift not known", 50, clarke, 6378388.0, 297.0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixView v;
    std::memset(&v, 0, sizeof v);
    v.datum = c.datum;
    v.user_datum = c.stored;
    double local[3];
    ToEcef(lat, lon, h, c.a, c.inv_f, local);
    v.ecef[0] = local[0] - c.dx;
    v.ecef[1] = local[1] - c.dy;
    v.ecef[2] = local[2] - c.dz;
    FixReport r;
    ASSERT_EQ(Host_Build_FixReport(&v, &r), 0);
    EXPECT_NEAR(r.latitude, lat / kDeg, 1e-8);
    EXPECT_NEAR(r.longitude, lon / kDeg, 1e-8);
    EXPECT_NEAR(r.height, h, 2e-3);
  }
}

TEST(HostFixOutput, DatumShiftKnown) {
  const struct {
    int32_t datum;
    bool known;
  } cases[] = {{0, true},   {1, true},  {3, true},   {17, true},   {219, true}, {220, true},
               {222, true}, {5, false}, {50, false}, {218, false}, {223, true}};
  for (const auto& c : cases) EXPECT_EQ(Geo_Datum_Shift_Known(c.datum), c.known) << c.datum;
}

// Mode of a fix by its grade, its three-satellite counter and its accuracy figures. A fix from
// three satellites holds an assumed height, which may be thousands of metres off on a mountain
// road: it is given under either operating mode only when its horizontal figure is within 30 m
// (one whose figures said 153 m and 1005 m would be 430 m off with its height 2850 m off). A fix
// of four ranges whose vertical figure is over 150 m holds such a height too, settled or while the
// start still checks the stored fix (four ranges of a hot start, 71 m of 367 m, were 32 m off).
TEST(HostFixOutput, GradeFixByAccuracy) {
  const struct {
    const char* name;
    int32_t grade;
    uint16_t three_sv;
    uint16_t opmode;
    float h_acc, v_acc;
    uint8_t mode;
    uint8_t start_check = 0;  // the stored fix's check: 1-7 while it runs
  } cases[] = {
      {"four ranges, good figures", 5, 0, 4, 12.0f, 20.0f, 3},
      {"four ranges, vertical figure over 150 m: 2-D", 5, 0, 4, 25.0f, 160.0f, 2},
      {"four ranges, 40 m of 160 m", 5, 0, 4, 40.0f, 160.0f, 1},
      {"four ranges, 30 m of 160 m", 5, 0, 4, 30.0f, 160.0f, 2},
      {"start checking, 71 m of 367 m", 5, 0, 4, 71.0f, 366.6f, 1, 6},
      {"start checking, 25 m of 367 m", 5, 0, 4, 25.0f, 366.6f, 3, 6},
      {"start checking, 71 m of 140 m", 5, 0, 4, 71.0f, 140.0f, 3, 6},
      {"four ranges, horizontal figure over 100 m: refused", 5, 0, 4, 120.0f, 100.0f, 1},
      {"three satellites, 184 m of 316 m", 4, 9, 4, 184.5f, 316.0f, 1},
      {"three satellites, 72 m of 101 m", 4, 5, 4, 71.8f, 100.6f, 1},
      {"three satellites, 31 m of 150 m", 4, 5, 4, 31.0f, 150.0f, 1},
      {"three satellites, 30 m of 150 m", 4, 5, 4, 30.0f, 150.0f, 2},
      {"three satellites, 153 m of 1005 m", 4, 15, 4, 152.6f, 1005.0f, 1},
      {"three satellites, 202 m of 1005 m", 4, 15, 4, 202.0f, 1005.0f, 1},
      {"three satellites, 600 m of 10000 m: over 500 m", 4, 15, 4, 600.0f, 10000.0f, 1},
      {"three satellites, 184 m of 316 m, opmode 0", 4, 9, 0, 184.5f, 316.0f, 1},
      {"three satellites, 20 m of 100 m, opmode 0", 4, 9, 0, 20.0f, 100.0f, 2},
      {"three satellites, first four epochs", 4, 3, 4, 20.0f, 100.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixView v;
    std::memset(&v, 0, sizeof v);
    v.pos_grade = c.grade;
    v.three_sv_count = c.three_sv;
    v.opmode = c.opmode;
    v.h_acc = c.h_acc;
    v.v_acc = c.v_acc;
    v.start_check_state = c.start_check;
    v.ttff = 1;
    uint8_t mode = 0;
    Host_Grade_Fix(&v, &mode);
    EXPECT_EQ(mode, c.mode);
  }
}

// A fix whose own HDOP is over what a geometry carries (three satellites nearly on one line give
// HDOP 140, which the sentences cap at 99.99) is no fix, whatever its grade and figures: the set
// gives no position rather than a quality-1 fix with HDOP 99.99. An estimated position stays
// estimated.
TEST(HostFixOutput, GradeFixByItsOwnHdop) {
  const struct {
    const char* name;
    int32_t grade;
    float hdop;
    uint8_t mode, quality;
    const char* gga_from_quality;  // the GGA body from its quality field on
  } cases[] = {
      {"3-D, good geometry", 5, 1.5f, 3, 1, ",1,0,1.50,"},
      {"3-D at the limit", 5, 30.0f, 3, 1, ",1,0,30.00,"},
      {"3-D just over it", 5, 30.01f, 1, 0, ",0,0,,,,,,,"},
      {"2-D at the sentences' cap", 4, 99.99f, 1, 0, ",0,0,,,,,,,"},
      {"estimated, cap", 1, 99.99f, 1, 6, ",6,0,,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixView v;
    std::memset(&v, 0, sizeof v);
    v.pos_grade = c.grade;
    v.h_acc = 5.0f;
    v.v_acc = 8.0f;
    v.hdop = v.pdop = c.hdop;
    v.ttff = 1;
    v.time_valid = true;
    v.week = 2000;
    v.tow = 3600.0;
    v.lat = 0.6;
    v.lon = 2.4;
    v.ecef[0] = 6378137.0;
    uint8_t mode = 0;
    EXPECT_EQ(Host_Grade_Fix(&v, &mode), c.mode != (c.grade > 4 ? 3 : (c.grade == 4 ? 2 : 1)) ? 1 : 0);
    EXPECT_EQ(mode, c.mode);
    FixReport r;
    ASSERT_EQ(Host_Build_FixReport(&v, &r), 0);
    EXPECT_EQ(r.fix_mode, c.mode);
    EXPECT_EQ(r.quality, c.quality);
    const std::string gga = Nmea_Gga_Body(r);
    EXPECT_NE(gga.find(c.gga_from_quality), std::string::npos) << gga;
  }
}

}  // namespace

namespace {

struct Stamp {
  int16_t week;
  uint32_t second;
  uint16_t ms;
};

// The stamp a set of the epoch at (week, tow) carries.
Stamp StampOf(uint32_t interval_ms, int16_t week, double tow) {
  Host_Epoch_Stamp(interval_ms, &week, &tow);
  HostFixView v;
  std::memset(&v, 0, sizeof v);
  v.time_valid = true;
  v.week = week;
  v.tow = tow;
  FixReport r;
  EXPECT_EQ(Host_Build_FixReport(&v, &r), 0);
  return {r.gps_week, r.gps_second, r.milliseconds};
}

}  // namespace

TEST(HostFixOutput, EpochStampIsItsGridPoint) {
  const struct {
    const char* name;
    uint32_t interval_ms;
    int16_t week;
    double tow;
    Stamp want;
  } cases[] = {
      {"a hair under the second", 1000, 2000, 12031.99999999, {2000, 12032, 0}},
      {"2 ms under the second", 1000, 2000, 12031.998, {2000, 12032, 0}},
      {"2 ms over the second", 1000, 2000, 12032.002, {2000, 12032, 0}},
      {"the week's last second, under", 1000, 2000, 604799.9996, {2001, 0, 0}},
      {"the week's last second, over", 1000, 2000, 604799.003, {2000, 604799, 0}},
      {"the week's start, 1 ms under", 1000, 2001, -0.001, {2001, 0, 0}},
      {"before the week's start, off the grid", 1000, 2001, -0.3, {2000, 604799, 700}},
      {"200 ms interval, under its grid point", 200, 2000, 100.1996, {2000, 100, 200}},
      {"200 ms interval, a tenth", 200, 2000, 100.4, {2000, 100, 400}},
      {"2 s interval: whole seconds", 2000, 2000, 7.9991, {2000, 8, 0}},
      {"far from the grid: the nearest millisecond", 1000, 2000, 50.4996, {2000, 50, 500}},
      {"12 ms off the grid: the nearest millisecond", 1000, 2000, 50.98799, {2000, 50, 988}},
  };
  for (const auto& c : cases) {
    const Stamp s = StampOf(c.interval_ms, c.week, c.tow);
    EXPECT_EQ(s.week, c.want.week) << c.name;
    EXPECT_EQ(s.second, c.want.second) << c.name;
    EXPECT_EQ(s.ms, c.want.ms) << c.name;
  }
}

// A set's stamp once the time is known is the grid point at or after its epoch (an epoch the
// engine has yet to move onto the grid: the first fix's, those of a time read from the
// navigation message, those after a reset), its position carried on to that time along the
// fix's velocity and GPS-UTC taken at the new stamp: 23:59:60 when it lands on an inserted leap
// second (the end of 30 June 2015, week 1851 second 259216), the new day after it. The course
// stays only when the stamp is a moment after the epoch: the car may be turning.
TEST(HostFixOutput, SetStampIsTheGridPointAfterItsEpoch) {
  const double lat = 35.6663 * kDeg, lon = 139.7921 * kDeg, h = 57.0;
  const struct {
    const char* name;
    uint32_t interval_ms;
    int32_t week;
    double tow;
    float vel_ned[3];
    Stamp want;
    double moved_s;  // how far the position is carried
    const char* rmc_time;
    bool course_kept;  // a course from a moment before its stamp goes out, one from further back not
  } cases[] = {
      {"on the grid: as it is", 1000, 1851, 259000.0, {20, 10, -1}, {1851, 259000, 0}, 0, "235624.000", true},
      {"the first fix's epoch", 1000, 1851, 259000.471, {20, 10, -1}, {1851, 259001, 0}, 0.529, "235625.000", false},
      {"a hair past the second, snapped",
       1000,
       1851,
       259000.004,
       {20, 10, -1},
       {1851, 259000, 0},
       0,
       "235624.000",
       true},
      {"a fifth of a second before it", 1000, 1851, 259000.8, {20, 10, -1}, {1851, 259001, 0}, 0.2, "235625.000", true},
      {"12 ms past the second", 1000, 1851, 259000.012, {-30, 5, 2}, {1851, 259001, 0}, 0.988, "235625.000", false},
      {"200 ms interval", 200, 1851, 259000.531, {20, 10, -1}, {1851, 259000, 600}, 0.069, "235624.600", true},
      {"onto the inserted leap second", 1000, 1851, 259215.4, {0, 25, 0}, {1851, 259216, 0}, 0.6, "235960.000", false},
      {"past the inserted leap second", 1000, 1851, 259216.3, {0, 25, 0}, {1851, 259217, 0}, 0.7, "000000.000", false},
      {"onto the week's turn", 1000, 1851, 604799.25, {5, 5, 0}, {1852, 0, 0}, 0.75, "235943.000", false},
  };
  for (const auto& c : cases) {
    HostFixView v;
    std::memset(&v, 0, sizeof v);
    v.time_valid = true;
    v.week = c.week;
    v.tow = c.tow;
    v.lat = lat;
    v.lon = lon;
    v.height = h;
    ToEcef(lat, lon, h, 6378137.0, 298.257223563, v.ecef);
    std::memcpy(v.vel_ned, c.vel_ned, sizeof v.vel_ned);
    v.course = 123.5f;
    double before[3];
    std::memcpy(before, v.ecef, sizeof before);
    Host_Stamp_On_Grid(c.interval_ms, &v);
    FixReport r;
    ASSERT_EQ(Host_Build_FixReport(&v, &r), 0);
    EXPECT_EQ(r.gps_week, c.want.week) << c.name;
    EXPECT_EQ(r.gps_second, c.want.second) << c.name;
    EXPECT_EQ(r.milliseconds, c.want.ms) << c.name;
    EXPECT_EQ(Nmea_Rmc_Body(r).substr(6, 10), c.rmc_time) << c.name;
    EXPECT_EQ(std::isnan(v.course), !c.course_kept) << c.name;
    // The move in the local frame: north, east, down at the start.
    const double d[3] = {v.ecef[0] - before[0], v.ecef[1] - before[1], v.ecef[2] - before[2]};
    const double n =
        -std::sin(lat) * std::cos(lon) * d[0] - std::sin(lat) * std::sin(lon) * d[1] + std::cos(lat) * d[2];
    const double e = -std::sin(lon) * d[0] + std::cos(lon) * d[1];
    const double down =
        -std::cos(lat) * std::cos(lon) * d[0] - std::cos(lat) * std::sin(lon) * d[1] - std::sin(lat) * d[2];
    EXPECT_NEAR(n, c.vel_ned[0] * c.moved_s, 0.01) << c.name;
    EXPECT_NEAR(e, c.vel_ned[1] * c.moved_s, 0.01) << c.name;
    EXPECT_NEAR(down, c.vel_ned[2] * c.moved_s, 0.01) << c.name;
    double moved[3];
    ToEcef(v.lat, v.lon, v.height, 6378137.0, 298.257223563, moved);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[k], v.ecef[k], 0.001) << c.name << " axis " << k;
  }
}

// Epochs over two weeks, each drifting a few milliseconds about the whole second before the
// engine moves it back (as it does once the drift reaches 3 ms), on a clock whose rate error
// shows in the epochs' tow as a fraction of a microsecond per second: every set stamps its own
// whole second, one after another.
TEST(HostFixOutput, LongRunStampsEveryWholeSecond) {
  int16_t week = 1998;
  double base = 345600.0;  // a Thursday
  double drift = 0.0;
  uint32_t prev_week = week, prev_second = 345599;
  for (int k = 0; k < 2 * 604800; ++k) {
    drift -= 1.3e-5;  // the epochs run early against the grid
    if (drift <= -0.003) drift += 0.003;
    double tow = base + k + drift;
    int16_t w = week;
    while (tow >= 604800.0) {
      tow -= 604800.0;
      ++w;
    }
    const Stamp s = StampOf(1000, w, tow);
    const uint64_t prev = uint64_t{prev_week} * 604800 + prev_second;
    const uint64_t now = uint64_t{static_cast<uint16_t>(s.week)} * 604800 + s.second;
    ASSERT_EQ(s.ms, 0) << "epoch " << k;
    ASSERT_EQ(now, prev + 1) << "epoch " << k;
    prev_week = static_cast<uint16_t>(s.week);
    prev_second = s.second;
  }
}

// The sets' time and date on either side of each rollover of the broadcast 10-bit week, and past
// the last of them: GPS time less the leap seconds then in force (13 in 1999, 18 since 2017).
// A leap second inserted into UTC reads 23:59:60 of the day it ends, between 23:59:59 and the new
// day's 00:00:00 (GPS - UTC 16 s then 17 s, at the end of 30 June 2015); a view that names no
// inserted second, or another one, reads the count it holds.
TEST(HostFixOutput, InsertedLeapSecondReadsSixty) {
  // 2015-07-01 00:00:00 UTC: week 1851, 259200 s into it, without leap seconds.
  const struct {
    double tow;
    double leap;
    int64_t inserted;
    const char* rmc;
  } cases[] = {
      {259215.0, 16.0, 1851 * 604800LL + 259216, "GPRMC,235959.000,V,,,,,,,300615,,N"},
      {259216.0, 16.0, 1851 * 604800LL + 259216, "GPRMC,235960.000,V,,,,,,,300615,,N"},
      {259217.0, 17.0, 1851 * 604800LL + 259216, "GPRMC,000000.000,V,,,,,,,010715,,N"},
      {259218.0, 17.0, 1851 * 604800LL + 259216, "GPRMC,000001.000,V,,,,,,,010715,,N"},
      {259216.0, 16.0, 0, "GPRMC,000000.000,V,,,,,,,010715,,N"},
      {259216.0, 16.0, 1851 * 604800LL + 259215, "GPRMC,000000.000,V,,,,,,,010715,,N"},
  };
  for (const auto& c : cases) {
    HostFixView v;
    std::memset(&v, 0, sizeof v);
    v.time_valid = true;
    v.week = 1851;
    v.tow = c.tow;
    v.utc_offset = c.leap;
    v.leap_second = c.inserted;
    FixReport r;
    ASSERT_EQ(Host_Build_FixReport(&v, &r), 0);
    EXPECT_EQ(Nmea_Rmc_Body(r), c.rmc) << c.tow << " " << c.inserted;
  }
}

TEST(HostFixOutput, TimeAndDateAcrossTheWeekRollovers) {
  const struct {
    int16_t week;
    double tow;
    double leap;
    const char* rmc;
  } cases[] = {
      {1023, 604799.0, 13.0, "GPRMC,235946.000,V,,,,,,,210899,,N"},
      {1024, 0.0, 13.0, "GPRMC,235947.000,V,,,,,,,210899,,N"},
      {1024, 13.0, 13.0, "GPRMC,000000.000,V,,,,,,,220899,,N"},
      {2047, 604799.0, 18.0, "GPRMC,235941.000,V,,,,,,,060419,,N"},
      {2048, 18.0, 18.0, "GPRMC,000000.000,V,,,,,,,070419,,N"},
      {3071, 604799.0, 18.0, "GPRMC,235941.000,V,,,,,,,201138,,N"},
      {3072, 18.0, 18.0, "GPRMC,000000.000,V,,,,,,,211138,,N"},
      {3072, 300.0, 18.0, "GPRMC,000442.000,V,,,,,,,211138,,N"},
      // The last hour of 2040, and the last second the engine keeps (January 2048).
      {3182, 172817.0, 18.0, "GPRMC,235959.000,V,,,,,,,311240,,N"},
      {3549, 604799.0, 18.0, "GPRMC,235941.000,V,,,,,,,180148,,N"},
  };
  for (const auto& c : cases) {
    HostFixView v;
    std::memset(&v, 0, sizeof v);
    v.time_valid = true;
    v.week = c.week;
    v.tow = c.tow;
    v.utc_offset = c.leap;
    FixReport r;
    ASSERT_EQ(Host_Build_FixReport(&v, &r), 0);
    EXPECT_EQ(Nmea_Rmc_Body(r), c.rmc) << c.week << " " << c.tow;
  }
}
