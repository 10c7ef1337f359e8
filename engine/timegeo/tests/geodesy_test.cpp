/*
 * Checks the conversions between geodetic and ECEF coordinates, the choice of datum and the geoid
 * separation. Most tests convert a point one way, convert the result back and compare distances in
 * metres, so an error in either direction shows up. Datum tests fill a GeoDatum with Geo_Set_Datum
 * first and then read its fields or pass it to the conversions. Angles are in radians throughout,
 * so tables written in degrees are multiplied by kDeg.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geoid.h"

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180.0;
}

TEST(Geodesy, RoundTripOverTheGlobeIncludingPoles) {
  for (int lat = -90; lat <= 90; lat += 5) {
    for (int lon = -180; lon <= 180; lon += 30) {
      for (double h : {-100.0, 0.0, 1000.0, 9000.0}) {
        const GeoLLH in{lat * kDeg, lon * kDeg, h};
        double x[3];
        Geo_Conv_LLH_To_ECEF(&in, &kWgs84Datum, x);
        GeoLLH out{};
        const double hr = Geo_Conv_ECEF_To_LLH(x, &kWgs84Datum, &out);
        // The return value must be the very height stored in the output, hence the exact
        // comparison.
        EXPECT_EQ(hr, out.height);
        double y[3];
        Geo_Conv_LLH_To_ECEF(&out, &kWgs84Datum, y);
        // Comparing positions rather than angles keeps the check meaningful at the poles, where
        // the input longitude cannot be recovered.
        const double d = std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
        EXPECT_LT(d, 1e-3) << lat << "," << lon << "," << h;
        EXPECT_NEAR(out.height, h, 1e-3) << lat << "," << lon;
        // 1e-9 rad of latitude is roughly 6 mm on the ground.
        EXPECT_NEAR(out.lat, in.lat, 1e-9) << lat << "," << lon;
        if (std::abs(lat) != 90) {
          // A longitude of -180 may come back as +180; remainder folds that difference of 2 pi to
          // 0 instead of failing.
          EXPECT_NEAR(std::remainder(out.lon - in.lon, 2 * M_PI), 0.0, 1e-9) << lat << "," << lon;
        } else {
          EXPECT_EQ(out.lon, 0.0);  // on the polar axis
        }
      }
    }
  }
}

TEST(Geodesy, SpecimenPointAndCentre) {
  const GeoLLH in{0.5, 1.0, 100.0};
  double x[3];
  Geo_Conv_LLH_To_ECEF(&in, &kWgs84Datum, x);
  GeoLLH out{};
  Geo_Conv_ECEF_To_LLH(x, &kWgs84Datum, &out);
  EXPECT_NEAR(out.lat, 0.5, 1e-9);
  EXPECT_NEAR(out.height, 100.0, 1e-6);
  // At the Earth's centre neither angle is defined by geometry, so the test pins both to exactly
  // 0; the height is not checked.
  const double centre[3] = {0, 0, 0};
  Geo_Conv_ECEF_To_LLH(centre, &kWgs84Datum, &out);
  EXPECT_EQ(out.lat, 0.0);
  EXPECT_EQ(out.lon, 0.0);
}

TEST(Geodesy, DatumSelection) {
  GeoDatum d{};
  Geo_Set_Datum(&d, 0, nullptr);
  EXPECT_EQ(d.datum_index, 0);
  EXPECT_EQ(d.a, 6378137.0);
  GeoDatum d220{};
  Geo_Set_Datum(&d220, 220, nullptr);
  EXPECT_EQ(d220.datum_index, 220);
  EXPECT_EQ(d220.dx, 0.0);
  EXPECT_EQ(d220.e_squared, 0.0066943799901413);
  // 223 and beyond: the WGS-84 fallback, index 0.
  GeoDatum d223{};
  // The index and the flag start non-zero so that the checks below prove the fallback overwrites
  // them rather than leaving them alone.
  d223.datum_index = 77;
  d223.rotation_flag = 1;
  Geo_Set_Datum(&d223, 223, nullptr);
  EXPECT_EQ(d223.datum_index, 0);
  EXPECT_EQ(d223.rotation_flag, 0);
  EXPECT_EQ(d223.e_squared, kWgs84Datum.e_squared);
  EXPECT_EQ(d223.a_squared, kWgs84Datum.a_squared);
  EXPECT_EQ(d223.dz, 0.0);
  // A user datum (index 3) needs a valid record, else WGS-84.
  GeoDatum du{};
  Geo_Set_Datum(&du, 3, nullptr);
  EXPECT_EQ(du.datum_index, 0);
  // The third value is the inverse flattening: with f = 1/297, e^2 = 2f - f^2 = 0.00673401 -
  // 0.00001134 = 0.00672267, the figure expected below.
  const GeoUserDatum user{1, 6378388.0, 297.0, -87.0, -98.0, -121.0};
  Geo_Set_Datum(&du, 3, &user);
  EXPECT_EQ(du.datum_index, 3);
  EXPECT_EQ(du.a, 6378388.0);
  EXPECT_NEAR(du.e_squared, 0.0067226700223333, 1e-15);
  EXPECT_EQ(du.dx, -87.0);
  // An inverse flattening of 0 has no usable reciprocal, so the record must be refused. Since du
  // still holds datum 3 from the call before, the index of 0 also shows that a refusal replaces
  // the old contents.
  const GeoUserDatum bad{1, 6378388.0, 0.0, 0, 0, 0};
  Geo_Set_Datum(&du, 3, &bad);
  EXPECT_EQ(du.datum_index, 0);

  struct Row {
    int index, ellipsoid;
    double dx, dy, dz, a;
  } rows[] = {
      {1, 4, 148, -507, -685, 6377397.155},   {4, 6, 118, 14, -218, 6378249.145},
      {11, 18, 43, 163, -45, 6378245.0},      {17, 6, 138, 105, 289, 6378249.145},
      {40, 17, -307, -304, 318, 6378388.0},   {100, 17, -647, -1777, 1124, 6378388.0},
      {154, 0, -371, 112, -434, 6377563.396}, {219, 21, 0, 0, 0, 6378135.0},
      {221, 17, 155, -171, -37, 6378388.0},   {222, 17, 265, -120, 358, 6378388.0},
      {86, 9, 0, 0, 0, 6377301.243},          {191, 3, 0, 0, 0, 6377483.865},
  };
  // The same d is reused for every row, so a field left over from the previous datum would fail
  // here. Values are compared exactly because they are table constants, not computed results.
  for (const Row& r : rows) {
    Geo_Set_Datum(&d, static_cast<uint32_t>(r.index), nullptr);
    EXPECT_EQ(Geo_Get_Datum_Ellipsoid(r.index), r.ellipsoid) << r.index;
    EXPECT_EQ(d.datum_index, r.index);
    EXPECT_EQ(d.a, r.a) << r.index;
    EXPECT_EQ(d.dx, r.dx) << r.index;
    EXPECT_EQ(d.dy, r.dy) << r.index;
    EXPECT_EQ(d.dz, r.dz) << r.index;
  }
}

TEST(Geodesy, DatumShiftHandChecked) {
  // WGS-84 (0, 0, 0 m) is ECEF (6378137, 0, 0). Shifted into datum 1 (Bessel 1841,
  // +148, -507, -685 m): (6378285, -507, -685). By hand: longitude = atan2(-507, 6378285)
  // = -7.94884e-5 rad; the point lies 6378285.02 m from the axis, so near the
  // equator the height is about 6378285.02 - 6377397.155 + (small latitude term) = 887.9 m;
  // latitude = -685 / (b^2/a ... ) ~ -1.0807e-4 rad.
  GeoDatum d{};
  Geo_Set_Datum(&d, 1, nullptr);
  const double x[3] = {6378137.0, 0.0, 0.0};
  GeoLLH out{};
  Geo_Conv_ECEF_To_LLH(x, &d, &out);
  EXPECT_NEAR(out.lon, -7.94884e-5, 1e-9);
  EXPECT_NEAR(out.height, 887.9, 0.1);
  // Close to the equator latitude is about z / (a(1 - e^2) + h), here with z = -685 m and the
  // Bessel axis and e^2; the 2e-8 rad tolerance covers the approximation.
  EXPECT_NEAR(out.lat, -685.0 / (6377397.155 * (1 - 0.0066743722318021) + 887.9), 2e-8);
  // And back into WGS-84 ECEF.
  double y[3];
  Geo_Conv_LLH_To_ECEF(&out, &d, y);
  EXPECT_NEAR(y[0], x[0], 1e-3);
  EXPECT_NEAR(y[1], x[1], 1e-3);
  EXPECT_NEAR(y[2], x[2], 1e-3);
  // Datum 220 gives the same numbers as datum 0.
  GeoDatum d220{};
  Geo_Set_Datum(&d220, 220, nullptr);
  const GeoLLH p{0.6, -2.0, 50.0};
  double a[3], b[3];
  Geo_Conv_LLH_To_ECEF(&p, &d220, a);
  Geo_Conv_LLH_To_ECEF(&p, &kWgs84Datum, b);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6);
}

TEST(Geodesy, GeoidSeparation) {
  struct Case {
    double lat_deg, lon_deg, sep;
  } cases[] = {
      {90, 0, 13},  {90, 123, 13}, {-90, 0, -30}, {-90, -77, -30}, {0, 0, 18},
      {0, -10, 20}, {0, 350, 20},  {80, 0, 33},   {-80, 0, -4},    {0, 80, -102},
  };
  for (const Case& c : cases) {
    // Two pairs of rows probe longitude handling: -10 and 350 degrees are one meridian and must
    // agree, and at each pole the longitude must not matter.
    const GeoLLH p{c.lat_deg * kDeg, c.lon_deg * kDeg, 0};
    EXPECT_NEAR(Geo_Get_Geoid_Sep(&p), c.sep, 1e-3) << c.lat_deg << "," << c.lon_deg;
  }
  // Midway between equator cells 0 E (18) and 10 E (12) with smooth-step weights: 15.
  const GeoLLH mid{0, 5 * kDeg, 0};
  EXPECT_NEAR(Geo_Get_Geoid_Sep(&mid), 15.0, 1e-3);
  const GeoLLH nan_pos{std::nan(""), std::nan(""), 0};
  // Only a finite result is required for a NaN position, not a particular separation.
  EXPECT_TRUE(std::isfinite(Geo_Get_Geoid_Sep(&nan_pos)));
}
