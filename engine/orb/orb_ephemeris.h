// The Chebyshev day table of the Sun, the Moon and the planets: record selection, the
// Chebyshev recurrences, body states about a centre, and the cached Sun and Moon.
#pragma once

#include <cstdint>

struct OrbContext;
struct OrbEphemerisBuffer;

namespace orb::eph {
// Day-table header fields (bytes of the table header).
inline constexpr int32_t kFirstJd = 3200;
inline constexpr int32_t kLastJd = 3208;
inline constexpr int32_t kDaysPerRecord = 3216;
inline constexpr int32_t kAuKm = 3224;
inline constexpr int32_t kEarthMoonRatio = 3232;
inline constexpr int32_t kFirstRecord = 3240;
inline constexpr int32_t kItemStart = 3244;  // 12 int32, 1-based
inline constexpr int32_t kItemCount = 3292;  // 12 int32
inline constexpr int32_t kItemSubIntervals = 3340;
inline constexpr int32_t kLibration = 3388;  // start, count, sub-intervals
inline constexpr int kItems = 12;            // 0-8 planets, 9 Moon, 10 Sun, 11 nutations
inline constexpr int kMoonItem = 9;
inline constexpr int kSunItem = 10;
inline constexpr int kNutationItem = 11;
// Astronomical unit of the Sun and Moon positions, metres.
inline constexpr double kAuMetres = 149597870000.0;
}  // namespace orb::eph

enum OrbBody : int {
  kBodyEarth = 3,
  kBodyMoon = 10,
  kBodySun = 11,
  kBodyBarycentre = 12,
  kBodyEarthMoonBarycentre = 13,
  kBodyNutations = 14,
  kBodyLibrations = 15,
};

// Whole and fractional part, the fraction in [0, 1).
void SplitJulianDate(double jd, double* whole, double* fraction);

// Components (and with mode 2 their rates) of one item at normalised time tau in [0, 1]
// of a record days long. At most 18 coefficients; the values are kept in the context.
void ChebyshevEval(OrbContext& ctx, const double* coefficients, double tau, double days, int32_t count,
                   int32_t components, int32_t sub_intervals, int mode, double* out);

// States of the wanted items (list: 0 none, 1 position, 2 position and velocity; 12
// entries, item 11 nutations, and librations as list[12]) and of the Sun into the
// reader's storage. 1 on success; status 14, 15 or 16 and nothing evaluated otherwise.
int ChebyshevRecord(OrbContext& ctx, double jd, const int32_t list[13], const OrbEphemerisBuffer& buffer);

// Position (AU) and velocity (AU/day) of target about centre (1-15). 1 on success.
int EphemerisBodyState(OrbContext& ctx, double jd, int target, int centre, const OrbEphemerisBuffer& buffer,
                       double out[6]);

// Quadratic through three equally spaced nodes (count 3); outside [t0, t2] out is kept.
void InterpolateTable(int count, int values, const double* t, const double* node_values, double epoch, double* out);

// Geocentric Sun and Moon at a TT MJD: x, y, z, distance in metres, from the context's day
// buffer through three cached nodes step_hours apart. A mode other than 2 sets status 32
// (Sun) or 19 (Moon) and goes on.
void SunPosition(OrbContext& ctx, int mode, double step_hours, double tt_mjd, double out[4]);
void MoonPosition(OrbContext& ctx, int mode, double step_hours, double tt_mjd, double out[4]);

// Planet 1-9 from mean elements at a GPS-time MJD: its GM (return value) and geocentric
// x, y, z, distance (metres), given the Sun's geocentric position. 0 for other numbers.
double PlanetPosition(int planet, double mjd, const double sun[3], double out[4]);
