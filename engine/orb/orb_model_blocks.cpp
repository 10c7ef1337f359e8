/*
 * Converts the model file's blocks between their little-endian bytes and the structures used in
 * memory, field by field, so structure padding has no influence on the file. Each decoder tests
 * the counts and limits it relies on before it writes its output, and a refused block therefore
 * leaves the output as it was. The encoders mirror the same offsets and do no range checks, so an
 * offset changed on one side must change on the other too. The header is the exception: it stays
 * as raw bytes and its fields are decoded on request.
 */
#include "engine/orb/orb_model_blocks.h"

#include <cmath>
#include <cstring>

#include "engine/orb/orb_le.h"

namespace m = orb::model;

// The header getters read the raw bytes at each call, so a field patched in the byte array is seen
// at once with no second copy to update.
uint8_t Orb_Header_Year(const OrbModelHeader& h) { return h.bytes[m::kHeaderYear]; }
uint8_t Orb_Header_Week(const OrbModelHeader& h) { return h.bytes[m::kHeaderWeek]; }
int32_t Orb_Header_Eop_Offset(const OrbModelHeader& h) { return orb::GetI32(&h.bytes[m::kHeaderEopOffset]); }
int32_t Orb_Header_Eop_Prediction_Offset(const OrbModelHeader& h) {
  return orb::GetI32(&h.bytes[m::kHeaderEopPredictionOffset]);
}
int32_t Orb_Header_Day_Table_Offset(const OrbModelHeader& h) { return orb::GetI32(&h.bytes[m::kHeaderDayTableOffset]); }
int32_t Orb_Header_Format(const OrbModelHeader& h) { return orb::GetI32(&h.bytes[m::kHeaderFormat]); }
uint8_t Orb_Header_Aged(const OrbModelHeader& h) { return h.bytes[m::kHeaderAged]; }

namespace {

// Argument polynomials feed fixed-point conversions: their terms must be finite and of a
// size no real series has exceeded by orders of magnitude.
constexpr double kMaxOceanTerm = 1e12;     // radians (per century, squared)
constexpr double kMaxNutationPhase = 1e3;  // radians
constexpr double kMaxNutationRate = 1e5;   // radians per Julian century

// The limit itself is accepted; NaN and both infinities are refused.
bool Bounded(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

}  // namespace

// Works in two passes: the first only checks, the second only copies, so a bad value in the last
// argument cannot leave a half-filled table.
int Orb_Decode_Ocean_Tide(const uint8_t* b, OrbOceanTideTable* out) {
  for (int k = 0; k < m::kOceanTideArguments; ++k) {
    if (!Bounded(orb::GetF64(b + m::kOceanPhase + 8 * k), kMaxOceanTerm) ||
        !Bounded(orb::GetF64(b + m::kOceanRate + 8 * k), kMaxOceanTerm) ||
        !Bounded(orb::GetF64(b + m::kOceanQuadratic + 8 * k), kMaxOceanTerm)) {
      return 0;
    }
    for (int j = 0; j < m::kOceanTideTerms; ++j) {
      // The byte is unsigned, so the upper limit is the only test needed. With a bias of 3, byte 0
      // stands for -3, byte 6 for +3, and byte 7 is refused.
      if (b[m::kOceanMultipliers + k * m::kOceanTideTerms + j] > 2 * m::kOceanMultiplierBias) {
        return 0;
      }
    }
  }
  for (int k = 0; k < m::kOceanTideArguments; ++k) {
    out->phase[k] = orb::GetF64(b + m::kOceanPhase + 8 * k);
    out->rate[k] = orb::GetF64(b + m::kOceanRate + 8 * k);
    out->quadratic[k] = orb::GetF64(b + m::kOceanQuadratic + 8 * k);
    for (int j = 0; j < m::kOceanTideTerms; ++j) {
      // The multiplier is kept with its bias, so whoever uses the table has to subtract it.
      out->multiplier[k][j] = b[m::kOceanMultipliers + k * m::kOceanTideTerms + j];
    }
  }
  for (int j = 0; j < m::kOceanTideTerms; ++j) {
    out->c0[j] = orb::GetI16(b + m::kOceanC0 + 2 * j);
    out->c1[j] = orb::GetI16(b + m::kOceanC1 + 2 * j);
    out->c2[j] = orb::GetI16(b + m::kOceanC2 + 2 * j);
    out->c3[j] = orb::GetI16(b + m::kOceanC3 + 2 * j);
  }
  return 1;
}

void Orb_Encode_Ocean_Tide(const OrbOceanTideTable& t, uint8_t* b) {
  // Clears the whole block first, so b must have room for kOceanTideSize bytes and any gap between
  // fields has a fixed content.
  std::memset(b, 0, m::kOceanTideSize);
  for (int k = 0; k < m::kOceanTideArguments; ++k) {
    orb::PutF64(b + m::kOceanPhase + 8 * k, t.phase[k]);
    orb::PutF64(b + m::kOceanRate + 8 * k, t.rate[k]);
    orb::PutF64(b + m::kOceanQuadratic + 8 * k, t.quadratic[k]);
    for (int j = 0; j < m::kOceanTideTerms; ++j) {
      b[m::kOceanMultipliers + k * m::kOceanTideTerms + j] = t.multiplier[k][j];
    }
  }
  for (int j = 0; j < m::kOceanTideTerms; ++j) {
    orb::PutI16(b + m::kOceanC0 + 2 * j, t.c0[j]);
    orb::PutI16(b + m::kOceanC1 + 2 * j, t.c1[j]);
    orb::PutI16(b + m::kOceanC2 + 2 * j, t.c2[j]);
    orb::PutI16(b + m::kOceanC3 + 2 * j, t.c3[j]);
  }
}

int Orb_Decode_Nutation(const uint8_t* b, OrbNutationTable* out) {
  const int32_t count = orb::GetI32(b + m::kNutationTermCount);
  // Zero terms is a valid, empty series, and a completely full table is accepted too. The count
  // has to be tested because the arrays have a fixed size.
  if (count < 0 || count > m::kNutationMaxTerms) {
    return 0;
  }
  for (int k = 0; k < m::kNutationArguments; ++k) {
    if (!Bounded(orb::GetF64(b + m::kNutationPhase + 8 * k), kMaxNutationPhase) ||
        !Bounded(orb::GetF64(b + m::kNutationRate + 8 * k), kMaxNutationRate)) {
      return 0;
    }
  }
  // Everything that can cause a refusal has been tested by now, so the output can be filled
  // directly. The limits apply to the argument phases and rates, not to these four terms.
  out->longitude_constant = orb::GetF64(b + m::kNutationLongitudeConstant);
  out->obliquity_constant = orb::GetF64(b + m::kNutationObliquityConstant);
  out->longitude_rate = orb::GetF64(b + m::kNutationLongitudeRate);
  out->obliquity_rate = orb::GetF64(b + m::kNutationObliquityRate);
  for (int k = 0; k < m::kNutationArguments; ++k) {
    out->phase[k] = orb::GetF64(b + m::kNutationPhase + 8 * k);
    out->rate[k] = orb::GetF64(b + m::kNutationRate + 8 * k);
    // Copies all the slots, including those beyond term_count, so decoding and encoding again
    // keeps the unused tail.
    for (int j = 0; j < m::kNutationMaxTerms; ++j) {
      // These multipliers are signed bytes without a bias, unlike the ocean-tide ones: byte 0xFF
      // is -1.
      out->multiplier[k][j] = static_cast<int8_t>(b[m::kNutationMultipliers + k * m::kNutationMaxTerms + j]);
    }
  }
  for (int a = 0; a < m::kNutationCoefficientArrays; ++a) {
    for (int j = 0; j < m::kNutationMaxTerms; ++j) {
      // One coefficient array is stored whole before the next. With 1365 slots per array, term 0
      // of array 1 lies 4 * 1365 = 5460 bytes into the coefficients.
      out->coefficient[a][j] = orb::GetI32(b + m::kNutationCoefficients + 4 * (a * m::kNutationMaxTerms + j));
    }
  }
  out->term_count = count;
  return 1;
}

void Orb_Encode_Nutation(const OrbNutationTable& t, uint8_t* b) {
  std::memset(b, 0, m::kNutationSize);
  orb::PutF64(b + m::kNutationLongitudeConstant, t.longitude_constant);
  orb::PutF64(b + m::kNutationObliquityConstant, t.obliquity_constant);
  orb::PutF64(b + m::kNutationLongitudeRate, t.longitude_rate);
  orb::PutF64(b + m::kNutationObliquityRate, t.obliquity_rate);
  for (int k = 0; k < m::kNutationArguments; ++k) {
    orb::PutF64(b + m::kNutationPhase + 8 * k, t.phase[k]);
    orb::PutF64(b + m::kNutationRate + 8 * k, t.rate[k]);
    for (int j = 0; j < m::kNutationMaxTerms; ++j) {
      b[m::kNutationMultipliers + k * m::kNutationMaxTerms + j] = static_cast<uint8_t>(t.multiplier[k][j]);
    }
  }
  for (int a = 0; a < m::kNutationCoefficientArrays; ++a) {
    for (int j = 0; j < m::kNutationMaxTerms; ++j) {
      orb::PutI32(b + m::kNutationCoefficients + 4 * (a * m::kNutationMaxTerms + j), t.coefficient[a][j]);
    }
  }
  orb::PutI32(b + m::kNutationTermCount, t.term_count);
}

int Orb_Decode_Eop_Table(const uint8_t* b, OrbEopTable* out) {
  const int32_t count = orb::GetI32(b + m::kEopRowCount);
  // A table with no rows is accepted, so users of the table have to handle a count of 0.
  if (count < 0 || count > m::kEopMaxRows) {
    return 0;
  }
  for (int c = 0; c < m::kEopColumns; ++c) {
    for (int r = 0; r < m::kEopMaxRows; ++r) {
      // The file holds a full column of kEopMaxRows values before the next column starts, whatever
      // the row count. The row count therefore limits which rows are used, not where they lie.
      out->column[c][r] = orb::GetF64(b + 8 * (c * m::kEopMaxRows + r));
    }
  }
  out->count = count;
  return 1;
}

void Orb_Encode_Eop_Table(const OrbEopTable& t, uint8_t* b) {
  std::memset(b, 0, m::kEopTableSize);
  for (int c = 0; c < m::kEopColumns; ++c) {
    for (int r = 0; r < m::kEopMaxRows; ++r) {
      orb::PutF64(b + 8 * (c * m::kEopMaxRows + r), t.column[c][r]);
    }
  }
  orb::PutI32(b + m::kEopRowCount, t.count);
}

// The block has no counts or indices to test, so the result is 1 for any content. Its layout is
// five xp at byte 0, five yp at 40, three doubles from 80 and two 32-bit integers at 104 and 108;
// yp[2], for example, is at 40 + 16 = 56.
int Orb_Decode_Eop_Prediction(const uint8_t* b, OrbEopPrediction* out) {
  for (int i = 0; i < 5; ++i) {
    out->xp[i] = orb::GetF64(b + 8 * i);
    out->yp[i] = orb::GetF64(b + 40 + 8 * i);
  }
  out->ut1_utc_ref = orb::GetF64(b + 80);
  out->ut1_utc_rate = orb::GetF64(b + 88);
  out->gps_utc = orb::GetF64(b + 96);
  out->polar_ref_mjd = orb::GetI32(b + 104);
  out->ut1_ref_mjd = orb::GetI32(b + 108);
  return 1;
}

void Orb_Encode_Eop_Prediction(const OrbEopPrediction& p, uint8_t* b) {
  // The field offsets are written out as numbers here and in the decoder, so both functions have
  // to be changed together.
  std::memset(b, 0, m::kEopPredictionSize);
  for (int i = 0; i < 5; ++i) {
    orb::PutF64(b + 8 * i, p.xp[i]);
    orb::PutF64(b + 40 + 8 * i, p.yp[i]);
  }
  orb::PutF64(b + 80, p.ut1_utc_ref);
  orb::PutF64(b + 88, p.ut1_utc_rate);
  orb::PutF64(b + 96, p.gps_utc);
  orb::PutI32(b + 104, p.polar_ref_mjd);
  orb::PutI32(b + 108, p.ut1_ref_mjd);
}

int Orb_Decode_Gravity(const uint8_t* b, OrbGravityField* out) {
  const int32_t degree = orb::GetI32(b + m::kGravityDegree);
  // Degree 4 is reserved for the tide correction's own evaluation of the field.
  if (degree < 0 || degree > m::kGravityMaxDegree || degree == 4) {
    return 0;
  }
  // Both arrays are loaded in full even when the degree is lower, which keeps the coefficient
  // positions independent of the degree.
  for (int i = 0; i < m::kGravityCoefficients; ++i) {
    out->c[i] = orb::GetF64(b + m::kGravityC + 8 * i);
    out->s[i] = orb::GetF64(b + m::kGravityS + 8 * i);
  }
  out->degree = degree;
  out->tide_system = orb::GetI32(b + m::kGravityTideSystem);
  return 1;
}

void Orb_Encode_Gravity(const OrbGravityField& g, uint8_t* b) {
  std::memset(b, 0, m::kGravitySize);
  for (int i = 0; i < m::kGravityCoefficients; ++i) {
    orb::PutF64(b + m::kGravityC + 8 * i, g.c[i]);
    orb::PutF64(b + m::kGravityS + 8 * i, g.s[i]);
  }
  orb::PutI32(b + m::kGravityDegree, g.degree);
  orb::PutI32(b + m::kGravityTideSystem, g.tide_system);
}

int Orb_Decode_Satellite_Count(const uint8_t* b, int32_t* count) {
  const int32_t n = orb::GetI32(b + m::kSatelliteCount);
  // The caller's count is written only after this test, so it keeps its old value on refusal.
  if (n < 0 || n > m::kMaxSatellites) {
    return 0;
  }
  *count = n;
  return 1;
}

int Orb_Decode_Day_Table_Info(const uint8_t* h, OrbDayTableInfo* out) {
  const double start = orb::GetF64(h + m::kDayTableStart);
  const double span = orb::GetF64(h + m::kDayTableSpan);
  const int32_t first = orb::GetI32(h + m::kDayTableFirst);
  // The span is later a divisor and has to be above zero. A start or span that is not finite would
  // spoil the record number computed from it.
  if (!std::isfinite(start) || !std::isfinite(span) || !(span > 0.0) || first < 0) {
    return 0;
  }
  out->start_jd = start;
  out->days_per_record = span;
  out->first_record = first;
  return 1;
}
