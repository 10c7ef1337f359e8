/*
 * Marks eight caches for a fresh start by flag alone, leaving stored values and taking no locks.
 */
#include "engine/orb/orb_context.h"

void Orb_Reset_Caches(OrbContext& ctx) {
  ctx.ocean_tide.first_call = true;
  ctx.precession.first_call = true;
  ctx.nutation.first_call = true;
  ctx.frames.first_call = true;
  ctx.ephemeris.first_call = true;
  ctx.sun_cache.first_call = true;
  ctx.moon_cache.first_call = true;
  ctx.ocean_waves.first_call = true;
}
