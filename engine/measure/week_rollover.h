// Full GPS week from the 10-bit week of subframe 1, across 1024-week rollovers.
#pragma once
#include <cstdint>

struct EngineContext;
struct NvImage;

struct WeekTrack {
    uint16_t last_week;   // last 10-bit week accepted
    uint16_t rollovers;   // 1024-week rollovers
    uint8_t upper_half;   // last accepted week was 512 or more
};

// From the stored week when its record is valid; else one rollover. Last week := 0.
void Time_Init_Week_Rollover(WeekTrack* track, const NvImage* nv);
// The context's week tracking from its store.
void Time_Init_Week_Rollover(EngineContext* ctx);
// word: the third 24-bit word of subframe 1 (week in bits 23-14). Returns the full week.
uint16_t Time_Track_Week_Rollover(WeekTrack* track, uint32_t word);
