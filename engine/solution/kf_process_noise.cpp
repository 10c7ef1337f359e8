#include "engine/solution/kf_process_noise.h"

#include <cmath>

#include "engine/solution/kf_reset.h"
#include "engine/solution/kf_turn_predict.h"
#include "engine/solution/kf_ud.h"

void Kf_Propagate_State(uint32_t tick, int16_t week, double tow, int32_t time_class, int32_t clock_step,
                        bool follow_turn, PosSolution* sol) {
  // Tick difference taken modulo 2^32 so a wrapped counter still gives the short step.
  int32_t diff = static_cast<int32_t>(tick - sol->tick);
  if (diff < 1) diff = 1;
  const double dt = diff * 0.001;
  sol->dt = static_cast<float>(dt);
  sol->prev_tick = sol->tick;
  sol->tick = tick;
  sol->week = week;
  sol->tow = tow;
  sol->time_class = time_class;
  Kf_Predict_Motion(dt, follow_turn, sol);
  sol->clk_bias += sol->clk_drift * dt;
  if (clock_step != 0) sol->clk_bias -= clock_step * 0.001;
}

void Kf_Add_Process_Noise(const PosSolution* sol, PosDynModel* q, KfPackedUD* ud, PosResetReq* req, KfVariances* var) {
  const double dt = sol->dt;
  if (dt < 0.0) return;
  float* u = ud->v;
  const double a = Kf_Get_Clk_Process_Noise(sol->time_class);
  const double sq = std::sqrt(dt);
  int bad = 0;
  int status = 0;
  float v[KF_NUM_STATES];

  // Clock bias alone, then the bias-drift pair.
  v[0] = 1.0f;
  Kf_Add_Rank_One(u, 1, static_cast<float>((a + q->clk_drift_noise * dt * dt / 12.0 + q->clk_bias_noise) * dt), v,
                  &status);
  bad |= status != 0;
  v[0] = static_cast<float>(dt * sq / 2.0);
  v[1] = static_cast<float>(sq);
  Kf_Add_Rank_One(u, 2, q->clk_drift_noise, v, &status);
  bad |= status != 0;

  // Clock noise driven by the acceleration estimate.
  double acc =
      std::sqrt(static_cast<double>(sol->acc[0]) * sol->acc[0] + static_cast<double>(sol->acc[1]) * sol->acc[1] +
                static_cast<double>(sol->acc[2]) * sol->acc[2]);
  if (acc > q->speed_ceiling) acc = q->speed_ceiling;
  if (acc < 1.0) acc = 1.0;
  q->speed_term = static_cast<float>(acc);
  v[0] = static_cast<float>(dt * dt / 2.0);
  v[1] = static_cast<float>(dt);
  Kf_Add_Rank_One(u, 2, q->time_off_factor * q->speed_term, v, &status);
  bad |= status != 0;

  // Position random walk and acceleration noise along the local axes.
  for (int k = 0; k < 3; ++k) {
    const float* row = sol->rot[k];
    for (float& e : v) e = 0.0f;
    for (int i = 0; i < 3; ++i) v[KF_ST_POS + i] = row[i];
    const double pn = (k < 2 ? q->horiz_vel_noise : q->vert_vel_noise);
    Kf_Add_Rank_One(u, 6, static_cast<float>((a + pn) * dt), v, &status);
    bad |= status != 0;
  }
  // The last step's prediction missed part of the vehicle's motion (a bend begun or left, a
  // brake): the carrier saw that displacement as velocity, not as position, so the position is
  // as far off again. Its variance grows by it along its direction and the ranges take it back.
  const double miss = std::sqrt(static_cast<double>(sol->step_miss[0]) * sol->step_miss[0] +
                                static_cast<double>(sol->step_miss[1]) * sol->step_miss[1] +
                                static_cast<double>(sol->step_miss[2]) * sol->step_miss[2]);
  if (miss > KF_STEP_MISS_MIN && std::isfinite(miss)) {
    for (float& e : v) e = 0.0f;
    for (int i = 0; i < 3; ++i) v[KF_ST_POS + i] = static_cast<float>(sol->step_miss[i] / miss);
    Kf_Add_Rank_One(u, 6, static_cast<float>(miss * miss), v, &status);
    bad |= status != 0;
  }
  // The horizontal acceleration the last step's prediction did not follow (a bend it did not carry
  // the velocity round, a brake) goes on over this step. Beyond what the mode's acceleration noise
  // covers, the velocity and position spread grow by it along its direction: a car in a 7 m/s^2
  // bend under loss held a spread of 15 m while its fixes fell 45 m off.
  double missed[3];
  for (int k = 0; k < 3; ++k) missed[k] = static_cast<double>(sol->acc[k]) - sol->turn_acc[k];
  const float* down = sol->rot[2];
  const double vert = missed[0] * down[0] + missed[1] * down[1] + missed[2] * down[2];
  for (int k = 0; k < 3; ++k) missed[k] -= vert * down[k];
  const double missed2 = missed[0] * missed[0] + missed[1] * missed[1] + missed[2] * missed[2];
  const double floor2 = q->speed_ceiling > KF_MISSED_ACC_MIN * KF_MISSED_ACC_MIN
                            ? q->speed_ceiling
                            : KF_MISSED_ACC_MIN * KF_MISSED_ACC_MIN;
  const double excess = std::fmin(missed2, KF_MISSED_ACC_MAX * KF_MISSED_ACC_MAX) - floor2;
  if (std::isfinite(missed2) && excess > 0.0) {
    const double n = std::sqrt(missed2);
    for (float& e : v) e = 0.0f;
    for (int i = 0; i < 3; ++i) {
      v[KF_ST_POS + i] = static_cast<float>(missed[i] / n * dt * dt / 2.0);
      v[KF_ST_VEL + i] = static_cast<float>(missed[i] / n * dt);
    }
    Kf_Add_Rank_One(u, 9, static_cast<float>(excess), v, &status);
    bad |= status != 0;
  }
  for (int k = 0; k < 3; ++k) {
    const float* row = sol->rot[k];
    for (float& e : v) e = 0.0f;
    for (int i = 0; i < 3; ++i) {
      v[KF_ST_POS + i] = static_cast<float>(row[i] * dt * dt / 2.0);
      v[KF_ST_VEL + i] = static_cast<float>(row[i] * dt);
    }
    Kf_Add_Rank_One(u, 9, k < 2 ? q->speed_ceiling : q->ceiling_over_tc, v, &status);
    bad |= status != 0;
  }

  if (bad) {
    req->reason = PosResetReason::kProcessNoiseFailed;
    req->flag = 1;
    return;
  }
  float all[KF_NUM_STATES];
  Kf_Get_Variances(u, KF_NUM_STATES, 0, KF_NUM_STATES, all);
  var->clk_bias = all[0];
  var->clk_drift = all[1];
  var->time_tag = all[2];
  Kf_Get_Block_Var_NED(u, KF_NUM_STATES, KF_ST_POS, &sol->rot[0][0], var->pos_ned);
  Kf_Get_Block_Var_NED(u, KF_NUM_STATES, KF_ST_VEL, &sol->rot[0][0], var->vel_ned);
}
