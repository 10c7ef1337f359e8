// Getters of shared values for the host, the command handler and the stages.
// No side effects; SV numbers outside 1-32 give 0.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

// The in-view record: up to 16 SVs with elevation (signed degrees) and azimuth.
struct CoreSvView {
  uint8_t sv[16];
  int8_t elev[16];
  int16_t azim[16];
};

int Core_Get_Run_State(const EngineContext* ctx);
uint32_t Dsp_Get_Tick(const EngineContext* ctx);
uint32_t Core_Get_Fix_Tick(const EngineContext* ctx);
// Whole GPS seconds of the receiver time.
int64_t Time_Get_GPS_Seconds(const EngineContext* ctx);
int Core_Get_Fix_Raw_Time(const EngineContext* ctx, int16_t* week, double* tow, uint32_t* tick);
// The fix's time less its clock bias; any output may be null.
int Time_Get_Fix_Time(const EngineContext* ctx, int16_t* week, double* tow, double* uncertainty, uint32_t* tick);
// 1 when the receiver knows its GPS week (decoded from the navigation message, restored with the
// device's clock, aided or confirmed by a fix), 0 while it counts the weeks from 0 (January 1980).
int Time_Get_Week_Known(const EngineContext* ctx);
// 0 when the fix moves faster than 515 m/s or higher than 18270 m, else 1.
int Core_Is_Output_Allowed(const EngineContext* ctx);
void Core_Get_SV_View(const EngineContext* ctx, CoreSvView* out);

int Core_Get_Hold_Count(const EngineContext* ctx);
int Core_Get_Fix_Byte(const EngineContext* ctx);
void Core_Get_Aid_Kind(const EngineContext* ctx, uint8_t* state, uint8_t* result);
int Core_Get_Low_Acc_Flag(const EngineContext* ctx);
int Core_Get_Start_Check(const EngineContext* ctx);
int Core_Get_Sol_Byte(const EngineContext* ctx);

// 0 fix possible now, 1 data for a fix, 2 neither.
int Core_Get_Fix_Readiness(const EngineContext* ctx);
// Configured start position ("Lat", "Lon") in radians; 0, 0 when none is configured.
void Core_Get_Start_Position(double* lat, double* lon);
// SVs with ephemeris state 1 and the usable flag.
int Core_Count_Eph_SVs(const EngineContext* ctx);
// Tick of the first fix (0 before it); also written to out when given.
uint32_t Core_Get_TTFF(const EngineContext* ctx, uint32_t* out);
// Oscillator Doppler offset and uncertainty (Hz): 1 when known.
int Core_Get_TCXO_Dopp(const EngineContext* ctx, int16_t* offset, uint16_t* uncertainty);
uint32_t Core_Get_TCXO_Range(const EngineContext* ctx);
int Core_Get_Sbas_Test_Flag(const EngineContext* ctx, uint32_t* out);
int Core_Get_Dyn_Mode(const EngineContext* ctx, uint8_t* out);
