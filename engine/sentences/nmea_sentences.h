// NMEA 0183 sentences (GGA, GSA, GSV, RMC, VTG) written from a FixReport.
#pragma once

#include <string>
#include <vector>

#include "engine/sentences/fix_report.h"

inline constexpr double kNmeaMaxSpeed = 515.0;     // m/s; above it no sentence is written
inline constexpr double kNmeaMaxHeight = 18270.0;  // m
inline constexpr double kKnotsPerMps = 1.942795467;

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
