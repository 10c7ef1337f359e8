// Setters of the live settings and the reset of the engine context.
// Setters return 1 when applied and 0 when refused (settings unchanged).
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

// Context reset at every restart: run state 2, the stage records cleared, the
// stored settings re-applied through the setters.
void Core_Reset_Context(EngineContext* ctx);

int Core_Set_Dgps_Mode(EngineContext* ctx, int32_t mode);
int Core_Set_Sbas_On(EngineContext* ctx, int flag);
int Core_Set_Output_Rates(EngineContext* ctx, const uint8_t rates[7]);
int Core_Set_Option_Byte(EngineContext* ctx, uint8_t value);
int Core_Set_Flag_A(EngineContext* ctx, int32_t value);
int Core_Set_Flag_B(EngineContext* ctx, int32_t value);
int Core_Set_Sbas_Prn(EngineContext* ctx, int32_t prn);
int Core_Set_Sbas_Test_Flag(EngineContext* ctx, int32_t value);
int Core_Set_Rx_Mode(EngineContext* ctx, int32_t level, uint32_t period);
int Core_Set_Byte9(EngineContext* ctx, uint8_t value);
int Core_Set_Datum(EngineContext* ctx, int32_t datum);
int Core_Set_SV_Disable(EngineContext* ctx, const uint8_t disable[32]);
int Core_Set_Fix_Interval(EngineContext* ctx, uint32_t interval, uint32_t on_time, uint32_t cycle_time, float h_limit,
                          float v_limit);
