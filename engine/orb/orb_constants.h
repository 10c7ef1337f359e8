// Physical and calendar constants of the orbit-prediction module, each with its source.
#pragma once

#include <cstdint>

namespace orb {

// Earth's GM, m^3/s^2 (JGM-3, Tapley et al. 1996; also the GPS orbit fits' value).
inline constexpr double kGm = 3.986004415e14;
// TT - GPS = (TT - TAI) + (TAI - GPS) = 32.184 s + 19 s (IAU 1991 / GPS ICD-200).
inline constexpr double kTtMinusGpsSeconds = 51.184;
inline constexpr double kTtMinusGpsDays = 0.0005924074074074074;
// GPS - TAI offset, seconds (GPS ICD-200: GPS time was UTC at 1980-01-06, TAI - UTC = 19 s).
inline constexpr double kTaiMinusGpsSeconds = 19.0;
// MJD of the start of GPS week 0 (1980-01-06) and of GPS week 1024 (1999-08-22), the module's week 0.
inline constexpr double kMjdGpsWeek0 = 44244.0;
inline constexpr double kMjdModuleWeek0 = 51412.0;
// J2000.0 as an MJD, days per Julian century (IAU 1976 system).
inline constexpr double kMjdJ2000 = 51544.5;
inline constexpr double kDaysPerCentury = 36525.0;
inline constexpr double kCenturiesPerDay = 2.7378507871321e-05;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr int32_t kSecondsPerWeek = 604800;
// Weeks taken off the receiver's full GPS week to get the module week.
inline constexpr int kModuleWeekOffset = 1024;
// Seconds from module time 0 to 2000-01-06 00:00 GPS time (137 days), the model file's year 0 week 0.
inline constexpr int32_t kModelEpochOffsetSeconds = 11836800;
// Angle conversions (exact definitions rounded to double).
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kArcsecToRad = 4.84813681109537e-06;
// MJD to JD.
inline constexpr double kJdMinusMjd = 2400000.5;

}  // namespace orb
