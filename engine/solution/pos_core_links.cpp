#include "engine/solution/pos_core_links.h"

#include "engine/measure/geo_datum.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_state.h"

namespace {

int FixPosGrade(const EngineContext* ctx) { return ctx->fix ? ctx->fix->pos_grade : 0; }

int FixValid(const EngineContext* ctx) { return ctx->fix ? ctx->fix->valid : 0; }

int FixRawTime(const EngineContext* ctx, int16_t* week, double* tow, uint32_t* tick)
{
    if (!ctx->fix) return 0;
    *week = ctx->fix->sol.week;
    *tow = ctx->fix->sol.tow;
    *tick = ctx->fix->sol.tick;
    return 1;
}

uint32_t FirstFixTick(const EngineContext* ctx) { return ctx->pos ? ctx->pos->first_fix_tick : 0; }

// Places the solution at an outside position and asks the filter for a reset (reason 26).
void SeedPosition(EngineContext* ctx, double lat, double lon, double height)
{
    if (!ctx->fix) return;
    PosSolution& sol = ctx->fix->sol;
    const GeoLLH llh{lat, lon, height};
    Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, sol.pos);
    Pos_Derive_LLH_Vel(&sol);
    if (ctx->pos) {
        ctx->pos->reset.reason = 26;
        ctx->pos->reset.flag = 1;
    }
}

}  // namespace

void Pos_Fill_Core_Links(CoreLinks* links)
{
    links->fix_pos_grade = FixPosGrade;
    links->fix_valid = FixValid;
    links->fix_raw_time = FixRawTime;
    links->first_fix_tick = FirstFixTick;
    links->seed_position = SeedPosition;
}
