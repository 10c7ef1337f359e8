// Full GPS week from the 10-bit week of subframe 1, across 1024-week rollovers.
#pragma once
#include <cstdint>

struct EngineContext;
struct NvImage;

struct WeekTrack {
  uint16_t last_week;  // last 10-bit week accepted
  uint16_t rollovers;  // 1024-week rollovers
  uint8_t upper_half;  // last accepted week was 512 or more
  uint8_t pad;
  uint16_t current_week;  // the full week last given (at first the stored or reference week)
  int32_t ref_week;       // week a 10-bit week is resolved against (Time_Resolve_Week)
};
static_assert(sizeof(WeekTrack) == 12);

// From the stored week when its record is valid, else from the reference week (the device
// clock's or the build date's). Last week := 0.
void Time_Init_Week_Rollover(WeekTrack* track, const NvImage* nv, int32_t ref_week);
// The context's week tracking from its store, the device clock and the build date.
void Time_Init_Week_Rollover(EngineContext* ctx);
// The reference week of a context: the stored week, the device clock's week, the build date.
int32_t Time_Get_Reference_Week(const EngineContext* ctx);
// word: the third 24-bit word of subframe 1 (week in bits 23-14). Returns the full week. The week
// before the one last given, which would put the track more than half the range (512 weeks) on,
// is that week before: a word kept across a restart from before a rollover that the stored week
// has passed (1023 after a stored 1024 is not 2047). The track does not move for it.
uint16_t Time_Track_Week_Rollover(WeekTrack* track, uint32_t word);
