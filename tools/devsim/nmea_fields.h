// Field-level reading of checksummed NMEA 0183 sentences, shared by the sentence readers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace devsim {

// "$...*hh" with the right checksum; *star is the index of the '*'.
bool Nmea_Checksum_Ok(const std::string& line, size_t* star);
// The comma-separated fields of a sentence body (between '$' and '*').
std::vector<std::string> Nmea_Split_Fields(const std::string& body);
// A whole field as a finite number.
bool Nmea_Parse_Number(const std::string& field, double* out);
// A whole field of at most three digits in lo..hi.
bool Nmea_Parse_Int(const std::string& field, int lo, int hi, int* out);
// "ddmm.mmmm" / "dddmm.mmmm" with its hemisphere letter -> signed degrees.
bool Nmea_Parse_Angle(const std::string& value, const std::string& hemisphere, double max_deg, char positive,
                      char negative, double* out);
// "hhmmss[.sss]" -> seconds of the day.
bool Nmea_Parse_Utc(const std::string& field, double* seconds_of_day);
// GPS minus UTC (whole seconds) at a UTC time in seconds since 1970, from the history of leap
// seconds: a day that starts after a leap second counts the new value from its first second.
int Nmea_Gps_Minus_Utc(double unix_s);
// A stamp (UTC seconds since 1970, as day * 86400 + seconds of the day: a leap second inserted at
// the day's end reads 86400 s into it) on GPS time, which runs on through leap seconds.
double Nmea_Stamp_On_Gps_Time(double unix_s, double seconds_of_day);

}  // namespace devsim
