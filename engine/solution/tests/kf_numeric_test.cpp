// Error ellipse, heading variance and the small helpers against hand-computed cases.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/solution/kf_numeric.h"

namespace {

constexpr double kDeg = 57.29578;

TEST(ErrorEllipse, HandComputedCases) {
  struct Case {
    float s11, s22, s12;
    double major, minor, orient;
  } cases[] = {
      {4, 1, 0, 2, 1, 0},                    // axes along north and east
      {1, 4, 0, 2, 1, 90},                   // larger along east
      {2, 2, 1, std::sqrt(3.0), 1, 45},      // eigenvalues 3 and 1 at 45 degrees
      {2, 2, -1, std::sqrt(3.0), 1, 135},    // -45 brought into [0, 180)
      {9, 9, 0.00045f, 3, 3, 0},             // circular within 1e-4 of s11
      {1, 1, 2, std::sqrt(3.0), 0.001, 45},  // not positive: the small axis from 1e-6
      {0, 0, 0, 0, 0, 0},                    // no uncertainty
  };
  for (const Case& c : cases) {
    const KfEllipse e = Kf_Calc_Error_Ellipse(c.s11, c.s22, c.s12);
    EXPECT_NEAR(e.semi_major, c.major, 1e-5 * (1 + c.major)) << c.s11 << " " << c.s22 << " " << c.s12;
    EXPECT_NEAR(e.semi_minor, c.minor, 1e-5 * (1 + c.minor)) << c.s11 << " " << c.s22 << " " << c.s12;
    EXPECT_NEAR(e.orient_deg, c.orient, 1e-3) << c.s11 << " " << c.s22 << " " << c.s12;
    EXPECT_GE(e.orient_deg, 0.0f);
    EXPECT_LT(e.orient_deg, 180.0f);
  }
}

// A rotated diagonal covariance gives back its axes and angle.
TEST(ErrorEllipse, RecoversRotatedAxes) {
  for (double ang : {10.0, 60.0, 100.0, 170.0}) {
    const double a2 = 25.0, b2 = 4.0, t = ang / kDeg;
    const double c = std::cos(t), s = std::sin(t);
    const float s11 = static_cast<float>(a2 * c * c + b2 * s * s);
    const float s22 = static_cast<float>(a2 * s * s + b2 * c * c);
    const float s12 = static_cast<float>((a2 - b2) * s * c);
    const KfEllipse e = Kf_Calc_Error_Ellipse(s11, s22, s12);
    EXPECT_NEAR(e.semi_major, 5.0, 1e-4);
    EXPECT_NEAR(e.semi_minor, 2.0, 1e-4);
    EXPECT_NEAR(e.orient_deg, ang, 1e-3);
  }
}

// sigma of atan2(east, north) is the cross-track velocity sigma over the speed.
TEST(HeadingVar, FirstOrderPropagation) {
  struct Case {
    float north, east, vn, ve;
    double sigma_rad;
  } cases[] = {
      {3, 4, 1, 1, 1.0 / 5.0},
      {10, 0, 0.5f, 2, std::sqrt(2.0) / 10.0},  // only the east variance turns the heading
      {0, -20, 9, 0.25f, 3.0 / 20.0},
  };
  for (const Case& c : cases) {
    const double expect = std::pow(c.sigma_rad * kDeg, 2);
    EXPECT_NEAR(Kf_Calc_Heading_Var(c.north, c.east, c.vn, c.ve), expect, 1e-5 * expect);
  }
  // At standstill both squares become 1e-4: a large but finite variance.
  const float v = Kf_Calc_Heading_Var(0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(v, 2e-4 * std::pow(kDeg / 2e-4, 2), 1e-3 * v);
}

TEST(HalfExcess, BothForms) {
  EXPECT_FLOAT_EQ(Kf_Calc_Half_Excess(7.0f, 1.0f, 0), 1.5f);
  EXPECT_FLOAT_EQ(Kf_Calc_Half_Excess(7.0f, 1.0f, 1), 24.0f);
}

TEST(Radii, EquatorAndPole) {
  const GeoRadii eq = Geo_Calc_Radii(0.0);
  EXPECT_DOUBLE_EQ(eq.meridian, 6335439.5);
  EXPECT_DOUBLE_EQ(eq.parallel, 6378137.0);
  EXPECT_DOUBLE_EQ(Geo_Calc_Radii(1.5707963267948966).parallel, 1.0);
}

}  // namespace
