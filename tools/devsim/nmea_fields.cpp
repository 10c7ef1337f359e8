/*
 * Turns the text of one sentence into checked values: the checksum test finds the '*', the body
 * before it is split at commas, and the parsers convert single fields. The parsers return false on
 * a bad field and leave their output untouched, so a caller's default survives. The angle and time
 * parsers build on the number and integer ones. The last two functions move a UTC stamp to GPS
 * time with the engine's leap second table.
 */
#include "tools/devsim/nmea_fields.h"

#include <cmath>
#include <cstdlib>

#include "engine/timegeo/gps_time.h"

namespace devsim {

// Writes *star even on failure (npos when there is no '*'), so use it after a true result. The XOR
// runs over the characters between '$' and '*', both left out.
bool Nmea_Checksum_Ok(const std::string& line, size_t* star) {
  *star = line.rfind('*');
  if (line.empty() || line[0] != '$' || *star == std::string::npos || *star + 3 != line.size()) return false;
  unsigned x = 0;
  for (size_t i = 1; i < *star; ++i) x ^= static_cast<unsigned char>(line[i]);
  const std::string hex = line.substr(*star + 1);
  char* end = nullptr;
  const unsigned long given = std::strtoul(hex.c_str(), &end, 16);
  return end == hex.c_str() + hex.size() && given == x;
}

// Empty fields keep their place: "A,,B" gives three fields, and an empty body gives one empty
// field.
std::vector<std::string> Nmea_Split_Fields(const std::string& body) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = body.find(',', start);
    fields.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

bool Nmea_Parse_Number(const std::string& field, double* out) {
  if (field.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(field.c_str(), &end);
  // A half-read field such as "12x" fails here, as do "inf", "nan" and overflow.
  if (end != field.c_str() + field.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool Nmea_Parse_Int(const std::string& field, int lo, int hi, int* out) {
  // Three digits at most keep v at 999 or less, so the sum below cannot overflow.
  if (field.empty() || field.size() > 3) return false;
  int v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool Nmea_Parse_Angle(const std::string& value, const std::string& hemisphere, double max_deg, char positive,
                      char negative, double* out) {
  double v = 0;
  if (!Nmea_Parse_Number(value, &v) || v < 0 || hemisphere.size() != 1) return false;
  // 4807.038 N: floor(48.07) is 48 degrees, 7.038 minutes remain, giving 48.1173. The limit is
  // tested before the sign, so it holds for both hemispheres.
  const double degrees = std::floor(v / 100.0);
  const double minutes = v - degrees * 100.0;
  if (minutes >= 60.0) return false;
  double angle = degrees + minutes / 60.0;
  if (angle > max_deg) return false;
  if (hemisphere[0] == negative) {
    angle = -angle;
  } else if (hemisphere[0] != positive) {
    return false;
  }
  *out = angle;
  return true;
}

bool Nmea_Parse_Utc(const std::string& field, double* seconds_of_day) {
  if (field.size() < 6) return false;
  int h = 0, m = 0;
  double s = 0;
  // The digit test on field[4] refuses a sign or blank that strtod would take. Seconds below 61
  // admit a leap second: 235960 gives 86400.
  if (!Nmea_Parse_Int(field.substr(0, 2), 0, 23, &h) || !Nmea_Parse_Int(field.substr(2, 2), 0, 59, &m) ||
      !Nmea_Parse_Number(field.substr(4), &s) || field[4] < '0' || field[4] > '9' || !(s >= 0 && s < 61)) {
    return false;
  }
  *seconds_of_day = h * 3600.0 + m * 60.0 + s;
  return true;
}

int Nmea_Gps_Minus_Utc(double unix_s) {
  // Looking 60 s ahead starts the search at or above the wanted count; going down makes the larger
  // of two matches win.
  const double u = std::floor(unix_s) - static_cast<double>(kGpsEpochUnix);
  // The count L with GPS time u + L counting L: the larger one where two do (the inserted second
  // is counted with the old value, the new day's first second with the new).
  for (int leap = Time_Get_Leap_Seconds(u + 60.0); leap > 0; --leap) {
    if (Time_Get_Leap_Seconds(u + leap) == leap) return leap;
  }
  return 0;
}

double Nmea_Stamp_On_Gps_Time(double unix_s, double seconds_of_day) {
  // 23:59:60 is counted with the day's own value, one second before the next day's first.
  const bool inserted = seconds_of_day >= 86400.0;
  // The inserted second and the next midnight share one unix_s. When the count goes from 17 to 18,
  // stepping back a second gives the first 17 and the second 18, so they stay one second apart.
  return unix_s + Nmea_Gps_Minus_Utc(inserted ? unix_s - 1.0 : unix_s);
}

}  // namespace devsim
