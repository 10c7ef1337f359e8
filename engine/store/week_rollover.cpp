/*
 * Turns the 10-bit week count of a broadcast word into a full week by counting 1024-week rollovers
 * in a WeekTrack. Initialisation seeds the track from the stored week or a reference week and has
 * to come before the first tracked word. Each accepted word then updates the last week, the half
 * flag and the rollover count, which the next call builds on.
 */
#include "engine/store/week_rollover.h"

#include "engine/base/engine_context.h"
#include "engine/base/le_bytes.h"
#include "engine/base/core_links.h"
#include "engine/store/nv_image.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"

namespace {

constexpr int64_t kGpsEpochUnixSeconds = 315964800;
constexpr int32_t kHalfRangeWeeks = 512;  // half the broadcast week's 1024

int32_t StoredWeek(const NvImage* nv) {
  return nv != nullptr && Nv_Check(nv, nvl::kWeek) ? Le_Get_U16(Nv_Record(nv, nvl::kWeek) + 4) : 0;
}

}  // namespace

void Time_Init_Week_Rollover(WeekTrack* track, const NvImage* nv, int32_t ref_week) {
  const int32_t stored = StoredWeek(nv);
  const int32_t week = stored > 0 ? stored : ref_week;
  // Week 2200 gives 2 rollovers and the lower half (2200 - 2048 = 152). With no week at all the
  // track starts at 1024.
  track->rollovers = static_cast<uint16_t>(week > 0 ? week / 1024 : 1);
  track->upper_half = week > 0 && (week % 1024) >= 512 ? 1 : 0;
  track->ref_week = week;
  track->last_week = 0;
  track->pad = 0;
  track->current_week = static_cast<uint16_t>(week > 0 ? week : 1024u * track->rollovers);
}

int32_t Time_Get_Reference_Week(const EngineContext* ctx) {
  int32_t clock_week = 0;
  const CoreLinks* l = ctx->links;
  int64_t unix_seconds = 0;
  double millis = 0.0;
  // A clock at or before the GPS epoch leaves clock_week at 0, which the selection below takes as
  // not known.
  if (l != nullptr && l->host_utc != nullptr && l->host_utc(ctx, &unix_seconds, &millis) == 1 &&
      unix_seconds > kGpsEpochUnixSeconds) {
    clock_week = static_cast<int32_t>((unix_seconds - kGpsEpochUnixSeconds) / kSecondsPerWeek);
  }
  return Time_Get_Reference_Week(StoredWeek(ctx->nv), clock_week, Time_Get_Build_Week());
}

void Time_Init_Week_Rollover(EngineContext* ctx) {
  Time_Init_Week_Rollover(ctx->week_track, ctx->nv, Time_Get_Reference_Week(ctx));
}

uint16_t Time_Track_Week_Rollover(WeekTrack* track, uint32_t word) {
  const uint16_t w = static_cast<uint16_t>((word >> 14) & 0x3FF);
  // Works on a copy so that the early return further down leaves the track unmoved.
  WeekTrack next = *track;
  // A smaller week is a stray value unless it is the wrap from the top of the range.
  if (w >= next.last_week || (w <= 5 && next.last_week > 1017)) {
    next.last_week = w;
    // Only the step from the upper half to the lower adds a rollover: 1023 followed by 0 counts
    // one, and further low weeks count none.
    if (w < 512 && next.upper_half != 0) {
      next.upper_half = 0;
      ++next.rollovers;
    } else if (w >= 512 && next.upper_half == 0) {
      next.upper_half = 1;
    }
  }
  const int32_t full = next.last_week + 1024 * next.rollovers;
  const int32_t week_before = track->current_week - 1;
  if (full - track->current_week > kHalfRangeWeeks && week_before >= 0 && w == week_before % 1024)
    return static_cast<uint16_t>(week_before);
  next.current_week = static_cast<uint16_t>(full);
  *track = next;
  return static_cast<uint16_t>(full);
}
