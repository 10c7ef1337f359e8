// Constants of the engine's arithmetic, each defined once with the document that fixes it.
#pragma once

#include <cstdint>

// One GPS week, s (IS-GPS-200, 3.3.4: the time of week counts from 0 to 604799).
inline constexpr int32_t kSecondsPerWeek = 604800;
inline constexpr double kWeekSeconds = kSecondsPerWeek;  // the same, for floating-point time
inline constexpr int32_t kHalfWeek = kSecondsPerWeek / 2;
// The height (m above the ellipsoid) the engine takes before it knows one: its no-fix sets' and
// the three-satellite start's.
inline constexpr double kStartHeightM = 150.0;
// Whole GPS seconds since the GPS epoch that hold a time: above week 1024, second 0 (at or below
// means "no time"), below week kGpsWeekMaxValid, second 0. The stored records count GPS seconds
// in a signed 32-bit field; the last week that field holds whole (week 3550, 19 January 2048)
// bounds the time the engine keeps, well past the 2038 rollover of the broadcast week.
inline constexpr int32_t kGpsWeekMaxValid = 3550;
inline constexpr int64_t kGpsSecondsNoTime = 619315200;
inline constexpr int64_t kGpsSecondsMaxValid = static_cast<int64_t>(kGpsWeekMaxValid) * kSecondsPerWeek;
static_assert(kGpsSecondsMaxValid <= INT32_MAX);

// Speed of light in vacuum, m/s (IS-GPS-200, 20.3.4.3; exact by the SI definition of the metre).
inline constexpr double kSpeedOfLight = 299792458.0;

// The value of pi that the orbit arithmetic must use (IS-GPS-200, 20.3.3.4.3 and 20.3.3.5.2.1);
// it differs from the mathematical pi (std::numbers::pi) in the 14th digit.
inline constexpr double kGpsPi = 3.1415926535898;

// Tracking channels of the baseband: one measurement slot and one solution slot per channel.
inline constexpr int kNumChannels = 16;

// The lowest height a receiver on the ground can have, in metres above mean sea level or the
// ellipsoid alike: the Dead Sea shore lies about 430 m below sea level, and the geoid lies up to
// about 110 m from the ellipsoid. A solution below it is wrong; one above it may be right.
inline constexpr double kLowestGroundHeightM = -600.0;

// The largest HDOP at which a solution's geometry carries a horizontal fix: beyond it the ranges
// meet at so flat an angle (three satellites nearly on one line) that a metre of range error moves
// the position by tens of metres, and the position is the filter's carry rather than a measurement.
inline constexpr float kMaxFixHdop = 30.0f;
