// Klobuchar delay against the IS-GPS-200 algorithm, tropospheric model and mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/solution/iono_klobuchar.h"
#include "engine/solution/tropo_delay.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

ElAzAngle Angle(double deg) {
  ElAzAngle a{};
  a.radians = static_cast<float>(deg * kPi / 180.0);
  a.degrees = static_cast<float>(deg);
  a.sine = static_cast<float>(std::sin(deg * kPi / 180.0));
  a.cosine = static_cast<float>(std::cos(deg * kPi / 180.0));
  a.degrees_rounded = static_cast<int32_t>(std::lround(deg));
  return a;
}

// Straight transcription of the single-frequency model of IS-GPS-200 (20.3.3.5.2.5), in
// double, with the coefficients as scaled numbers and angles in semicircles.
double IcdKlobuchar(double tow, double lat_rad, double lon_rad, double az_deg, double el_deg, const double a[4],
                    const double b[4]) {
  const double E = el_deg / 180.0;
  const double A = az_deg * kPi / 180.0;
  const double phi_u = lat_rad / kPi, lam_u = lon_rad / kPi;
  const double psi = 0.0137 / (E + 0.11) - 0.022;
  double phi_i = phi_u + psi * std::cos(A);
  phi_i = std::min(0.416, std::max(-0.416, phi_i));
  const double lam_i = lam_u + psi * std::sin(A) / std::cos(phi_i * kPi);
  const double phi_m = phi_i + 0.064 * std::cos((lam_i - 1.617) * kPi);
  double t = 4.32e4 * lam_i + tow;
  t = std::fmod(t, 86400.0);
  if (t < 0) t += 86400.0;
  const double F = 1.0 + 16.0 * std::pow(0.53 - E, 3);
  double per = b[0] + b[1] * phi_m + b[2] * phi_m * phi_m + b[3] * phi_m * phi_m * phi_m;
  if (per < 72000.0) per = 72000.0;
  double amp = a[0] + a[1] * phi_m + a[2] * phi_m * phi_m + a[3] * phi_m * phi_m * phi_m;
  if (amp < 0.0) amp = 0.0;
  const double x = 2.0 * kPi * (t - 50400.0) / per;
  const double tiono = std::fabs(x) < 1.57 ? F * (5e-9 + amp * (1 - x * x / 2 + x * x * x * x / 24)) : F * 5e-9;
  return tiono * 299792458.0;
}

// Raw counts of the ION ALPHA / BETA lines of brdc1820.10n:
// 0.4657e-8 * 2^30 = 5.0, 0.1490e-7 * 2^27 = 2.0, -0.5960e-7 * 2^24 = -1.0, -0.1192e-6 * 2^24 = -2.0;
// 0.8192e5 / 2^11 = 40, 0.8192e5 / 2^14 = 5, -0.6554e5 / 2^16 = -1.0, -0.5243e6 / 2^16 = -8.0.
constexpr int8_t kAlpha[4] = {5, 2, -1, -2};
constexpr int8_t kBeta[4] = {40, 5, -1, -8};

TEST(Klobuchar, WorkedValues) {
  // Zenith (E = 0.5 semicircles), azimuth 0, latitude 45 deg (0.25 sc), longitude 0,
  // GPS time 50400 s, so the pierce point's local time is 50400 s and x = 0:
  //   psi   = 0.0137 / 0.61 - 0.022                  = 0.000459016
  //   phi_i = 0.25 + psi                            = 0.250459016, lambda_i = 0
  //   phi_m = phi_i + 0.064 cos(pi (0 - 1.617))     = 0.250459 + 0.064 * 0.359345 = 0.273457
  //   F     = 1 + 16 (0.03)^3                       = 1.000432
  //   AMP   = 5 2^-30 + 2 2^-27 phi_m - 2^-24 phi_m^2 - 2 2^-24 phi_m^3 = 1.83659e-9 s
  //   PER   = 40 2^11 + 5 2^14 phi_m - 2^16 phi_m^2 - 8 2^16 phi_m^3  = 88699.8 s (above 72000)
  //   T     = F (5e-9 + AMP) = 6.83954e-9 s  ->  2.05044 m
  const ElAzAngle az = Angle(0.0), el = Angle(90.0);
  EXPECT_NEAR(Iono_Calc_Klobuchar(50400.0, 0.25 * kPi, 0.0, &az, &el, kAlpha, kBeta), 2.05044, 2e-4);
  const IonoParams iono{0, {5, 2, -1, -2}, {40, 5, -1, -8}};
  EXPECT_NEAR(Iono_Calc_Klobuchar(50400.0, 0.25 * kPi, 0.0, &az, &el, &iono), 2.05044, 2e-4);
  // Same geometry, GPS time 14400: x = 2 pi (14400 - 50400) / 88699.8 = -2.55, |x| >= 1.57,
  // night term F 5e-9 s = 1.49961 m.
  EXPECT_NEAR(Iono_Calc_Klobuchar(14400.0, 0.25 * kPi, 0.0, &az, &el, kAlpha, kBeta), 1.49961, 2e-4);
  // A negative amplitude (negative alpha0 and nothing else) leaves only the night term,
  // even at local 14:00.
  const int8_t neg_alpha[4] = {-10, 0, 0, 0};
  EXPECT_NEAR(Iono_Calc_Klobuchar(50400.0, 0.0, 0.0, &az, &el, neg_alpha, kBeta), 1.49961, 2e-4);
}

struct Geometry {
  double lat_deg, lon_deg, az_deg, el_deg, tow;
};

TEST(Klobuchar, AgreesWithIcdTranscriptionOnBroadcastParameters) {
  const std::string path = std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n";
  std::ifstream in(path);
  if (!in) GTEST_SKIP() << "test data not found: " << path;
  double a[4] = {}, b[4] = {};
  bool got_a = false, got_b = false;
  std::string line;
  while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    double* dst = nullptr;
    if (line.find("ION ALPHA") != std::string::npos) dst = a, got_a = true;
    if (line.find("ION BETA") != std::string::npos) dst = b, got_b = true;
    if (!dst) continue;
    for (char& c : line)
      if (c == 'D') c = 'E';
    std::istringstream ss(line.substr(0, 60));
    for (int i = 0; i < 4; ++i) ss >> dst[i];
  }
  ASSERT_TRUE(got_a && got_b);
  // The header values are the raw counts times the scale factors.
  const double sa[4] = {0x1p-30, 0x1p-27, 0x1p-24, 0x1p-24}, sb[4] = {0x1p11, 0x1p14, 0x1p16, 0x1p16};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(a[i] / sa[i], kAlpha[i], 2e-3);
    EXPECT_NEAR(b[i] / sb[i], kBeta[i], 2e-3);
  }

  const Geometry cases[] = {
      {45.0, 0.0, 0.0, 90.0, 50400.0},     {35.7, 139.7, 45.0, 30.0, 3600.0},   {-33.9, 151.2, 200.0, 10.0, 20000.0},
      {60.0, -150.0, 300.0, 5.0, 80000.0}, {0.0, -75.0, 90.0, 60.0, 172800.0},  {70.0, 20.0, 180.0, 15.0, 43200.0},
      {-80.0, 0.0, 0.0, 20.0, 603000.0},   {10.0, 100.0, 270.0, 45.0, 30000.0}, {52.0, 4.9, 135.0, 25.0, 46800.0},
  };
  for (const Geometry& g : cases) {
    SCOPED_TRACE(g.lat_deg);
    const ElAzAngle az = Angle(g.az_deg), el = Angle(g.el_deg);
    const double ref = IcdKlobuchar(g.tow, g.lat_deg * kPi / 180, g.lon_deg * kPi / 180, g.az_deg, g.el_deg, a, b);
    const float got = Iono_Calc_Klobuchar(g.tow, g.lat_deg * kPi / 180, g.lon_deg * kPi / 180, &az, &el, kAlpha, kBeta);
    // Single precision and four-digit header values against exact counts: a few mm.
    EXPECT_NEAR(got, ref, 5e-3 + 2e-3 * ref);
    EXPECT_GT(got, 1.0f);
  }
}

TEST(Troposphere, ZenithModels) {
  struct Case {
    int model;
    float h;
    float expect;
    float tol;
  } cases[] = {
      {3, 0.0f, 2.4644f, 1e-4f},    {3, 1000.0f, 2.1620f, 1e-4f}, {3, 1000.01f, 2.1594f, 1e-3f},
      {3, 9000.0f, 0.7320f, 1e-3f}, {3, 9000.1f, 0.7374f, 1e-3f}, {3, 20000.0f, 0.1540f, 1e-4f},
      {0, 500.0f, 0.0f, 0.0f},      {1, 500.0f, 2.208f, 0.0f},    {2, 6900.0f, 2.208f * 0.36788f, 1e-3f},
      {4, 0.0f, 2.3081486f, 1e-6f}, {5, 0.0f, -9999.0f, 0.0f},    {-1, 0.0f, -9999.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_NEAR(Tropo_Calc_Zenith_Delay(c.model, c.h), c.expect, c.tol);
  }
}

TEST(Troposphere, Mapping) {
  ElAzAngle zen{};
  zen.sine = 1.0f;
  zen.cosine = 0.0f;
  EXPECT_FLOAT_EQ(Tropo_Calc_Mapping(&zen), 1.0f);
  const ElAzAngle e5 = Angle(5.0);
  EXPECT_NEAR(Tropo_Calc_Mapping(&e5), 10.2f, 0.05f);
  const ElAzAngle e30 = Angle(30.0);
  EXPECT_NEAR(Tropo_Calc_Mapping(&e30), 1.0 / (0.5 + 0.00143 / (std::tan(kPi / 6) + 0.0445)), 1e-4);
  // Below the horizon the chain would divide by zero near -2.55 degrees: finite, held.
  for (double d : {-2.547, -2.55, -3.0, -10.0}) {
    const ElAzAngle e = Angle(d);
    const float m = Tropo_Calc_Mapping(&e);
    EXPECT_TRUE(std::isfinite(m));
    EXPECT_GT(m, 0.0f);
  }
}

}  // namespace
