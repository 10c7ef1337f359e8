// Builds the blocks of the model file "ORBT000A" from the reference tables and writes a
// complete file for a date range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/orb/orb_model_blocks.h"
#include "tools/orbgen/orbgen_data.h"

namespace orbgen {

// Nutation series with its 14 arguments made linear (tangent) at a TT MJD; the constant
// terms are 0 and the rate terms the IAU 2000 precession-rate corrections.
OrbNutationTable BuildNutation(const OrbData& data, double centre_mjd);
// Ocean-tide series: each constituent as two circular terms on (GMST + pi, l, l', F, D,
// Om); gps_minus_ut1_s shifts the sidereal argument to the GPS-time MJD the module uses.
// False when a coefficient does not fit its 16-bit field.
bool BuildOceanTide(const OrbData& data, double gps_minus_ut1_s, OrbOceanTideTable* table);
// JGM-3 to degree 12, scaled to the module's reference radius 6378137 m.
OrbGravityField BuildGravity(const OrbData& data);
// Daily rows (or every k-th day to stay within 400) from from_mjd to to_mjd.
OrbEopTable BuildEopTable(const OrbData& data, int32_t from_mjd, int32_t to_mjd);
// Bulletin-A-style prediction fitted to the year of data that ends at to_mjd.
OrbEopPrediction BuildEopPrediction(const OrbData& data, int32_t to_mjd);
// Satellite records for PRN 1-32 from the satellite list nearest before the date.
std::vector<uint8_t> BuildSatelliteTable(const OrbData& data, int32_t mjd);

struct ModelOptions {
  int32_t from_mjd = 0;  // first EOP row (UTC date)
  int32_t to_mjd = 0;    // last EOP row and the model's issue date
};

// The whole file; false with a message when the range cannot be served.
bool BuildModelFile(const OrbData& data, const ModelOptions& options, std::vector<uint8_t>* file, std::string* error);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// MJD of a "YYYY-MM-DD" date; false when malformed.
bool ParseDate(const std::string& text, int32_t* mjd);

}  // namespace orbgen
