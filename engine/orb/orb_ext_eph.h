// The extended-ephemeris record: stored arcs evaluated into broadcast-style elements at a
// 16-second-aligned epoch, packed into 48 bytes with an XOR check byte.
#pragma once

#include <cstdint>

#include "engine/orb/orb_store_records.h"

struct OrbContext;

namespace orb::ext {
inline constexpr int kRecordSize = 48;
inline constexpr int kFieldBytes = 42;
inline constexpr int kCheckPosition = 47;
// Record position p holds field byte kPlace[p] (positions 40 and 41 hold 40 and 41).
inline constexpr uint8_t kPlace[kFieldBytes] = {6,  19, 14, 15, 3,  32, 17, 13, 33, 31, 21, 8,  0,  12,
                                                25, 10, 2,  34, 18, 24, 28, 30, 4,  7,  16, 20, 11, 29,
                                                27, 9,  5,  1,  23, 22, 26, 39, 36, 38, 35, 37, 40, 41};
// Seconds from 6 January 1980 to the start of GPS week 1024.
inline constexpr int32_t kGpsEpochToModule = 619315200;
inline constexpr double kMaxEccentricity = 0.05;
inline constexpr double kMinSemiMajorAxis = 22090000.0;
inline constexpr double kMaxSemiMajorAxis = 36000000.0;
inline constexpr double kMinInclination = 0.673;
inline constexpr double kMaxInclination = 1.25;
}  // namespace orb::ext

// Elements of one stored arc at an epoch.
struct OrbElementsRecord {
  int16_t week = 0;  // module week
  int32_t toe = 0;   // seconds of week
  double m0 = 0.0;
  double a = 0.0;
  double omega0 = 0.0;
  double i0 = 0.0;
  double e = 0.0;
  double omega = 0.0;
};

// Clock of the newest broadcast ephemeris and the index bytes that go into the record.
struct OrbExtEphInputs {
  int sv = 0;
  int32_t clock_time = 0;  // module time
  double af0 = 0.0, af1 = 0.0, af2 = 0.0;
  uint8_t fit_code = 0;
  uint8_t orbit_flag = 0;
  uint8_t clock_grade = 0;
};

// position' = R3(-theta) W N P position, likewise the velocity (lock 10); status 33 below
// MJD 50000. state and out: x, y, z, vx, vy, vz.
void Orb_State_Of_Date(OrbContext& ctx, double mjd, const double precession[9], const double nutation[9], double theta,
                       const double rotation[9], const double state[6], double out[6]);

// Elements at the 16-s-aligned seconds of the module week; 1/0. arc_index: the arc used.
int Orb_Pred_Eval(OrbContext& ctx, int week, int seconds, const OrbPredictionRecord& record,
                  OrbElementsRecord* elements, int* arc_index);
// Inertial position of the arcs at the seconds given; 1/0.
int Orb_Pred_Position(OrbContext& ctx, int week, int seconds, const OrbPredictionRecord& record, double position[3]);

// e <= 0.05, 22090 km <= A <= 36000 km and 0.673 <= i0 <= 1.25 rad.
bool Orb_Elements_Plausible(const OrbElementsRecord& elements);
// Fit code of an arc index: 1 below 18, 2 below 30, 3 below 42, else 0.
uint8_t Orb_Fit_Code(int arc_index);
// Packs the record; 0 (output cleared) when the extrapolated clock offset does not fit
// its 22-bit field.
int Orb_Pack_Ext_Eph(const OrbElementsRecord& elements, const OrbExtEphInputs& inputs, uint8_t out[48]);
// Reads back the 42 field bytes of a record in field order; 0 when the check byte differs.
int Orb_Unpack_Ext_Eph(const uint8_t record[48], uint8_t fields[42]);

// The record of a satellite at a GPS week (1024 taken off from 1024 on) and second of
// week; 1, or 0 with the output all zero.
int Orb_Build_Ext_Eph(OrbContext& ctx, int sv, int week, int seconds, uint8_t out[48]);
