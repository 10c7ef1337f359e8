// In-memory forms of the model file's blocks and their byte codecs. Decoding validates
// every count and index the module later uses; a block that fails is refused.
#pragma once

#include <array>
#include <cstdint>

#include "engine/orb/orb_model_layout.h"

struct OrbModelHeader {
  std::array<uint8_t, orb::model::kHeaderSize> bytes{};
};

uint8_t Orb_Header_Year(const OrbModelHeader& h);
uint8_t Orb_Header_Week(const OrbModelHeader& h);
int32_t Orb_Header_Eop_Offset(const OrbModelHeader& h);
int32_t Orb_Header_Eop_Prediction_Offset(const OrbModelHeader& h);
int32_t Orb_Header_Day_Table_Offset(const OrbModelHeader& h);
int32_t Orb_Header_Format(const OrbModelHeader& h);
uint8_t Orb_Header_Aged(const OrbModelHeader& h);

// Ocean-tide variations of polar motion and UT1 (142 circular terms on six arguments).
struct OrbOceanTideTable {
  std::array<double, orb::model::kOceanTideArguments> phase{};      // radians
  std::array<double, orb::model::kOceanTideArguments> rate{};       // radians per Julian century
  std::array<double, orb::model::kOceanTideArguments> quadratic{};  // radians per century squared
  std::array<int16_t, orb::model::kOceanTideTerms> c0{};            // 1e-8 arcsecond
  std::array<int16_t, orb::model::kOceanTideTerms> c1{};
  std::array<int16_t, orb::model::kOceanTideTerms> c2{};  // 1e-8 second, UT1 cosine
  std::array<int16_t, orb::model::kOceanTideTerms> c3{};  // UT1 sine
  // Multiplier of argument k for term j, stored plus 3 (0..6).
  std::array<std::array<uint8_t, orb::model::kOceanTideTerms>, orb::model::kOceanTideArguments> multiplier{};
};

// Nutation series: constant and rate terms, 14 linear arguments and up to 1365 terms.
struct OrbNutationTable {
  double longitude_constant = 0.0;  // arcseconds
  double obliquity_constant = 0.0;
  double longitude_rate = 0.0;  // arcseconds per Julian century
  double obliquity_rate = 0.0;
  std::array<double, orb::model::kNutationArguments> phase{};  // radians at J2000
  std::array<double, orb::model::kNutationArguments> rate{};   // radians per Julian century
  // Coefficient arrays a0..a7 (0.1 microarcsecond), see NutationSeries.
  std::array<std::array<int32_t, orb::model::kNutationMaxTerms>, orb::model::kNutationCoefficientArrays> coefficient{};
  int32_t term_count = 0;
  std::array<std::array<int8_t, orb::model::kNutationMaxTerms>, orb::model::kNutationArguments> multiplier{};
};

enum OrbEopColumn : int {
  kEopEpoch = 0,   // MJD, GPS time, ascending
  kEopXp = 1,      // radians
  kEopYp = 2,      // radians
  kEopUt1Utc = 3,  // days, zonal tides included
  kEopGpsUtc = 4,  // days
  kEopExtra1 = 5,  // reserved (the generator stores the celestial-pole offset dX, radians)
  kEopExtra2 = 6,  // reserved (dY, radians)
};

struct OrbEopTable {
  std::array<std::array<double, orb::model::kEopMaxRows>, orb::model::kEopColumns> column{};
  int32_t count = 0;
};

struct OrbEopPrediction {
  std::array<double, 5> xp{};  // a, b, c, d, e, arcseconds
  std::array<double, 5> yp{};
  double ut1_utc_ref = 0.0;   // seconds
  double ut1_utc_rate = 0.0;  // seconds per day
  double gps_utc = 0.0;       // seconds
  int32_t polar_ref_mjd = 0;
  int32_t ut1_ref_mjd = 0;
};

struct OrbGravityField {
  std::array<double, orb::model::kGravityCoefficients> c{};  // index n(n+1)/2 + m
  std::array<double, orb::model::kGravityCoefficients> s{};
  int32_t degree = 0;
  int32_t tide_system = 0;
};

// Header fields of the day table that the module uses to find a record.
struct OrbDayTableInfo {
  double start_jd = 0.0;
  double days_per_record = 0.0;
  int32_t first_record = 0;
};

// Decoders: 1 when the block's counts and indices are in range (the output is then
// filled), 0 when the block is refused.
int Orb_Decode_Ocean_Tide(const uint8_t* bytes, OrbOceanTideTable* out);
int Orb_Decode_Nutation(const uint8_t* bytes, OrbNutationTable* out);
int Orb_Decode_Eop_Table(const uint8_t* bytes, OrbEopTable* out);
int Orb_Decode_Eop_Prediction(const uint8_t* bytes, OrbEopPrediction* out);
int Orb_Decode_Gravity(const uint8_t* bytes, OrbGravityField* out);
int Orb_Decode_Satellite_Count(const uint8_t* bytes, int32_t* count);
int Orb_Decode_Day_Table_Info(const uint8_t* table_header, OrbDayTableInfo* out);

// Encoders write the whole block (bytes not used are zero).
void Orb_Encode_Ocean_Tide(const OrbOceanTideTable& table, uint8_t* bytes);
void Orb_Encode_Nutation(const OrbNutationTable& table, uint8_t* bytes);
void Orb_Encode_Eop_Table(const OrbEopTable& table, uint8_t* bytes);
void Orb_Encode_Eop_Prediction(const OrbEopPrediction& prediction, uint8_t* bytes);
void Orb_Encode_Gravity(const OrbGravityField& field, uint8_t* bytes);
