// Module-wide values that live through one prediction: the shadow event lists and the
// breakpoint table of the arc corrections.
#pragma once

#include <array>
#include <cstdint>

namespace orb::shadow {
inline constexpr int kMaxMoonEvents = 15;
inline constexpr int kMaxPassages = 10;
inline constexpr int kMaxSegments = 10;
}  // namespace orb::shadow

// Contacts with the Moon's shadow seen in the final pass (the latest arc that had any).
struct OrbMoonShadowEvents {
  int32_t started = 0;
  int32_t satellite_count = 0;
  int32_t satellite = 0;
  int32_t event_count = 0;
  std::array<int32_t, orb::shadow::kMaxMoonEvents> code{};
  std::array<double, orb::shadow::kMaxMoonEvents> time{};
  std::array<double, orb::shadow::kMaxMoonEvents> depth{};
};

// Earth-shadow entries and exits of the satellite predicted, listed in the final pass.
struct OrbEarthShadowEvents {
  int32_t satellite_count = 0;
  int32_t satellite = 0;
  int32_t eclipse_count = 0;
  std::array<double, orb::shadow::kMaxPassages> entry{};
  std::array<double, orb::shadow::kMaxPassages> exit{};
  int32_t valid = 0;
  int32_t single = 1;
};

struct OrbBreakpointTable {
  std::array<double, orb::shadow::kMaxSegments> start{};
  std::array<double, orb::shadow::kMaxSegments> end{};
  int32_t count = 0;
  bool armed = true;  // the sample-count test runs once per prediction
};

// Cursor of the prediction pass, kept between calls (extension thread only).
struct OrbPassState {
  uint8_t cursor = 0;
  uint8_t order_built = 0;
  uint8_t new_fit_seen = 0;
  uint8_t in_pass = 0;
  uint8_t work_done = 0;
  std::array<uint8_t, 32> order{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
};

struct OrbPredictionShared {
  OrbPassState pass;
  OrbEarthShadowEvents earth;
  OrbBreakpointTable breakpoints;
};
