// Working storage of the force model and its parts (ephemeris reader, Sun and Moon node
// caches, gravity field, two-body propagation, ocean waves) and the force parameters,
// all held in the module context.
#pragma once

#include <array>
#include <cstdint>

namespace orb {
inline constexpr int kDayRecordDoubles = 826;
inline constexpr int kChebyshevMaxCoefficients = 18;
inline constexpr int kEphemerisItems = 13;  // Mercury..Pluto, Moon, Sun, barycentre of the system
inline constexpr int kGravityDegree = 12;
inline constexpr int kForceParameters = 15;
inline constexpr int kParamListEntries = 45;
}  // namespace orb

// Working storage of the Chebyshev ephemeris reader.
struct OrbEphemerisReader {
  bool first_call = true;
  double moon_factor = 0.0;  // 1 / (1 + Earth/Moon mass ratio)
  std::array<double, orb::kDayRecordDoubles> record{};
  // States (AU, AU/day) of items 0-9 and the Sun (10); 11, 12 are formed by the caller.
  std::array<std::array<double, 6>, orb::kEphemerisItems> pv{};
  std::array<double, 4> nutation{};
  std::array<double, 6> libration{};
  // Chebyshev values and their argument; counts of the values held.
  std::array<double, orb::kChebyshevMaxCoefficients> pc{};
  std::array<double, orb::kChebyshevMaxCoefficients> vc{};
  double tc = 2.0;
  double vtc = 2.0;
  int32_t np = 0;
  int32_t nv = 0;
};

// Three equally spaced nodes of a body's position (x, y, z, distance), metres.
struct OrbBodyCache {
  bool first_call = true;
  double anchor = 0.0;
  std::array<double, 3> t{0.0, 0.0, -1.0};
  std::array<std::array<double, 4>, 3> value{};
};

// Geometry and Legendre values of the latest gravity-field evaluation.
struct OrbGravityWork {
  int32_t degree = 0;  // degree of the full evaluation
  int32_t in_progress = -1;
  double r = 0.0, rho = 0.0, r2 = 0.0, rho2 = 0.0, r3 = 0.0;
  double theta = 0.0, cos_theta = 0.0, sin_theta = 0.0, inv_sin_theta = 0.0;
  double gm_r = 0.0, gm_r2 = 0.0, gm_r3 = 0.0;
  std::array<double, orb::kGravityDegree + 1> cos_m{};
  std::array<double, orb::kGravityDegree + 1> sin_m{};
  std::array<double, orb::kGravityDegree + 1> ratio_n{};  // (R/r)^n
  std::array<double, orb::kGravityDegree + 1> p_mm{};
  std::array<double, orb::kGravityDegree + 1> dp_mm{};
  std::array<double, orb::kGravityDegree + 1> d2p_mm{};
  std::array<std::array<double, 5>, 5> p_low{};  // [n][m], n, m <= 4
  std::array<std::array<double, 5>, 5> dp_low{};
  bool low_valid = false;
};

// Orientation and motion of the two-body propagation, reused by the second node.
struct OrbKeplerCache {
  double n = 0.0;
  double sqrt_gm_p = 0.0;
  std::array<double, 3> p{};
  std::array<double, 3> q{};
};

// Ocean-tide waves accepted from the tide-wave table in this prediction.
struct OrbOceanWaveState {
  bool first_call = true;
  int32_t accepted = 0;
  double water_density = 0.0;  // kg/m^3; 0 leaves the ocean-tide terms out
};

// Module-wide force parameters written by the prediction driver.
struct OrbForceParams {
  std::array<double, orb::kForceParameters> p{};      // P0..P8 empirical D0, Y0, B0, Dc, Yc, Bc, Ds, Ys, Bs
  std::array<double, orb::kForceParameters> scale{};  // w1..w15
  int32_t satellite = 0;
  int32_t shadow_override = -1;  // -1: the Earth-shadow test decides
};

// The force model's switches, fixed at 2, 1, 1, 2, 1, 0, 1.
struct OrbForceOptions {
  std::array<int32_t, 7> word{2, 1, 1, 2, 1, 0, 1};
};

// Estimated parameters: kind and index of each column.
struct OrbParamList {
  std::array<int32_t, orb::kParamListEntries> kind{};
  std::array<int32_t, orb::kParamListEntries> index{};
};
