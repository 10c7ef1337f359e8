// Output datum of the fix report: WGS-84 positions taken into the selected datum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/program/host_fix_output.h"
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

}  // namespace
