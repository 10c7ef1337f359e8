// The broadcast-ephemeris archive: each new ephemeris becomes eight inertial positions in
// the satellite's ring of "ARC.BIN", with the model-age, orbit and clock checks on the way
// in; the span of ring entries that a fit uses and the walk through its samples.
#pragma once

#include <cstdint>

#include "engine/orb/orb_broadcast.h"
#include "engine/orb/orb_store_records.h"

struct OrbContext;

namespace orb::arc {
inline constexpr int32_t kSlotSeconds = 7200;
inline constexpr int32_t kSampleSeconds = 900;
inline constexpr int32_t kRingRestartGap = 273600;
inline constexpr int32_t kRingKeep = 547200;
inline constexpr int32_t kModelAged = 31536000;
inline constexpr int32_t kModelExpired = 63072000;
inline constexpr int32_t kSpanGap = 129600;
// A fit needs ephemerides over one revolution: a device sees a satellite for a few hours
// at a time, and a span of 16 hours left most satellites with a single-ephemeris prediction.
inline constexpr int32_t kSpanMinimum = 43200;
// Span kinds of Orb_Arc_Select_Span.
inline constexpr int kSpanRevolution = 1;
inline constexpr int kSpanSingle = 2;
inline constexpr int kSpanShort = 3;
inline constexpr double kOrbitGate = 500.0;
inline constexpr int32_t kCheckBefore = 259200;
inline constexpr int32_t kCheckAfter = 14400;
inline constexpr int kMaxFlagged = 10;
}  // namespace orb::arc

enum OrbFrameDirection : int { kOrbToEarthFixed = 1, kOrbToInertial = 2 };

// Direction 1: Earth-fixed = W N P inertial; direction 2 the reverse (lock 3).
void Orb_Convert_Frame(OrbContext& ctx, int direction, double mjd, double inertial[3], double earth_fixed[3]);

// Module week of a broadcast 10-bit week: the full week nearest the model's epoch, less 1024.
int Orb_Unroll_Week(const OrbContext& ctx, int week10);

// Decodes and archives one ephemeris under lock 0; 1 when an entry was added.
int Orb_Arc_Store_Eph(OrbContext& ctx, int sv, const uint32_t words[orb::bcast::kWords]);
int Orb_Arc_Add_Eph(OrbContext& ctx, int sv, const OrbBroadcastEph* eph, OrbArchiveRecord* record);
// Compares the stored prediction with a broadcast inertial position at a module week and
// second; the number of flagged satellites when this one was flagged now, else 0.
int Orb_Check_Orbit(OrbContext& ctx, int sv, int week, int seconds, const double position[3]);
// Grades the clock drift between the stored and the new ephemeris. Always 1.
int Orb_Grade_Clock(OrbContext& ctx, int sv, int week, int32_t toc, double af0, int32_t stored_time, double stored_af0,
                    double stored_af1);
// 0 no span, 1 span of several entries over a revolution or more, 2 the newest entry alone,
// 3 several entries over less than a revolution.
int Orb_Arc_Select_Span(OrbContext& ctx, int sv, OrbArchiveRecord* record);
// The next sample of the span (MJD, inertial position); 0 when exhausted.
int Orb_Arc_Next_Position(OrbArchiveRecord* record, double* mjd, double position[3]);

// Changes of the ring made on the extension thread. Each re-reads the ring under lock 0
// and leaves alone an entry that the engine thread stored since the record was read.
// Drops the span and everything older.
int Orb_Arc_Expire_Span(OrbContext& ctx, int sv, OrbArchiveRecord* record);
// Keeps only the newest entry.
int Orb_Arc_Shrink_To_Newest(OrbContext& ctx, int sv, OrbArchiveRecord* record);
