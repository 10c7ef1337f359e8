// Re-initialisation of the filter covariance on a reset request.
#pragma once
#include <cstdint>

#include "engine/solution/kf_state.h"
#include "engine/solution/pos_state.h"

// Tables indexed by the time-uncertainty class 0-11 (out-of-range classes are clamped).
float Kf_Get_Clk_Process_Noise(int32_t time_class);  // m^2/s
float Kf_Get_Init_Clk_Var(int32_t time_class);       // m^2
float Kf_Get_Init_Time_Var(int32_t time_class);      // ms^2
// Initial velocity variance by dynamic mode (1e8 above mode 12).
float Kf_Get_Init_Vel_Var(uint8_t dyn_mode);  // m^2/s^2

// Returns 1 when the covariance was re-initialised, 0 when only the epoch was counted.
// acc7 are the seven accuracy values of the fix; drift_sigma in s/s.
int Kf_Reset_Cov(uint8_t sol_valid, uint8_t dyn_mode, float drift_sigma, int32_t time_class, KfPackedUD* ud,
                 PosResetReq* req, float* acc7, KfVariances* var);
