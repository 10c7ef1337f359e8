// Broadcast (Klobuchar) ionospheric delay on L1.
#pragma once
#include <cstdint>

#include "engine/timegeo/geo_local.h"
#include "engine/base/nav_records.h"

// tow in s; lat, lon in rad; alpha and beta are the eight broadcast coefficients as raw
// two's-complement counts (alpha0-3 scaled 2^-30, 2^-27, 2^-24, 2^-24; beta0-3 scaled
// 2^11, 2^14, 2^16, 2^16). Returns the delay in metres.
float Iono_Calc_Klobuchar(double tow, double lat, double lon, const ElAzAngle* az, const ElAzAngle* el,
                          const int8_t alpha[4], const int8_t beta[4]);

// Same with the broadcast ionosphere record.
float Iono_Calc_Klobuchar(double tow, double lat, double lon, const ElAzAngle* az, const ElAzAngle* el,
                          const IonoParams* iono);
