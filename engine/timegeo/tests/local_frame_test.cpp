/*
 * Checks the local north-east-down frame: its rotation matrix, elevation and azimuth, speeds and
 * heading, the range corrected for Earth rotation, and the small vector routines. Expected values
 * come from geometry that can be worked by hand, such as points on the equator or at the pole.
 * Down is positive, so a satellite above the horizon has a negative third component.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/timegeo/geo_local.h"
#include "engine/timegeo/vec_math.h"

namespace local_frame_test {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The order matters: the first call fills az and el from the line of sight, and the second works
// on those same two structures to give degrees.
void ElAz(double n, double e, double d, ElAzAngle* az, ElAzAngle* el) {
  const double los[3] = {n, e, d};
  Geo_Calc_El_Az_Trig(los, az, el);
  Geo_Calc_El_Az_Deg(az, el);
}

TEST(LocalFrame, NedMatrixAtKnownPoints) {
  float m[3][3];
  const GeoLLH origin{0, 0, 0};
  Geo_Calc_NED_Matrix(&origin, m);
  // Rows are north, east and down; columns are ECEF X, Y and Z. At latitude 0, longitude 0 north
  // is +Z, east is +Y and down is -X.
  const float expect[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expect[i][j], 1e-7f);
  // At 90 E on the equator, ECEF +Y points down... up: down row is (0, -1, 0).
  const GeoLLH east{0, 90 * kDeg, 0};
  Geo_Calc_NED_Matrix(&east, m);
  const double up[3] = {0, 1, 0};
  double ned[3];
  Geo_Rot_Vec_To_NED(m, up, ned);
  EXPECT_NEAR(ned[2], -1.0, 1e-7);
  // The vector comes first here and the matrix first in Geo_Rot_Vec_To_NED, yet both must give the
  // same product.
  Math_Mul_Mat3_Vec3(up, m, ned);
  EXPECT_NEAR(ned[2], -1.0, 1e-7);
  // North pole: north is -X (towards longitude 180 from lon 0), down is -Z.
  const GeoLLH pole{90 * kDeg, 0, 0};
  Geo_Calc_NED_Matrix(&pole, m);
  EXPECT_NEAR(m[0][0], -1.0f, 1e-7f);
  EXPECT_NEAR(m[2][2], -1.0f, 1e-7f);
}

TEST(LocalFrame, ElevationAzimuthTable) {
  struct Case {
    double n, e, d;
    int el_deg, az_deg;
  } cases[] = {
      {0, 0, -1, 90, 0},  // zenith: azimuth fixed to 0
      {1, 0, 0, 0, 0},    // north horizon
      {0, 1, 0, 0, 90},
      {-1, 0, 0, 0, 180},
      {0, -1, 0, 0, 270},
      {std::cos(30 * kDeg) * std::cos(359.6 * kDeg), std::cos(30 * kDeg) * std::sin(359.6 * kDeg), -0.5, 30, 0},
      {std::cos(-0.7 * kDeg), 0, std::sin(0.7 * kDeg), -1, 0},
      {std::cos(-0.4 * kDeg), 0, std::sin(0.4 * kDeg), 0, 0},
      {0, 0, 2, -90, 0},  // beyond -1: clamped
  };
  for (const Case& c : cases) {
    ElAzAngle az{}, el{};
    ElAz(c.n, c.e, c.d, &az, &el);
    EXPECT_EQ(el.degrees_rounded, c.el_deg) << c.n << "," << c.e << "," << c.d;
    // The 359.6 degree row rounds to 360 and must be reported as 0. Elevation rounds to the
    // nearest degree too: -0.7 gives -1 and -0.4 gives 0.
    EXPECT_EQ(az.degrees_rounded, c.az_deg) << c.n << "," << c.e << "," << c.d;
    EXPECT_GE(az.degrees, 0.0f);
    EXPECT_LT(az.degrees, 360.0f);
  }
}

TEST(LocalFrame, SpeedsAndHeading) {
  // Horizontal speed uses the first two components, sqrt(9 + 16) = 5; adding the 12 gives sqrt(25
  // + 144) = 13.
  const double v[3] = {3.0, 4.0, 12.0};
  float h, s3;
  Geo_Calc_Speeds(v, &h, &s3);
  EXPECT_FLOAT_EQ(h, 5.0f);
  EXPECT_FLOAT_EQ(s3, 13.0f);
  struct Case {
    double n, e;
    float heading;
  } cases[] = {{1, 0, 0},
               {0, 1, 90},
               {-1, 0, 180},
               {0, -1, 270},
               {1, -1, 315},
               {0.0004, 0.0005, 0},
               {0.0004, 0.0006, 56.309932f}};
  // The last two rows straddle a minimum speed: about 0.00064 yields heading 0, while about
  // 0.00072 yields the true atan2(0.0006, 0.0004) = 56.31 degrees.
  for (const Case& c : cases) {
    const double w[3] = {c.n, c.e, 0};
    EXPECT_NEAR(Geo_Calc_Heading(w), c.heading, 1e-3) << c.n << "," << c.e;
  }
}

TEST(LocalFrame, RangeWithEarthRotation) {
  // Receiver on the equator at 0 E, satellite 20000 km above 10 E... hand-checked:
  // s = (-w Ysv, w Xsv, 0) . (sv - rx); correction = -s / c.
  const double rx[3] = {6378137.0, 0, 0};
  const double sv[3] = {26378137.0 * std::cos(10 * kDeg), 26378137.0 * std::sin(10 * kDeg), 0};
  double los[3];
  const double r = Geo_Calc_Range_LOS(los, rx, sv);
  const double d[3] = {sv[0] - rx[0], sv[1] - rx[1], 0};
  const double geo = std::hypot(d[0], d[1]);
  // With the receiver at Y = 0 the Xsv * Ysv products cancel and s reduces to w * Ysv * Xrx, the
  // form tested below. It is positive for a satellite to the east, so the corrected range is the
  // shorter one.
  const double s = -kEarthRotationRate * sv[1] * d[0] + kEarthRotationRate * sv[0] * d[1];
  EXPECT_NEAR(r, geo - s / 299792458.0, 1e-6);
  // Sagnac term here: w * Xsv*Yrx... = w * (Xsv*(-0) ... ) = w * Ysv * Xrx / c, about 27 m... check size.
  EXPECT_NEAR(geo - r, kEarthRotationRate * sv[1] * rx[0] / 299792458.0, 1e-6);
  // The line of sight must come back as a unit vector.
  EXPECT_NEAR(std::hypot(los[0], los[1], los[2]), 1.0, 1e-12);
}

TEST(VecMath, SmallRoutines) {
  const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  EXPECT_EQ(Math_Dot_Double(a, b, 3), 32.0);
  double o[3];
  Math_Sub_Double(o, b, a, 3);
  EXPECT_EQ(o[2], 3.0);
  const float f[2] = {3, 4};
  EXPECT_EQ(Math_Norm_Float(f, 2), 5.0f);
  int32_t w[4] = {1, 1, 1, 1};
  Math_Fill_Int32(w, 7, 3);
  EXPECT_EQ(w[2], 7);
  EXPECT_EQ(w[3], 1);
  // A count of 0 must write nothing, so the 7 from the earlier fill survives.
  Math_Fill_Int32(w, 9, 0);
  EXPECT_EQ(w[0], 7);
}

}  // namespace
}  // namespace local_frame_test
