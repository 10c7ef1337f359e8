// Solar radiation pressure from the model file's satellite table, the Earth's and the
// Moon's shadow, and the Sun's angles against the orbit plane.
#pragma once

#include <cstdint>

struct OrbContext;

namespace orb::srp {
inline constexpr double kAuMetres = 149597870000.0;
inline constexpr double kMoonRadius = 1738000.0;
inline constexpr double kSunRadius = 696000000.0;
inline constexpr double kShadowRadius = 6367395.1;
// Satellite-table record fields.
inline constexpr int32_t kRecordMass = 16;
inline constexpr int32_t kRecordD0 = 32;
inline constexpr int32_t kRecordY0 = 40;
inline constexpr int32_t kRecordB0 = 48;
inline constexpr int32_t kRecordId = 72;
inline constexpr int32_t kRecordBlock = 76;
inline constexpr int32_t kRecordType = 84;
}  // namespace orb::srp

// Adds the radiation-pressure acceleration of satellite `id` (state: x, y, z, vx, vy, vz;
// sun: x, y, z, distance) to acc and writes the Sun-distance factor (1 AU / |S - r|)^2.
// An empty table (or a Sun record without distance) adds nothing and writes no factor; an identifier not in the table
// writes the factor only. Status 28 before MJD 50000; status 41 (and no model term) for a mass of 0 or, with type 9, a
// Sun in the orbit plane.
void RadiationPressure(OrbContext& ctx, double mjd, int32_t id, const double state[6], const double sun[4],
                       const double y_axis[3], double u, double beta, double u_sun, double acc[3], double* factor,
                       const uint8_t* table, int32_t count);

// 1 when the position is in the Earth's cylindrical shadow.
int EarthShadow(const double pos[3], const double sun[4]);

// Visible fraction of the Sun's disc behind the Moon, the eclipsed fraction of its
// diameter and the contact distances d1, d2 (radians).
void MoonShadow(const double pos[3], const double moon[4], const double sun[4], double* visible, double* magnitude,
                double* d1, double* d2);

// The Sun's elevation above the orbit plane and its argument counted from the node.
void SunOrbitAngles(const double sun[4], const double state[6], double* beta, double* u_sun);

// Argument of latitude of a state, radians.
double ArgumentOfLatitude(const double state[6]);
