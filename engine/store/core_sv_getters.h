// Per-SV getters over the channel measurements, the SV flags, the receiver time
// and the SBAS GEO message. SV numbers outside 1-32 give 0.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"
#include "engine/sbas/sbas_geo_pos.h"

// Measurement value of the channel tracking the SV (0 when none).
int Core_Get_Chan_Meas_Value(const EngineContext* ctx, int sv, int16_t* out);
// 1, 2 or 3 from bits 8-9 of the status word of the SV's channel; 0 when none.
int Core_Get_Chan_Lock_Kind(const EngineContext* ctx, int sv);
// Diagnostic code 5 = 99 for each SV flag equal to 1 (32 flags, SV n at n - 1); 1.
int Core_Check_SV_Flags(const uint8_t flags[32]);
// 0 with the current GPS week and whole seconds of week, -1 when unknown.
int Core_Get_Week_Sec(EngineContext* ctx, int16_t* week, int32_t* sow);
// The GEO's message propagated to the receiver time: 1, or 0 with a zeroed output.
int Sbas_Get_Geo_Pos(const EngineContext* ctx, int prn, SbasGeoPos* out);
