// Solid Earth tides (and, from the tide-wave table, ocean tides) as corrections to the
// gravity coefficients of degrees 2 to 4, evaluated at the satellite.
#pragma once

#include <cstdint>

struct OrbContext;

// Adds the tidal acceleration (Earth-fixed, m/s^2) at the Earth-fixed position pos to acc.
// sun, moon: geocentric J2000 positions (x, y, z, distance); precession and nutation are
// stored column by column, rotation (Earth rotation with polar motion) row by row, so that
// r_ef = rotation * nutation * precession * r. p1, p2: pole coordinates (radians).
// Status of nothing; waves beyond the accepted run are ignored.
void SolidEarthTides(OrbContext& ctx, const double pos[3], const double sun[4], const double moon[4], double mjd,
                     double theta, const double precession[9], const double nutation[9], const double rotation[9],
                     double p1, double p2, int32_t tide_system, double acc[3], const uint8_t* waves);

// The corrections dC, dS (index n(n+1)/2 + m, degrees 2-4) that SolidEarthTides evaluates.
void SolidTideCoefficients(OrbContext& ctx, const double sun[4], const double moon[4], double mjd, double theta,
                           const double precession[9], const double nutation[9], const double rotation[9], double p1,
                           double p2, int32_t tide_system, const uint8_t* waves, double dc[15], double ds[15]);

// Coefficient corrections dC, dS (15 entries, index n(n+1)/2 + m) from the leading run of
// the tide-wave table's waves of degree <= max_degree above the threshold (cm).
void OceanTideCoefficients(OrbContext& ctx, int max_degree, double threshold, const double doodson[6], double* dc,
                           double* ds, const uint8_t* waves);
