// Byte layout of the model file "ORBT000A": header, five fixed blocks, two optional
// Earth-orientation blocks and the day table, all little-endian.
#pragma once

#include <cstdint>

namespace orb::model {

inline constexpr int32_t kFormatNumber = 2454;
inline constexpr int32_t kWithdrawnFormat = -1;

// Header fields.
inline constexpr int32_t kHeaderSize = 256;
inline constexpr int32_t kHeaderYear = 12;
inline constexpr int32_t kHeaderWeek = 13;
inline constexpr int32_t kHeaderEopOffset = 16;
inline constexpr int32_t kHeaderEopPredictionOffset = 20;
inline constexpr int32_t kHeaderDayTableOffset = 24;
inline constexpr int32_t kHeaderFormat = 28;
inline constexpr int32_t kHeaderAged = 32;

// Fixed blocks, in file order from offset 0.
inline constexpr int32_t kSatelliteTableOffset = 256;
inline constexpr int32_t kSatelliteTableSize = 3080;
inline constexpr int32_t kOceanTideOffset = 3336;
inline constexpr int32_t kOceanTideSize = 2280;
inline constexpr int32_t kNutationOffset = 5616;
inline constexpr int32_t kNutationSize = 63056;
inline constexpr int32_t kTideWaveOffset = 68672;
inline constexpr int32_t kTideWaveSize = 424;
inline constexpr int32_t kGravityOffset = 69096;
inline constexpr int32_t kGravitySize = 1472;
inline constexpr int32_t kFixedPartSize = 70568;
static_assert(kSatelliteTableOffset == kHeaderSize);
static_assert(kOceanTideOffset == kSatelliteTableOffset + kSatelliteTableSize);
static_assert(kNutationOffset == kOceanTideOffset + kOceanTideSize);
static_assert(kTideWaveOffset == kNutationOffset + kNutationSize);
static_assert(kGravityOffset == kTideWaveOffset + kTideWaveSize);
static_assert(kFixedPartSize == kGravityOffset + kGravitySize);

// Optional blocks and the day table.
inline constexpr int32_t kEopTableSize = 22408;
inline constexpr int32_t kEopPredictionSize = 112;
inline constexpr int32_t kDayTableHeaderSize = 3400;
inline constexpr int32_t kDayRecordSize = 6608;
inline constexpr int32_t kDayTableStart = 3200;  // double, start Julian date
inline constexpr int32_t kDayTableSpan = 3216;   // double, days per record
inline constexpr int32_t kDayTableFirst = 3240;  // int32, number of the first record
static_assert(kDayRecordSize == 826 * 8);

// Satellite table: 32 records of 96 bytes, then the record count.
inline constexpr int32_t kSatelliteRecordSize = 96;
inline constexpr int32_t kSatelliteCount = 3072;
inline constexpr int32_t kMaxSatellites = 32;

// Ocean-tide Earth-orientation series.
inline constexpr int kOceanTideArguments = 6;
inline constexpr int kOceanTideTerms = 142;
inline constexpr int32_t kOceanPhase = 0;
inline constexpr int32_t kOceanRate = 48;
inline constexpr int32_t kOceanQuadratic = 96;
inline constexpr int32_t kOceanC0 = 288;
inline constexpr int32_t kOceanC1 = 572;
inline constexpr int32_t kOceanC2 = 856;
inline constexpr int32_t kOceanC3 = 1140;
inline constexpr int32_t kOceanMultipliers = 1424;
inline constexpr int kOceanMultiplierBias = 3;
static_assert(kOceanMultipliers + kOceanTideArguments * kOceanTideTerms + 4 == kOceanTideSize);

// Nutation series.
inline constexpr int kNutationArguments = 14;
inline constexpr int kNutationMaxTerms = 1365;
inline constexpr int kNutationCoefficientArrays = 8;
inline constexpr int32_t kNutationLongitudeConstant = 0;
inline constexpr int32_t kNutationObliquityConstant = 8;
inline constexpr int32_t kNutationLongitudeRate = 16;
inline constexpr int32_t kNutationObliquityRate = 24;
inline constexpr int32_t kNutationPhase = 32;
inline constexpr int32_t kNutationRate = 144;
inline constexpr int32_t kNutationCoefficients = 256;
inline constexpr int32_t kNutationTermCount = 43936;
inline constexpr int32_t kNutationMultipliers = 43944;
static_assert(kNutationCoefficients + kNutationCoefficientArrays * kNutationMaxTerms * 4 == kNutationTermCount);
static_assert(kNutationMultipliers + kNutationArguments * kNutationMaxTerms + 2 == kNutationSize);

// Tide-wave block: the part kept in reserve and restored before each prediction.
inline constexpr int32_t kTideWaveReserveOffset = 288;
inline constexpr int32_t kTideWaveReserveSize = 96;

// Gravity field.
inline constexpr int kGravityMaxDegree = 12;
inline constexpr int kGravityCoefficients = 91;  // (12 + 1)(12 + 2) / 2
inline constexpr int32_t kGravityC = 0;
inline constexpr int32_t kGravityS = 728;
inline constexpr int32_t kGravityDegree = 1456;
inline constexpr int32_t kGravityTideSystem = 1464;
inline constexpr int kGravityC20Index = 3;

// Earth-orientation table: seven columns of 400 doubles and the row count.
inline constexpr int kEopMaxRows = 400;
inline constexpr int kEopColumns = 7;
inline constexpr int32_t kEopRowCount = 22400;
static_assert(kEopColumns * kEopMaxRows * 8 == kEopRowCount);

}  // namespace orb::model
