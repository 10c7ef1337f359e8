/*
 * Extends a 10-bit week to a full one by counting passes from the upper half of the 1024-week
 * range to the lower. The count and half start from the stored week, and each accepted week then
 * updates them.
 */
#include "engine/measure/week_rollover.h"

#include "engine/host/engine_context.h"
#include "engine/host/le_bytes.h"
#include "engine/host/nv_image.h"

void Time_Init_Week_Rollover(WeekTrack* track, const NvImage* nv) {
    track->rollovers = 1;
    track->upper_half = 0;
    if (nv != nullptr && Nv_Check(nv, nvl::kWeek)) {
        const uint16_t week = Le_Get_U16(Nv_Record(nv, nvl::kWeek) + 4);
        // A stored week of 2300 gives 2 rollovers and, with remainder 252, the lower half.
        track->rollovers = static_cast<uint16_t>(week / 1024);
        track->upper_half = (week % 1024) >= 512 ? 1 : 0;
    }
    // Zero lets the first received week pass the order test below, whatever its value.
    track->last_week = 0;
}

void Time_Init_Week_Rollover(EngineContext* ctx) { Time_Init_Week_Rollover(ctx->week_track, ctx->nv); }

uint16_t Time_Track_Week_Rollover(WeekTrack* track, uint32_t word) {
    const uint16_t w = static_cast<uint16_t>((word >> 14) & 0x3FF);
    // A smaller week is a stray value unless it is the wrap from the top of the range.
    if (w >= track->last_week || (w <= 5 && track->last_week > 1017)) {
        track->last_week = w;
        // Counted once per wrap: after 1023 with one rollover, week 0 clears the half flag, makes
        // it 2 and returns 2048.
        if (w < 512 && track->upper_half != 0) {
            track->upper_half = 0;
            ++track->rollovers;
        } else if (w >= 512 && track->upper_half == 0) {
            track->upper_half = 1;
        }
    }
    // A rejected week leaves the state alone, so the last accepted week is returned again.
    return static_cast<uint16_t>(track->last_week + 1024u * track->rollovers);
}
