// The model file's day table: Chebyshev records of the Sun, the Earth-Moon barycentre,
// the geocentric Moon and the planets, fitted to liberfa's ephemerides.
#pragma once

#include <cstdint>
#include <vector>

namespace orbgen {

// Days covered by one record.
inline constexpr double kDayRecordDays = 32.0;

// Barycentric (geocentric for the Moon) position in km, mean equator and equinox of J2000,
// of body item 0-10 (0-8 Mercury..Pluto, 2 the Earth-Moon barycentre, 9 Moon, 10 Sun) at a
// TDB Julian date; false for an item the table does not carry (Pluto).
bool SourcePosition(int item, double jd, double km[3]);

// Table header (3400 bytes) and `records` records from first_jd, appended to out.
void AppendDayTable(double first_jd, int32_t records, std::vector<uint8_t>* out);

}  // namespace orbgen
