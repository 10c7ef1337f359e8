// The orbit prediction driver: a new fit of one satellite's orbit to its archived
// positions (batch least squares on six elements and nine empirical accelerations), or
// the extension of its stored prediction, integrated in 2-hour arcs into "ORB.BIN".
#pragma once

#include <cstdint>

#include "engine/orb/orb_store_records.h"

struct OrbContext;

enum OrbPredictMode : int { kOrbNewFit = 0, kOrbExtend = 1 };

// Codes the driver sets itself.
namespace orb::driver {
inline constexpr int kStatusParamList = 22;
inline constexpr int kStatusZeroInterval = 23;
inline constexpr int kStatusTooManySteps = 90;
inline constexpr int kStatusGridHour = 91;
inline constexpr int kStatusSpanEnd = 93;
inline constexpr double kResidualGate = 1000.0;  // metres, each of radial, along and cross track
}  // namespace orb::driver

// archive: the satellite's record with the span chosen (mode 0 walks it); buffer: its
// new-fit and days bytes set by the caller; single_span: 0 a span of a revolution or more (orbit
// and forces fitted), 1 one entry (an orbit through two of its positions), 2 several entries over
// less than a revolution (the orbit fitted, the forces of the last fit kept).
// 1 when the prediction ran to its end (arcs written when any were made), 0 on failure.
int Orb_Predict_Orbit(OrbContext& ctx, int sv, OrbArchiveRecord* archive, OrbPredictionRecord* buffer, int mode,
                      int single_span, double days);
