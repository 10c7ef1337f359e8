// NMEA 0183 sentences (GGA, GSA, GSV, RMC, VTG) written from a FixReport.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_constants.h"
#include "engine/sentences/fix_report.h"

inline constexpr double kNmeaMaxSpeed = 515.0;     // m/s; above it no sentence is written
inline constexpr double kNmeaMaxHeight = 18270.0;  // m
inline constexpr double kKnotsPerMps = 1.942795467;
inline constexpr uint8_t kNmeaQualityEstimated = 6;  // GGA quality of a position estimated without a fix

// A set carries a position, speed and course only for a fix (mode 2 or 3) or an estimated position
// (quality 6, which says so in every sentence). Any other set says "no fix" in every field a reader
// looks at: empty position, altitude, speed and course, no satellite used, no dilutions. A fix
// whose speed or course is not known (NaN) leaves that field empty.
bool Nmea_Report_Has_Position(const FixReport& report);

// A report's time is one the engine knows from GPS week 1 up to kGpsWeekMaxValid (January 2048):
// until it has a week it counts from week 0 (January 1980) or just before, and then the time and
// date fields stay empty.
bool Nmea_Report_Has_Time(const FixReport& report);

// NMEA magnitude of an angle in degrees: |degrees| x 100 + minutes.
double Host_To_Nmea_Angle(double degrees);

// NMEA satellite number: GPS PRN 1-32 as is, SBAS PRN 120-138 as 33-51, others 0.
int Host_Nmea_Sv_Number(int prn);

// The epoch's framed sentences in output order, or none when the fix breaks the limits.
std::vector<std::string> Host_Build_Nmea_Sentences(const FixReport& report);

// The sentence bodies (without "$", checksum and CR LF), one function per type.
std::string Nmea_Gga_Body(const FixReport& r);
std::string Nmea_Gsa_Body(const FixReport& r);
std::vector<std::string> Nmea_Gsv_Bodies(const FixReport& r);
std::string Nmea_Rmc_Body(const FixReport& r);
std::string Nmea_Vtg_Body(const FixReport& r);
