// FixReport: the host's condensed view of one navigation fix, from which the NMEA
// sentences are written and the device clock is set.
#pragma once

#include <cstdint>

struct FixReport {
  uint16_t kind;    // 0
  uint16_t length;  // 236
  uint16_t year;    // years since 1900 (UTC)
  uint8_t month;    // 0-11
  uint8_t day;      // 1-31
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint16_t milliseconds;  // fraction of the GPS second x 1000, truncated
  int16_t leap_seconds;   // GPS-UTC offset used
  int16_t gps_week;
  uint32_t gps_second;  // whole seconds of week
  uint8_t quality;      // GGA quality: 0 none, 1 GPS, 2 differential, 6 estimated
  uint8_t fix_mode;     // 1 none, 2 2-D, 3 3-D
  double clock_drift;
  double clock_bias;
  double latitude;       // degrees, selected datum
  double longitude;      // degrees, selected datum
  double height;         // metres above the selected datum's ellipsoid
  double altitude;       // metres above mean sea level
  float speed;           // m/s; NaN when not known
  float vertical_speed;  // m/s
  float course;          // degrees true; NaN when not known
  float pdop;
  float hdop;
  float vdop;
  float fourth_dop;
  uint32_t accuracy[6];
  float diff_age;  // s
  uint16_t diff_station;
  uint8_t dgps_mode;
  uint8_t used_count;     // at most 16
  uint8_t in_view_count;  // at most 16
  uint8_t used_list[16];  // NMEA satellite numbers
  uint8_t in_view_list[16];
  int8_t elevation[16];  // degrees, -99 unknown
  uint16_t azimuth[16];  // degrees
  uint8_t signal_level[16];
};

inline constexpr uint16_t kFixReportLength = 236;
inline constexpr int kFixReportMaxSv = 16;
inline constexpr int8_t kFixReportUnknownElevation = -99;  // a satellite whose place is not known yet
