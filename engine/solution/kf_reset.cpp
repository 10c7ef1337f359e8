/*
 * Re-seeds the factored covariance when a reset is requested or the solution is invalid; otherwise
 * it just counts the epoch. Starting variances come from tables picked by time class or dynamic
 * mode, and the clock, time and velocity values go both to the packed factors and to the variance
 * record. The request record steers the decision on entry, and a reset clears its flag and
 * restarts its epoch count.
 */
#include "engine/solution/kf_reset.h"

#include <cstring>

namespace {

constexpr float kClkProcNoise[12] = {1.0e10f, 4.0e8f, 4.0e6f, 111111.1f, 10000.0f, 1111.1f,
                                     100.0f,  11.11f, 1.0f,   0.1111f,   0.01f,    0.0f};
constexpr float kInitClkVar[12] = {8.0e15f, 1.0e15f, 1.0e15f, 1.0e15f, 4.4e14f, 3.2e14f,
                                   2.2e14f, 1.4e14f, 1.3e13f, 1.4e12f, 1.3e11f, 9.0e10f};
constexpr float kInitTimeVar[12] = {1.0e16f,  2.3e11f, 2.3e9f, 6.4e7f, 5.76e6f, 640000.0f,
                                    57600.0f, 6400.0f, 576.0f, 64.0f,  4.0f,    1.0f};
constexpr float kInitVelVar[13] = {4.0f,     4.0f,     4.0f,     100.0f,   400.0f,   1600.0f, 4900.0f,
                                   10000.0f, 16900.0f, 28900.0f, 44100.0f, 62500.0f, 90000.0f};

// Classes -3 and 15 read entries 0 and 11, so no class can index outside a table.
int ClampClass(int32_t c) { return c < 0 ? 0 : (c > 11 ? 11 : static_cast<int>(c)); }

bool CarriesPosition(PosResetReason reason) { return Reset_Is_Inconsistency(reason); }

}  // namespace

float Kf_Get_Clk_Process_Noise(int32_t time_class) { return kClkProcNoise[ClampClass(time_class)]; }
float Kf_Get_Init_Clk_Var(int32_t time_class) { return kInitClkVar[ClampClass(time_class)]; }
float Kf_Get_Init_Time_Var(int32_t time_class) { return kInitTimeVar[ClampClass(time_class)]; }
float Kf_Get_Init_Vel_Var(uint8_t dyn_mode) { return dyn_mode > 12 ? 1.0e8f : kInitVelVar[dyn_mode]; }

int Kf_Reset_Cov(uint8_t sol_valid, uint8_t dyn_mode, float drift_sigma, int32_t time_class, KfPackedUD* ud,
                 PosResetReq* req, float* acc7, KfVariances* var) {
  const bool requested = req->flag != 0;
  // A pending request wins over a valid solution; without a request, an invalid solution still
  // re-seeds.
  if (!requested && sol_valid) {
    ++req->epochs_since;
    return 0;
  }
  const bool carry = requested && CarriesPosition(req->reason);
  if (requested) {
    const float a = carry ? 97.0f : 9999000.0f;
    for (int i = 0; i < 7; ++i) acc7[i] = a;
  }

  // Zero off-diagonals make U the identity, so D holds the variances themselves.
  std::memset(ud->v, 0, sizeof(ud->v));
  const float clk = Kf_Get_Init_Clk_Var(time_class);
  const float tt = Kf_Get_Init_Time_Var(time_class);
  const float drift_m = drift_sigma * 99930816.0f;
  const float drift = drift_m * drift_m;
  ud->v[Kf_Packed_Index(0, 0)] = clk;
  ud->v[Kf_Packed_Index(1, 1)] = drift;
  ud->v[Kf_Packed_Index(2, 2)] = tt;
  var->clk_bias = clk;
  var->clk_drift = drift;
  var->time_tag = tt;

  float pos;
  if (carry)
    pos = var->pos_ned[0];
  else
    pos = (requested && sol_valid) ? 4.0e10f : 1.0e16f;
  const float vel = Kf_Get_Init_Vel_Var(dyn_mode);
  // Equal, uncorrelated variances on three axes are unchanged by rotation, so one velocity value
  // serves both ECEF and north-east-down.
  for (int k = 0; k < 3; ++k) {
    ud->v[Kf_Packed_Index(KF_ST_POS + k, KF_ST_POS + k)] = pos;
    ud->v[Kf_Packed_Index(KF_ST_VEL + k, KF_ST_VEL + k)] = vel;
    if (!carry) var->pos_ned[k] = pos;
    var->vel_ned[k] = vel;
  }

  req->counter2 = 0;
  req->epochs_since = 0;
  ++req->resets_done;
  req->flag = 0;
  return 1;
}
