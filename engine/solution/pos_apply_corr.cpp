#include "engine/solution/pos_apply_corr.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_dyn_model.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr double kInvC = 3.3356410e-9;
// Fastest horizontal speed (m/s) at which a large correction coming with a swing of the heading is
// taken for a jump of the ranges; faster, the swing is the vehicle's own turn and the correction
// follows it (the dynamic modes take such a speed for a car's).
constexpr float kJumpMaxSpeed = 13.0f;
// A correction of the position beyond this (m) is more than a still receiver's ranges wander.
constexpr double kHoldMovedStepM = 10.0;

void SetMode(PosState* st, uint8_t mode) {
  if (st->dyn_mode == mode) return;
  st->dyn_mode = mode;
  st->mode_changed = 1;
  Pos_Set_Dyn_Model(mode, st->high_noise, &st->dyn, &st->height_mode);
}

// A hold-count value, saturated at the count's range.
uint8_t HoldCount(uint32_t epochs) { return static_cast<uint8_t>(epochs < UINT8_MAX ? epochs : UINT8_MAX); }

}  // namespace

void Pos_Apply_Corrections(const float* corr, const uint8_t* validity, float hacc, uint8_t iono_valid,
                           uint8_t differential, uint8_t prev_differential, uint32_t n, PosState* st,
                           uint16_t* three_sv_count, PosEpochWork* w, PosEngineEnv* env) {
  PosStepMemory& m = env->mem;
  if (env->start_flag) {
    m.hold_count = 0;
    m.improve_latch = 0;
    m.timer_a = 20;
    m.timer_b = 40;
    m.motion_count = 0;
    m.prev_hacc = 9999000.0f;
  }
  if (n < 1) n = 1;
  w->hold_refused_mps = 0.0f;
  PosSolution& sol = w->sol;
  if (validity[0]) sol.clk_bias -= corr[0] * kInvC;
  if (validity[1]) sol.clk_drift -= corr[1] * kInvC;
  const float cur = w->acc[NAV_ACC_HORIZ];
  (void)hacc;
  if (validity[3] && validity[4] && validity[5]) {
    const float improve = m.prev_hacc - cur;
    if (*three_sv_count >= 2 && *three_sv_count <= 4 && improve < -10.0f && cur < 9999000.0f) {
      st->reset.reason = PosResetReason::kAccuracyWorsened;
      st->reset.flag = 1;
      Pos_Start_Let_Go(kPosStartLetGoWorseAccuracy, st, three_sv_count);
    }
    if (improve > 0.0f && cur < 50.0f) m.improve_latch = 1;
    const bool large = improve > 10.0f && cur < 50.0f;
    if (m.timer_a == 0 && iono_valid)
      m.timer_a = static_cast<uint16_t>(11 * n);
    else if (m.timer_a > n)
      --m.timer_a;
    if (!prev_differential && differential)
      m.timer_b = static_cast<uint16_t>(40 * n);
    else if (m.timer_b > 0)
      --m.timer_b;
    m.prev_hacc = cur;
    if (st->filt_vel[3] >= 3.0f) {
      if (m.motion_count < 252 * n) ++m.motion_count;
      if (m.motion_count >= 6 * n && !st->motion_latch) {
        m.motion_count = static_cast<uint16_t>(250 * n);
        st->motion_latch = 1;
      }
    }
    if (st->motion_latch) {
      if (m.motion_count > 0) --m.motion_count;
      if (m.motion_count == 0) st->motion_latch = 0;
    }
    // Ten fix intervals, held by the 8-bit count: beyond its range the limit is 255.
    const uint8_t hold_limit = HoldCount(10 * n);
    // The hold pins a position the filter knows. Once it has lost it (statistics hold), the
    // filter's corrections apply in full: held, a range update that finds the position a hundred
    // metres away would move it 2 % while the filter's spread shrank to a few metres.
    // The hold is a still receiver's: a correction that takes the velocity beyond a still receiver's
    // speed and the position further than its ranges wander says it has moved (a car pulling away
    // while its reports were held up on the line: the fix after them, at 4 m/s by its rates and 41 m
    // on by its ranges, was pinned where it had stood). A smaller step is left to the hold, which
    // lets go once the velocity is beyond that speed.
    const float still_speed = st->motion_latch ? 1.0f : 0.3f;
    double speed_sum = 0.0, step_sum = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double v = sol.vel[k] - corr[KF_ST_VEL + k];
      speed_sum += v * v;
      step_sum += static_cast<double>(corr[KF_ST_POS + k]) * corr[KF_ST_POS + k];
    }
    // Nor does the hold stand on measurements it refuses: the receiver they say moves is not still.
    w->hold_refused_mps = st->pos_hold ? Pos_Hold_Refused_Motion(w->rr_set, w->dr_set) : 0.0f;
    const bool moved = (validity[6] && validity[7] && validity[8] && std::sqrt(speed_sum) >= still_speed &&
                        std::sqrt(step_sum) > kHoldMovedStepM) ||
                       w->hold_refused_mps > 0.0f;
    const bool hold_path = !st->stats_hold && w->time_class >= 11 && sol.speed < still_speed && !moved &&
                           Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs && m.timer_a <= n &&
                           m.timer_b == 0 && (st->reset_severity == 0 || (st->low_count >= 1 && st->low_count <= 4));
    if (!hold_path) {
      m.hold_count = 0;
      if (st->pos_hold) {
        st->pos_hold = 0;
        st->motion_latch = 0;
        m.motion_count = 0;
      }
      for (int k = 0; k < 3; ++k) sol.pos[k] -= corr[KF_ST_POS + k];
    } else {
      if (m.improve_latch) {
        if (m.hold_count < hold_limit) ++m.hold_count;
        if (m.hold_count >= hold_limit || large) {
          m.hold_count = large && m.hold_count < hold_limit ? HoldCount(7 * n) : hold_limit;
          if (m.hold_count >= hold_limit) st->pos_hold = 1;
        }
      }
      for (int k = 0; k < 3; ++k) {
        const float c = corr[KF_ST_POS + k];
        float applied;
        if (!m.improve_latch) {
          applied = c;
        } else if (m.hold_count < hold_limit) {
          applied = (std::fabs(c) > 0.25f && !differential) ? (c > 0.0f ? 1.0f : -1.0f) : c;
        } else {
          applied = 0.02f * c;
        }
        sol.pos[k] -= applied;
      }
    }
  }
  if (validity[6] && validity[7] && validity[8]) {
    for (int k = 0; k < 3; ++k) {
      sol.vel[k] -= corr[KF_ST_VEL + k];
      // The change the turn's prediction made plus the correction's, per second; the correction
      // over the step is the displacement the prediction missed.
      sol.acc[k] = sol.dt > 0.0f ? sol.turn_acc[k] - corr[KF_ST_VEL + k] / sol.dt : 0.0f;
      sol.step_miss[k] = -corr[KF_ST_VEL + k] * sol.dt;
    }
  } else {
    for (float& m : sol.step_miss) m = 0.0f;
  }
  if (validity[2]) sol.time_tag -= corr[2];
}

float Pos_Hold_Refused_Motion(const KfMeasSet& rates, const KfMeasSet& delta_ranges) {
  int count = 0;
  float largest = 0.0f;
  for (const KfMeasSet* set : {&rates, &delta_ranges}) {
    for (int ch = 0; ch < kNumChannels; ++ch) {
      const float r = std::fabs(set->residual[ch]);
      if (!set->avail[ch] || set->usable[ch] || !(r > POS_HOLD_REFUSED_MPS) || !std::isfinite(r)) continue;
      ++count;
      largest = std::fmax(largest, r);
    }
  }
  return count >= POS_HOLD_REFUSED_COUNT ? largest : 0.0f;
}

PosRateMotion Pos_Count_Rate_Innov(const KfMeasSet& rr, const uint8_t* level, const ElAzAngle* elev) {
  PosRateMotion m{};
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!rr.usable[ch]) continue;
    ++m.count;
    const float q = rr.residual[ch];
    m.n_pos += q > 0.5f;
    m.n_neg += q < -0.5f;
    m.k_pos += q > 0.2f;
    m.k_neg += q < -0.2f;
    if (level[ch] <= 33 || !(elev[ch].degrees > 11.0f)) continue;
    if (std::fabs(q) > 0.75f) (q > 0.0f ? m.m_pos : m.l_neg)++;
    if (std::fabs(q) > 0.25f) (q > 0.0f ? m.t_pos : m.o_neg)++;
  }
  m.motion = (m.m_pos && m.n_pos != m.count && m.o_neg) || (m.l_neg && m.n_neg != m.count && m.t_pos);
  return m;
}

uint32_t Pos_Step_Still_Count(const PosRateMotion& m, uint32_t n, uint32_t still) {
  const bool t = m.t_pos != 0, o = m.o_neg != 0;
  if (!t && !o) return still < 6 * n ? still + 1 : still;
  const bool fall2 = (m.t_pos > 2 && m.k_pos != m.count && m.k_neg) || (m.o_neg > 2 && m.k_neg != m.count && m.k_pos) ||
                     (m.t_pos + m.o_neg > 2 && m.k_neg && m.k_pos);
  if (fall2) return still > n ? still - 2 : still;
  if (t && o && still > 0) return still - 1;
  return still;
}

void Pos_Update_Dyn_Mode(uint8_t iono_valid, uint8_t differential, EngineSettings* settings, NavFix* fix, PosState* st,
                         PosEpochWork* w, PosEngineEnv* env) {
  (void)settings;
  const uint32_t n = fix->fix_interval < 1 ? 1u : fix->fix_interval;
  const float k = 1.0f / (4.0f * static_cast<float>(n));
  double vned[3];
  Geo_Rot_Vec_To_NED(w->sol.rot, w->sol.vel, vned);
  float H = iono_valid ? 16.0f : 20.0f, V = iono_valid ? 42.0f : 70.0f, S = 0.55f;
  if (differential) {
    H += 5.0f;
    V += 10.0f;
    S = 0.65f;
  }
  if (st->start_count != 0 && st->start_count <= 20 * n && st->start_count < 255) ++st->start_count;
  const bool first_old = Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs;
  const bool T = st->dyn_mode <= 2 && fix->acc[NAV_ACC_HORIZ] <= H && fix->acc[NAV_ACC_VERT] <= V &&
                 fix->acc[NAV_ACC_SPEED] <= S && fix->fix_mode == 3 && fix->pos_grade == 5 && fix->vel_grade > 3;
  bool motion = false;
  int strongest = 0;
  if (T && first_old) {
    const PosRateMotion m = Pos_Count_Rate_Innov(w->rr_set, w->level, st->elev);
    motion = m.motion;
    const uint32_t still = Pos_Step_Still_Count(m, n, st->still_count);
    st->still_count = static_cast<uint8_t>(still > 255 ? 255 : still);
    for (int ch = 0; ch < kNumChannels; ++ch)
      if (w->rr_set.usable[ch] && w->level[ch] > strongest) strongest = w->level[ch];
  }
  // The filtered speed is that of the filtered velocity, of this epoch's corrected solution: the
  // solution's own speed is not derived again until after this step, and a fix whose velocity leapt
  // (the first one of a car, or one after a gap the velocity coasted down in) would take the
  // previous epoch's speed, near zero, and the fix its held course (0 deg at 104 knots).
  float* fv = st->filt_vel;
  if (st->still_count > 2 * n) {
    for (int a = 0; a < 3; ++a) fv[a] += k * (static_cast<float>(vned[a]) - fv[a]);
  } else {
    for (int a = 0; a < 3; ++a) fv[a] = static_cast<float>(vned[a]);
  }
  fv[3] = std::sqrt(fv[0] * fv[0] + fv[1] * fv[1]);
  // Weak signals (or the configuration) let a slightly larger filtered speed count as still.
  const bool weak = fv[3] < 0.08f && ((strongest >= 1 && strongest <= 35) || (env->mode_flags & 0x81) != 0);
  if (T && first_old) {
    if ((st->still_count > 2 * n && fv[3] < 0.07f) || weak) {
      if (st->static_count < 15 * n) ++st->static_count;
    } else if (fv[3] > 0.5f) {
      st->static_count = 0;
    } else if (st->static_count > 0) {
      --st->static_count;
    }
  } else {
    st->static_count = 0;
  }
  if (iono_valid && st->start_count == 0) st->start_count = 1;
  if (!fix->differential && differential) st->static_count = 0;
  if (!fix->differential || fix->pos_grade < 5 || w->sol.speed > 1.0f) env->rx_config &= ~1024u;
  if (w->sol.speed > 0.1f && w->sol.speed < 0.6f)
    env->rx_config |= 64u;
  else
    env->rx_config &= ~64u;
  for (int a = 0; a < 3; ++a) st->kept_vel[a] = static_cast<float>(w->sol.vel[a]);
  const float f3 = fv[0] * fv[0] + fv[1] * fv[1] + fv[2] * fv[2];
  bool is_static = false;
  if (st->static_count >= 10 * n && !motion && st->dyn_mode <= 2 && (f3 <= 0.0064f || weak)) {
    for (int a = 0; a < 3; ++a) st->kept_vel[a] *= iono_valid ? 0.1f : 0.2f;
    is_static = true;
    env->rx_config &= ~1024u;
    if (fix->differential)
      env->rx_config |= 32u;
    else
      env->rx_config &= ~32u;
  } else {
    env->rx_config &= ~32u;
  }
  fix->is_static = is_static ? 1 : 0;
  if (is_static) {
    SetMode(st, 1);
  } else if (st->dyn_mode <= 2) {
    if (st->dyn_mode != 1 && st->still_count > 2 * n && st->static_count > 10 * n && f3 <= 0.0625f)
      SetMode(st, 1);
    else if ((st->dyn_mode == 1 || st->dyn_mode == 2) && st->still_count > 2 * n && fv[3] > 0.25f && fv[3] <= 0.8f)
      SetMode(st, 0);
    if (st->dyn_mode <= 1 && (f3 >= 0.36f || motion)) SetMode(st, 2);
  }
}

void Pos_Calc_Track_Frame(PosEpochWork* w, const PosState* st) {
  const double h = st->hold.heading * 0.017453292;
  const double s = std::sin(h), c = std::cos(h);
  const double N = w->sol.vel_ned[0], E = w->sol.vel_ned[1];
  const double a = c * N + s * E;
  const double x = 0.1 * (s * N - c * E);
  w->sol.vel_ned[0] = a * c + x * s;
  w->sol.vel_ned[1] = a * s - x * c;
  for (int k = 0; k < 3; ++k) {
    double v = 0.0;
    for (int r = 0; r < 3; ++r) v += static_cast<double>(w->sol.rot[r][k]) * w->sol.vel_ned[r];
    w->sol.vel[k] = v;
  }
}

void Pos_Check_Heading_Jump(float hacc, PosState* st, PosEpochWork* w) {
  const bool held_last = st->jump_held != 0;
  st->jump_held = 0;
  if (!(hacc < 60.0f)) return;
  const float n = w->local_corr[0], e = w->local_corr[1];
  float lim;
  if (st->dyn_mode == 3)
    lim = 13.0f;
  else if (st->dyn_mode <= 2)
    lim = 11.0f;
  else
    return;
  if (!(std::fabs(n) > lim || std::fabs(e) > lim)) return;
  const float d = Math_Wrap_180(w->sol.heading - st->prev_heading);
  // A large correction while the heading swings is taken for a jump of the ranges and held back
  // once. A second in a row is the ranges' word, not a jump: held back epoch after epoch, the
  // corrections of a car turning at 8 m/s^2 left its position 70 m behind on twelve ranges.
  if (!(std::fabs(d) > 4.0f) || held_last || w->sol.speed > kJumpMaxSpeed) return;
  st->jump_held = 1;
  for (int k = 0; k < 3; ++k) {
    st->pos_corr[k] = 0.0f;
    w->sol.pos[k] = st->prop_pos[k];
  }
  // The clock's part of the correction goes back with it: the ranges gave the two together, and a
  // clock moved alone puts its whole correction into every range the next epoch (a start's two
  // ranges pulled 120 m towards a stored fix took a 44 m clock step with them; kept alone, the
  // next epoch's four ranges were all 44 m off and half of it went into a fix 37 m off).
  if (w->validity[KF_ST_CLK_BIAS]) {
    w->sol.clk_bias += w->corr_vec[KF_ST_CLK_BIAS] * kInvC;
    st->carried_clk_range = 0.0;
  }
  Pos_Derive_LLH_Vel(&w->sol);
  // The ranges put the position the held-back correction away: its spread grows by it.
  w->var_term[3] += n * n;
  w->var_term[4] += e * e;
  w->std_dev[3] = std::sqrt(w->var_term[3]);
  w->std_dev[4] = std::sqrt(w->var_term[4]);
}
