#include "engine/orb/orb_context.h"

void Orb_Reset_Caches(OrbContext& ctx) {
    ctx.ocean_tide.first_call = true;
    ctx.precession.first_call = true;
    ctx.nutation.first_call = true;
    ctx.frames.first_call = true;
}
