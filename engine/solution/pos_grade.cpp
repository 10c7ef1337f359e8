#include "engine/solution/pos_grade.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_carried_turn.h"
#include "engine/solution/pos_meas_model.h"
#include "engine/solution/pos_prep_steps.h"
#include "engine/solution/pos_settle_grade.h"
#include "engine/solution/pos_start.h"

namespace {

// E C E' of the 3x3 covariance block of states first..first+2.
void BlockNed(const float* ud, int first, const float rot[3][3], double out[3][3]) {
  double c[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = Kf_Get_Cov(ud, KF_NUM_STATES, first + i, first + j);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s += static_cast<double>(rot[i][k]) * c[k][l] * rot[j][l];
      out[i][j] = s;
    }
}

void ResetTerms(PosEpochWork* w, float std) {
  for (int i = 0; i < KF_NUM_STATES; ++i) {
    w->state_var[i] = POS_VAR_UNKNOWN;
    w->var_term[i] = POS_VAR_UNKNOWN;
    w->std_dev[i] = std;
  }
  w->ne_cov = 0.0f;
}

void Request(PosState* st, PosResetReason reason) {
  st->reset.reason = reason;
  st->reset.flag = 1;
}

float NormInt(const float* v) {
  const double n =
      std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]);
  return static_cast<float>(std::floor(n));
}

}  // namespace

void Kf_Calc_Var_Terms(PosState* st, PosEpochWork* w) {
  ResetTerms(w, NAV_ACC_MAX);
  if (st->reset.flag) return;
  float* ud = st->kf.ud_work.v;
  const float f1 = w->inflation[0], f2 = w->inflation[1];
  if (f1 > 1.05f || f2 > 1.05f) st->reset.counter2 = 0;
  const bool low = st->low_count >= 6 && st->low_count <= 8;
  int fail = 0;
  float work[KF_NUM_STATES];
  double pn[3][3], vn[3][3];
  BlockNed(ud, KF_ST_POS, w->sol.rot, pn);
  BlockNed(ud, KF_ST_VEL, w->sol.rot, vn);
  if (f1 > 1.05f) {
    const double p00 = Kf_Get_Cov(ud, KF_NUM_STATES, 0, 0);
    Kf_Add_State_Noise(static_cast<float>((f1 - 1.0f) * p00 * (low ? 1.0 : 0.0625)), 0, 1, ud, &fail, work);
    if (w->time_class < 11) {
      const double p22 = Kf_Get_Cov(ud, KF_NUM_STATES, 2, 2);
      Kf_Add_State_Noise(static_cast<float>(2.0 * (f1 - 1.0f) * p22), 2, 1, ud, &fail, work);
    }
    for (int a = 0; a < 3; ++a) {
      float v[KF_NUM_STATES] = {};
      for (int k = 0; k < 3; ++k) v[KF_ST_POS + k] = low ? (a == k ? 1.0f : 0.0f) : w->sol.rot[a][k];
      double var = low ? Kf_Get_Cov(ud, KF_NUM_STATES, KF_ST_POS + a, KF_ST_POS + a) : pn[a][a];
      if (!low && a == 2) var *= st->dyn.inv_time_const > 0.0f ? 1.0 : 1.0;
      int status = 0;
      Kf_Add_Rank_One(ud, KF_NUM_STATES, static_cast<float>((f1 - 1.0f) * var), v, &status);
      if (status != 0) ++fail;
    }
  }
  if (f2 > 1.05f) {
    const double p11 = Kf_Get_Cov(ud, KF_NUM_STATES, 1, 1);
    Kf_Add_State_Noise(static_cast<float>((f2 - 1.0f) * p11 * 0.0625), 1, 1, ud, &fail, work);
    for (int a = 0; a < 3; ++a) {
      float v[KF_NUM_STATES] = {};
      for (int k = 0; k < 3; ++k) v[KF_ST_VEL + k] = w->sol.rot[a][k];
      int status = 0;
      Kf_Add_Rank_One(ud, KF_NUM_STATES, static_cast<float>((f2 - 1.0f) * vn[a][a]), v, &status);
      if (status != 0) ++fail;
    }
  }
  if (fail) {
    Request(st, PosResetReason::kInflationFailed);
    return;
  }
  BlockNed(ud, KF_ST_POS, w->sol.rot, pn);
  BlockNed(ud, KF_ST_VEL, w->sol.rot, vn);
  const float step_term = 0.01f * w->sol.dt;
  w->state_var[0] = static_cast<float>(Kf_Get_Cov(ud, KF_NUM_STATES, 0, 0));
  w->state_var[1] = static_cast<float>(Kf_Get_Cov(ud, KF_NUM_STATES, 1, 1));
  w->state_var[2] = static_cast<float>(Kf_Get_Cov(ud, KF_NUM_STATES, 2, 2));
  for (int a = 0; a < 3; ++a) {
    w->state_var[3 + a] = static_cast<float>(pn[a][a]);
    w->state_var[6 + a] = static_cast<float>(vn[a][a]);
  }
  const PosAidBlock& ab = st->aid;
  w->var_term[0] = w->state_var[0] + ab.apriori_clk;
  w->var_term[1] = w->state_var[1] + step_term;
  w->var_term[2] = w->state_var[2];
  w->var_term[3] = w->state_var[3] + ab.apriori_north;
  w->var_term[4] = w->state_var[4] + ab.apriori_east;
  w->var_term[5] = w->state_var[5] + ab.apriori_up;
  for (int a = 0; a < 3; ++a) w->var_term[6 + a] = w->state_var[6 + a] + step_term;
  w->ne_cov = static_cast<float>(pn[0][1]) + ab.apriori_ne;
  for (int i = 0; i < KF_NUM_STATES; ++i) {
    if (!(w->state_var[i] > 0.0f)) {
      Request(st, PosResetReason::kNonPositiveVariance);
      for (int k = 0; k < KF_NUM_STATES; ++k) {
        w->state_var[k] = w->var_term[k] = POS_VAR_UNKNOWN;
        w->std_dev[k] = POS_SD_DROPPED;
      }
      return;
    }
    w->std_dev[i] = std::sqrt(w->var_term[i] > 0.0f ? w->var_term[i] : 0.0f);
  }
}

void Pos_Grade_Fix(PosState* st, PosEpochWork* w, uint8_t ext_eph, uint8_t doppler_mismatch, NavFix* fix,
                   SvFlagRec* flags, PosEngineEnv* env) {
  uint8_t* V = w->validity;
  for (int i = 0; i < KF_NUM_STATES; ++i) V[i] = 0;
  if (st->low_count != 0) {
    const int lvl = st->low_count / 5 + 1;
    st->reset_severity = static_cast<uint8_t>(lvl > 6 ? 6 : lvl);
  } else if (st->reset_severity > 0) {
    --st->reset_severity;
  }
  float* x = w->corr_vec;
  // Local corrections.
  for (int a = 0; a < 3; ++a) {
    double p = 0.0, v = 0.0;
    for (int k = 0; k < 3; ++k) {
      p += static_cast<double>(w->sol.rot[a][k]) * x[KF_ST_POS + k];
      v += static_cast<double>(w->sol.rot[a][k]) * x[KF_ST_VEL + k];
    }
    w->local_corr[a] = static_cast<float>(p);
    w->local_corr[3 + a] = static_cast<float>(v);
  }
  float dp = NormInt(&w->local_corr[0]);
  const float dv = NormInt(&w->local_corr[3]);
  const KfVariances& P = w->var;
  const float* S = w->std_dev;
  const float* L = w->var_term;
  const float* SV = w->state_var;
  const uint8_t mode = st->dyn_mode;
  float T[KF_NUM_STATES];
  const float prior[KF_NUM_STATES] = {P.clk_bias,   P.clk_drift,  P.time_tag,   P.pos_ned[0], P.pos_ned[1],
                                      P.pos_ned[2], P.vel_ned[0], P.vel_ned[1], P.vel_ned[2]};
  for (int i = 0; i < KF_NUM_STATES; ++i) {
    T[i] = ((i == 5 || i == 8) && mode == 4 ? 100.0f : 16.0f) * prior[i];
    if (mode == 2 && i >= 6) T[i] *= 2.25f;
    if (mode >= 2 && mode <= 4 && i >= 3 && i <= 5) T[i] *= 2.25f;
  }
  if (st->high_noise == 1) T[1] = 25.0f * prior[1];
  const PosStatusBlock& sb = w->status;
  const bool first_fix = st->first_fix_tick != 0;
  bool refused = false;
  if (!st->reset.flag) {
    if (st->stats_hold || (SV[0] < 1e8f && x[0] * x[0] < T[0]))
      V[0] = ((sb.range_count > 0 && !ext_eph) || (sb.range_count > 3 && ext_eph) || sb.clk_bias_kind == 1 ||
              std::fabs(x[0]) < (S[0] < 5.0f ? S[0] : 5.0f))
                 ? 1
                 : 0;
    if (st->stats_hold || (SV[1] < 900.0f && (x[1] * x[1] < T[1] || st->pos_hold)))
      V[1] = (sb.rate_count > 0 || sb.drift_kind == 1 || std::fabs(x[1]) < (S[1] < 0.5f ? S[1] : 0.5f)) ? 1 : 0;
    bool pos_ok = st->stats_hold != 0;
    if (!pos_ok && SV[3] < 1e8f && SV[4] < 1e8f && SV[5] < 1e8f) {
      bool small = true;
      for (int a = 0; a < 3; ++a) small = small && w->local_corr[a] * w->local_corr[a] < T[3 + a];
      pos_ok = doppler_mismatch || st->reset_severity || mode > 4 || st->pos_hold || small;
      refused = !pos_ok;
    }
    if (pos_ok) {
      const int M = (!ext_eph || (first_fix && w->fix_mode > 2)) ? 3 : 4;
      const int need = M - (sb.horiz_kind == 1 ? 2 : 0) - (sb.height_kind == 1 ? 1 : 0);
      bool ok = sb.range_count >= need;
      if (!ok) {
        bool small = true;
        for (int a = 0; a < 3; ++a) small = small && w->local_corr[a] * w->local_corr[a] < L[3 + a];
        ok = small;
      }
      if (!ok) {
        const int k = ((V[0] && sb.range_count >= 2) ? sb.range_count - 1 : 0) + (sb.horiz_kind ? 2 : 0) +
                      (sb.height_kind ? 1 : 0) + (sb.clk_bias_kind ? 1 : 0);
        ok = (k > 2 && !ext_eph) || (k > 3 && ext_eph && (!first_fix || w->fix_mode < 3));
      }
      V[3] = ok ? 1 : 0;
    }
    if (st->stats_hold || (SV[6] < 900.0f && SV[7] < 900.0f && SV[8] < 900.0f)) {
      bool ok = sb.rate_count >= (sb.vert_vel_kind == 1 ? 2 : 3);
      if (!ok) {
        bool small = true;
        for (int a = 0; a < 3; ++a) small = small && w->local_corr[3 + a] * w->local_corr[3 + a] < L[6 + a];
        ok = small;
      }
      if (!ok && sb.rate_count == 2 && Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs) {
        const float* c = &w->local_corr[3];
        ok = std::fabs(c[0]) < std::fmin(2.0f * S[6], 2.0f) && std::fabs(c[1]) < std::fmin(2.0f * S[7], 2.0f) &&
             std::fabs(c[2]) < std::fmin(3.0f * S[8], 2.0f);
      }
      if (!ok) ok = st->reset_severity != 0;
      if (!ok)
        ok = ((V[1] && sb.rate_count >= 2) ? sb.rate_count - 1 : 0) + (sb.drift_kind ? 1 : 0) +
                 (sb.vert_vel_kind ? 1 : 0) >=
             3;
      V[6] = ok ? 1 : 0;
      if (!ok && sb.range_count <= 1 && sb.horiz_kind != 1 && sb.height_kind != 1 && sb.clk_bias_kind != 1) V[3] = 0;
    }
    if (sb.time_tag_code == 1 || sb.time_tag_code == 2 ||
        (sb.range_count > 3 && V[0] && V[3] && SV[2] < 250000.0f && SV[3] + SV[4] + SV[5] < 250000.0f))
      V[2] = 1;
    else if (!st->stats_hold && SV[2] < 100.0f && std::fabs(x[2]) < S[2])
      V[2] = 1;
  }
  // Reason 96: a position correction beyond any plausible error.
  if (dp > 50000.0f && V[3] && !st->stats_hold) {
    for (int i = 0; i < KF_NUM_STATES; ++i) V[i] = 0;
    for (int sv = 0; sv < 32; ++sv) flags->suspect[sv] = 1;
    env->diag.code[5] = 15;
    Request(st, PosResetReason::kLargeCorrection);
    st->stats_hold = 1;
    fix->valid = 0;
    for (int i = 0; i < KF_NUM_STATES; ++i) {
      w->std_dev[i] = POS_SD_DROPPED;
      w->var_term[i] = POS_TERM_DROPPED;
    }
    for (int ch = 0; ch < kNumChannels; ++ch) st->chan_use[ch] = 0;
  }
  if (st->stats_hold && dp > 9600000.0f && V[3]) {
    const float k = 9600000.0f / dp;
    x[0] *= k;
    for (int a = 0; a < 3; ++a) {
      x[KF_ST_POS + a] *= k;
      w->local_corr[a] *= k;
    }
    for (int i = 0; i < KF_NUM_STATES; ++i) V[i] = 0;
    V[0] = V[3] = 1;
    fix->valid = 0;
    for (int i = 0; i < KF_NUM_STATES; ++i) {
      w->std_dev[i] = POS_SD_DROPPED;
      w->var_term[i] = POS_TERM_DROPPED;
    }
    dp = 9600000.0f;
  }
  if ((V[1] && std::fabs(x[1]) > 15000.0f) || (V[6] && dv > (mode > 4 ? 5000.0f : 500.0f))) {
    V[1] = V[6] = 0;
    if (st->sel_countdown < 3) st->sel_countdown = 3;
  }
  if (dp >= 120001.0f) V[6] = V[1] = 0;
  V[4] = V[5] = V[3];
  V[7] = V[8] = V[6];
  w->pos_refused = refused && !V[3] && !st->stats_hold && sb.range_count >= kPosStartCheckedRanges ? 1 : 0;
  w->corr_norm[0] = dp;
  w->corr_norm[1] = dv;
}

void Pos_Update_Fix_Status(PosState* st, PosEpochWork* w, uint8_t ext_eph, NavFix* fix, PosEngineEnv* env) {
  if (env->start_flag) env->mem.last_grade = 0;
  const uint8_t* V = w->validity;
  const PosStatusBlock& sb = w->status;
  const float wdev = std::floor(std::fmax(w->std_dev[3], w->std_dev[4]));
  const float n = w->corr_norm[0];
  const bool first_fix = st->first_fix_tick != 0;
  const bool aided_window = st->nofix_counter < st->reset.counter2;
  const bool kind2 = aided_window && ((sb.horiz_kind == 2 && w->aids.horiz.along_var < 1e6f) || sb.clk_bias_kind == 2 ||
                                      sb.drift_kind == 2);
  const bool drift2 = aided_window && sb.drift_kind == 2;
  const bool good_vel = aided_window && wdev < 200.0f && w->std_dev[6] < 6.0f && w->std_dev[7] < 6.0f;
  const bool height2 =
      aided_window && sb.height_kind == 2 && w->aids.height.variance < 1e6f &&
      !(st->incons_flag != 0 && (st->incons_flag != 1 || st->reset.reason == PosResetReason::kRateBias));
  const bool vert2 = aided_window && sb.vert_vel_kind == 2;

  Pos_Start_Count_Epoch(&fix->three_sv_count, sb.range_count);
  int grade = 0;
  if (V[3] && !st->reset.flag &&
      (st->stats_hold || (wdev < 1000.0f && n < 1000.0f) ||
       (fix->three_sv_count != 0 && wdev < 10000.0f && n < 10000.0f))) {
    if (ext_eph && !first_fix && n > 5000.0f && wdev < 150.0f) {
      grade = 0;
    } else {
      const int G = (V[2] ? 1 : 0) + (sb.clk_bias_kind == 1 ? 1 : 0);
      const bool short3d = kind2 || height2 || sb.range_count < 4 - G ||
                           (sb.range_count == 4 - G && !(sb.height_kind == 1 && w->aids.height.variance < 10000.0f));
      if (!short3d) {
        grade = 5;
      } else if (!kind2 && (((height2 || vert2) && wdev < 200.0f) || (fix->three_sv_count && wdev < 25000.0f)) &&
                 sb.range_count >= 4 - G) {
        grade = 4;
        if (sb.range_count <= 3 && w->sol.speed_3d >= 125.0f &&
            Pos_Start_First_Fix_Age(st, w->tick) < kFirstFixSettledMs)
          grade = 0;
      } else if (!kind2 && st->dyn_mode < 2 && sb.range_count >= 2 - G) {
        grade = 3;
      } else if (sb.horiz_kind == 1) {
        grade = 2;
      } else if (good_vel || kind2) {
        grade = 1;
      }
    }
  }
  // A position whose correction was refused is not where the filter's spread says: no steady
  // heading makes it a fix.
  if (grade == 0 && st->low_count == 0 && !w->pos_refused) {
    const float hacc = std::sqrt(std::fmax(w->var_term[3] + w->var_term[4], 0.0f));
    grade = Pos_Grade_From_Heading(grade, hacc, st->prev_heading, st->heading, w->sol.heading, sb.range_count);
  }
  if (st->low_count >= 1 && st->low_count <= 5) {
    if (env->mem.last_grade == 5 && grade > 1) grade = 1;
  } else if (st->low_count == 0) {
    env->mem.last_grade = grade;
  }
  if (grade < 4) {
    if (st->nofix_counter < 30000) ++st->nofix_counter;
    // Until a fix is given, an epoch of too few ranges to check a start's solution of four ranges
    // or more, measured lately, leaves that solution waiting for the next such epoch to confirm
    // it. Cleared, under heavy loss the start needed two such epochs back to back, and on a mountain
    // site with three-range epochs between its good ones it waited 45 s.
    const bool start_waits = !st->fix_published && st->fix_counter == 1 && sb.range_count < kPosStartCheckedRanges &&
                             st->measured_height_tick != 0 &&
                             w->tick - st->measured_height_tick <= kStartSolutionWaitMs;
    if (!start_waits) st->fix_counter = 0;
  } else {
    const uint32_t cap = first_fix ? 30000u : 2u;
    if (st->fix_counter < cap) ++st->fix_counter;
    st->nofix_counter = 0;
  }
  if (st->stats_hold == 1 && (st->fix_counter > 4 || (V[3] && wdev < 100.0f && n < 5000.0f && sb.range_count > 4)))
    st->stats_hold = 0;
  // The counters above follow the filter's measurements; what the fix is published as also
  // weighs whether the filter's own uncertainty bears the fix out, and whether the ranges kept
  // agree with the solution and check it. Until the first fix, and while the start holds a
  // three-satellite fix, its position's spread is weighed on the start's bound once no
  // three-satellite fix holds it on an assumed height.
  const bool start_terms = st->first_fix_tick == 0 || fix->three_sv_count != 0;
  PosSpreadTerms spread =
      fix->three_sv_count != 0 ? kPosSpreadNotWeighed : (start_terms ? kPosSpreadStart : kPosSpreadFilter);
  // A start's solution on three ranges rests on its assumed height alone: no range checks it, and
  // the receiver may have moved far from the stored fix while off. Held loosely, the height gives
  // way to the filter's first guess (a warm restart on a turning car put a two-dimensional fix
  // 390 m low and 825 m off at HDOP 4.6): its spread is weighed on the start's bound even while a
  // three-satellite fix holds it.
  if (start_terms && sb.range_count < kPosStartCheckedRanges) spread = kPosSpreadStart;
  // A position that held back the ranges' correction (Pos_Check_Heading_Jump) is that far from what
  // they say, beyond any start's first spread: it is weighed on the filter's bound.
  if (st->jump_held) spread = kPosSpreadFilter;
  float resid_scale = w->pr_set.resid_scale;
  const float kept_scale = Pos_Range_Scale(w->pr_set);
  if (!(kept_scale <= resid_scale)) resid_scale = kept_scale;  // NaN included
  // The start's own correction from its first guess is weighed on the start's terms, and so is the filter's until it
  // has held a good fix (its held height stored): a still receiver under 2 % loss from the baseband, its position
  // coasting on three ranges between epochs of four, had each of those fixes right. Once it has, a correction far
  // beyond the claim needs spare ranges to bear it out.
  const bool held_fix = st->hold.height_tick != 0;
  if (!start_terms && held_fix && !Pos_Jump_Checked(w->corr_norm[0], w->dop[NAV_DOP_H], w->pr_set))
    resid_scale = std::nanf("");
  // Once the filter has given a fix, the epoch's own ranges check where its update put the
  // position: a prior carried off through a bend is taken back only in part, and the fix lies
  // between it and the ranges while its covariance claims metres. Three ranges are solved on the
  // filter's own height, as the filter's three-range fix holds it.
  float own_sd = std::nanf("");
  const float own_off = sb.range_count < kPosStartCheckedRanges
                            ? Pos_Ranges_Held_Height_Offset(w->pr_set, w->geom, w->corr_vec, w->sol.rot, &own_sd)
                            : Pos_Ranges_Own_Offset(w->pr_set, w->geom, w->corr_vec, w->sol.rot, &own_sd);
  const bool own_bears_out =
      start_terms || Pos_Ranges_Bear_Out(w->corr_norm[0], w->dop[NAV_DOP_H], sb.range_count, own_off, own_sd,
                                         Pos_Carried_Turn_Deg(st, w->tick) > POS_CARRIED_TURN_DEG);
  if (!own_bears_out) resid_scale = std::nanf("");
  // Most rates contradicting the filter's velocity leave its speed unknown, whatever its spread.
  const float speed_sd =
      w->speed_contradicted ? std::nanf("") : std::sqrt(std::fmax(w->var_term[6] + w->var_term[7], 0.0f));
  // Before the first fix, doubt an earlier epoch left (a three-satellite fix on an assumed height,
  // its spread kilometres) does not hold back a solution its own spare ranges check.
  w->start_self_checked = !st->fix_published && grade >= POS_GRADE_FIX_MIN && V[3] && !st->reset.flag &&
                                  Pos_Start_Self_Checked(w->pr_set, w->carried_range_var, st->elev, st->azim,
                                                         w->dop[NAV_DOP_H], w->time_class)
                              ? 1
                              : 0;
  if (w->start_self_checked) st->unsettled_fixes = 0;
  w->filter_grade = grade;
  // The position's spread is the filter's with the geometry's a-priori term beside it (Pos_Calc_Dop). On three
  // ranges that term is capped at 50 m an axis (the three leave the horizontal open without a height), over the
  // four times the claim of any HDOP under 3.5: every fix of three ranges was doubted, and a car with four
  // satellites in view under loss, whose epochs of four ranges come 10-20 s apart, went 60 s without a fix. Once
  // the filter has given a fix, the three ranges' own spread on the filter's height stands in for that term.
  float pos_sd = std::sqrt(std::fmax(w->var_term[3] + w->var_term[4], 0.0f));
  if (!start_terms && sb.range_count < kPosStartCheckedRanges && std::isfinite(own_sd)) {
    const float held = std::sqrt(std::fmax(w->state_var[3] + w->state_var[4], 0.0f) + own_sd * own_sd);
    if (held < pos_sd) pos_sd = held;
  }
  // Once the filter has given a fix, an epoch of four ranges or more that checks its prediction ends a doubted
  // fix's settling: under heavy loss with few satellites such epochs come tens of seconds apart. Its fix lies
  // where its own ranges put it, so at an HDOP over six it does not rest on the speed carried along the weak
  // axis: four satellites at HDOP 6.2-7.5 under 2 % loss both ways, the speed known to 1.2-1.3 m/s after the
  // epochs of one to three Dopplers between, had every such fix doubted.
  const bool checked = !start_terms && Pos_Prediction_Checked(w->corr_norm[0], w->dop[NAV_DOP_H], own_off, w->pr_set);
  if (checked) st->unsettled_fixes = 0;
  w->pos_grade =
      Pos_Grade_Settled(grade, pos_sd, speed_sd, resid_scale, w->dop[NAV_DOP_H], spread, checked, &st->unsettled_fixes);
  // Spare ranges that agree with one another but not with the filter's position say the position is
  // off by about their residuals' scale, whatever its covariance claims: left as it was, a filter
  // that had drifted under loss took the ranges back at a few per cent an epoch and its fixes were
  // doubted for minutes. Its position spread is reopened by that scale so the next ranges move it.
  if (!start_terms && grade >= POS_GRADE_FIX_MIN && !st->reset.flag) Kf_Reopen_Position(resid_scale, w->sol.rot, st);
  // A position the ranges alone put that far from the filter's is reopened by that distance.
  if (!own_bears_out && std::isfinite(own_off) && grade >= POS_GRADE_FIX_MIN && !st->reset.flag)
    Kf_Reopen_Position(own_off, w->sol.rot, st);

  // The velocity the fix publishes its course and speed from: the filter's while the epoch's rates
  // bear it out.
  float motion_off = 0.0f;
  w->motion_check = static_cast<uint8_t>(Pos_Rates_Check_Velocity(
      w->rr_set, w->geom, w->corr_vec, w->sol.rot, w->speed_contradicted != 0, w->own_vel_ne, &motion_off));
  if (!start_terms && !st->reset.flag) Kf_Reopen_Velocity(motion_off, w->sol.rot, st);
  // A hold that refused the velocity measurements kept a still receiver's velocity they contradict:
  // its course and speed are unknown, and its spread is reopened by what they said so that the next
  // epoch takes them.
  if (w->hold_refused_mps > 0.0f) {
    w->motion_check = kPosMotionUnknown;
    Kf_Widen_Velocity(w->hold_refused_mps, w->sol.rot, st);
  }
  // A velocity carried through missed fixes in a bend is not the car's course while the epoch has
  // fewer rates than the velocity and the clock's drift: what they leave of it is the carried one.
  if (w->motion_check == kPosMotionBorneOut && w->rr_set.usable_count < kPosSolvedStates &&
      Pos_Carried_Turn_Deg(st, w->tick) > POS_CARRIED_TURN_DEG)
    w->motion_check = kPosMotionUnknown;

  int vg = 0;
  const bool vel_ok = V[6] && !st->reset.flag &&
                      (st->stats_hold || (w->std_dev[6] < 60.0f && w->std_dev[7] < 60.0f && w->std_dev[8] < 60.0f &&
                                          w->corr_norm[1] < (st->dyn_mode < 5 ? 100.0f : 1000.0f)));
  if (vel_ok) {
    const int D = sb.drift_kind == 1 ? 1 : 0;
    if (!drift2 && !vert2 && (sb.rate_count >= 4 - D || (sb.vert_vel_kind == 1 && sb.rate_count >= 3 - D)))
      vg = 5;
    else if (!drift2 && vert2 && sb.rate_count >= 3 - D)
      vg = 4;
    else if (!drift2 && st->dyn_mode < 2 && sb.rate_count >= 2 - D)
      vg = 3;
    else if (good_vel || (drift2 && vert2))
      vg = 1;
  }
  w->vel_grade = vg;
}

namespace {

// Adds `var` to the filter's spread along the state vector v (scratch: the update uses it up).
void Widen(float v[KF_NUM_STATES], float var, PosState* st) {
  int status = 0;
  Kf_Add_Rank_One(st->kf.ud_work.v, KF_NUM_STATES, var, v, &status);
  if (status != 0) Request(st, PosResetReason::kInflationFailed);
}

// Adds `var` to the spread of the three-state block from `first` along the first `axes` local
// axes (north, east, down).
void WidenAxes(int first, int axes, float var, const float rot[3][3], PosState* st) {
  for (int a = 0; a < axes; ++a) {
    float v[KF_NUM_STATES] = {};
    for (int k = 0; k < 3; ++k) v[first + k] = rot[a][k];
    Widen(v, var, st);
  }
}

}  // namespace

void Kf_Reopen_Position(float resid_scale, const float rot[3][3], PosState* st) {
  if (!(resid_scale > POS_RESID_OVER_CLAIM * POS_CLAIM_PER_HDOP) || !std::isfinite(resid_scale)) return;
  const float var = resid_scale * resid_scale;
  WidenAxes(KF_ST_POS, 3, var, rot, st);
  float v[KF_NUM_STATES] = {};
  v[KF_ST_CLK_BIAS] = 1.0f;
  Widen(v, var, st);
}

void Kf_Reopen_Velocity(float off, const float rot[3][3], PosState* st) {
  if (!(off > POS_RATE_DOUBTED)) return;
  Kf_Widen_Velocity(off, rot, st);
}

void Kf_Widen_Velocity(float off, const float rot[3][3], PosState* st) {
  if (!std::isfinite(off)) return;
  WidenAxes(KF_ST_VEL, 2, off * off, rot, st);
}

int Pos_Grade_From_Heading(int grade, float hacc, float heading_2, float heading_1, float heading, int range_count) {
  if (grade != 0 || !(hacc < 80.0f)) return grade;
  if (!(std::fabs(Math_Wrap_180(heading_1 - heading_2)) < 10.0f) ||
      !(std::fabs(Math_Wrap_180(heading - heading_1)) < 15.0f))
    return grade;
  return range_count == 3 ? 4 : (range_count < 3 ? 1 : 5);
}

int Pos_Is_Line_Geometry(const float* el_deg, const float* az_rad) {
  float px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    const float r = 1.0f - el_deg[i] / 90.0f;
    px[i] = r * std::sin(az_rad[i]);
    py[i] = r * std::cos(az_rad[i]);
  }
  float dx[3], dy[3];
  for (int i = 0; i < 3; ++i) {
    dx[i] = px[i + 1] - px[0];
    dy[i] = py[i + 1] - py[0];
  }
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& p : pairs) {
    const float na = std::sqrt(dx[p[0]] * dx[p[0]] + dy[p[0]] * dy[p[0]]);
    const float nb = std::sqrt(dx[p[1]] * dx[p[1]] + dy[p[1]] * dy[p[1]]);
    // Two SVs on the same point of the plot leave the angle undefined: they are on a line.
    if (!(na > 1e-6f) || !(nb > 1e-6f)) continue;
    const float c = (dx[p[0]] * dx[p[1]] + dy[p[0]] * dy[p[1]]) / (na * nb);
    if (!(std::fabs(c) > 0.98f)) return 0;
  }
  return 1;
}

void Pos_Update_Fix_Flags(PosState* st, PosEpochWork* w, uint8_t ext_eph, uint8_t vehicle_timer, NavFix* fix,
                          PosEngineEnv* env) {
  const float p_sum = w->var_term[3] + w->var_term[4] + w->var_term[5];
  const bool first_fix = st->first_fix_tick != 0;
  const float dp = w->corr_norm[0];
  const PosStatusBlock& sb = w->status;
  // Four SVs on a line of the sky plot give no usable start geometry.
  if (Pos_Start_First_Fix_Age(st, w->tick) <= kFirstFixGeometryMs && st->selection_flag == 1 &&
      w->dop[NAV_DOP_P] > 7.0f && w->dop[NAV_DOP_P] < 15.0f && sb.range_count == 4) {
    float el[4] = {}, az[4] = {};
    int k = 0;
    for (int ch = 0; ch < kNumChannels && k < 4; ++ch) {
      if (!w->pr_set.usable[ch]) continue;
      el[k] = st->elev[ch].degrees;
      az[k] = st->azim[ch].radians;
      ++k;
    }
    if (st->fixed_geometry || (k == 4 && Pos_Is_Line_Geometry(el, az))) st->selection_flag = 0;
  }
  float lc, lv;
  if (st->selection_flag == 0) {
    lc = 200.0f;
    lv = 4e6f;
  } else if (vehicle_timer == 0 || first_fix) {
    lc = 20.0f;
    lv = 40000.0f;
  } else {
    lc = 100.0f;
    lv = 1e6f;
  }
  // The start's step: while a three-satellite fix runs, whether its ephemeris channels are all weak
  // decides whether it lets go; the epoch's solution is judged on the start's terms or the filter's.
  uint8_t eph_all_weak = 0;
  int eph_chans = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!w->pr_set.usable[ch] || st->model_source[ch] != 1) continue;
    if (eph_chans++ == 0) eph_all_weak = 1;
    if (w->lock_byte[ch] >= 5) eph_all_weak = 0;
  }
  const float maxsd = std::fmax(std::fmax(w->std_dev[3], w->std_dev[4]), w->std_dev[5]);
  PosStartEpoch in{};
  in.start_flag = env->start_flag;
  in.start_path = (env->mode_flags & 4) ? 1 : 0;
  in.range_count = sb.range_count;
  in.eph_all_weak = eph_all_weak;
  in.weak_geometry = w->lsq_weak_geometry;
  // A start handed over to the filter but not yet published (a three-satellite fix on an assumed
  // height) is confirmed by a later epoch that agrees with it; an epoch whose own spare ranges check
  // its solution needs none, and the correction it made from that start is the start's error.
  const bool self_ok = w->start_self_checked && first_fix;
  const bool confirmed = st->fix_counter > 1 || self_ok;
  const bool corr_ok = dp < lc || self_ok;
  in.start_terms_ok = w->validity[3] && maxsd <= 29999.0f && confirmed;
  in.filter_terms_ok = w->validity[3] && p_sum < lv &&
                       ((ext_eph == 0 && corr_ok && confirmed) ||
                        (ext_eph == 1 && w->dop[NAV_DOP_H] < 3.0f && st->aided_fix_block == 1 && corr_ok && confirmed));
  in.hdop = w->dop[NAV_DOP_H];
  in.corr_m = dp;
  in.tick = w->tick;
  const PosStartStep step = Pos_Start_Step(Pos_Start_Rec(st, fix, env), in);
  Pos_Start_Take_Step(step, w->tick, st, env, &fix->three_sv_count);
  if (step.valid) w->sol_valid = 1;
  if (st->first_fix_tick != 0) {
    st->fixed_fix = 1;
    if (Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixGeometryMs) st->fixed_geometry = 0;
  }
  if (Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixEstablishedMs && w->pos_grade > 4 && w->fix_mode > 1)
    env->mode_flags = static_cast<uint8_t>(env->mode_flags & ~0x20u);
  if (st->first_fix_tick == 0) {
    const KfHorizAid& hz = w->aids.horiz;
    const bool aid = hz.base.enabled != 0;
    if (ext_eph == 0 && (!aid || hz.along_var > 9e8f || dp > 100000.0f || w->time_class <= 1)) {
      st->reset.reason = PosResetReason::kNoFirstFixAid;
      st->reset.flag = 1;
    }
    const float lim = (w->sol_valid && aid && hz.along_var > 9e8f && hz.along_var < 4.8e10f) ? 600000.0f : 100000.0f;
    if (dp > lim) {
      w->sol_valid = 0;
      st->stats_hold = 1;
      for (int i = 0; i < KF_NUM_STATES; ++i) {
        w->var_term[i] = POS_TERM_DROPPED;
        w->std_dev[i] = POS_SD_DROPPED;
      }
    }
  }
  // Before the first fix, a solution of one epoch is published as no fix, however its spread grades it,
  // until a second epoch confirms it or its own spare ranges check it, when its ranges moved the start
  // further than the start judges on its own terms (a single epoch of four ranges, taken on from a start
  // 5.6 km off, can be 42 m off at HDOP 2.2), or when it is the start's own solve of the epoch's ranges
  // at a weak geometry, whose correction is then no check at all (after a long silence, the stored
  // position aiding it into validity, four recorded ranges put one 31 m off at HDOP 2.8). On predicted
  // ephemerides the start's own terms (a snapshot of enough ranges at a good HDOP) are what make a first
  // fix: four predicted satellites at HDOP 5.4 put one 134 m off. Its grade still leads the start on
  // (the receiver's time, the three-satellite start).
  const bool one_epoch = st->fix_counter <= 1 && !w->start_self_checked;
  const bool weak_own_solve = step.start_terms && in.hdop > kStartOneEpochMaxHdop;
  const bool unconfirmed = one_epoch && (dp > kStartMaxCorrM || weak_own_solve);
  w->start_unconfirmed = st->first_fix_tick == 0 && (unconfirmed || ext_eph == 1) ? 1 : 0;
  if (p_sum > 3.6e9f) {
    for (int ch = 0; ch < kNumChannels; ++ch) st->chan_use[ch] = 0;
  } else if (st->fix_counter > 0 && sb.range_count > 3) {
    for (int ch = 0; ch < kNumChannels; ++ch)
      if (w->tick - st->last_use_tick[ch] > 180000) st->chan_use[ch] = 0;
  }
}

void Pos_Calc_Acc_Est(PosState* st, PosEpochWork* w) {
  const bool first_fix = st->first_fix_tick != 0;
  const float* L = w->var_term;
  float* a = w->acc;
  a[NAV_ACC_NORTH] = w->std_dev[3];
  a[NAV_ACC_EAST] = w->std_dev[4];
  a[NAV_ACC_HORIZ] = std::sqrt(std::fmax(L[3] + L[4], 0.0f));
  a[NAV_ACC_VERT] = w->std_dev[5];
  a[NAV_ACC_3D] = std::sqrt(std::fmax(L[3] + L[4] + L[5], 0.0f));
  a[NAV_ACC_CLK] = w->std_dev[0];
  if (w->new_data) {
    a[NAV_ACC_TIME] = w->std_dev[0];
  } else {
    const double clk = (first_fix || w->time_class > 8) ? L[0] : 0.0;
    a[NAV_ACC_TIME] = static_cast<float>(std::sqrt(std::fmax(L[2] * 89875521536.0 + clk, 0.0)));
  }
  a[NAV_ACC_SPEED] = std::sqrt(std::fmax(L[6] + L[7] + L[8], 0.0f));
  a[NAV_ACC_HEADING] = std::sqrt(std::fmax(
      Kf_Calc_Heading_Var(static_cast<float>(w->sol.vel_ned[0]), static_cast<float>(w->sol.vel_ned[1]), L[6], L[7]),
      0.0f));
  a[NAV_ACC_DRIFT] = w->std_dev[1];
  const KfEllipse e = Kf_Calc_Error_Ellipse(L[3], L[4], w->ne_cov);
  a[NAV_ACC_ELL_MAJOR] = e.semi_major;
  a[NAV_ACC_ELL_MINOR] = e.semi_minor;
  a[NAV_ACC_ELL_ORIENT] = e.orient_deg;
  if (w->fix_mode <= 1 && w->sol_valid && e.semi_major > 1000.0f && e.semi_major < NAV_ACC_MAX && e.semi_minor > 0.0f) {
    const float ratio = e.semi_major / e.semi_minor;
    if (ratio > 50.0f) a[NAV_ACC_ELL_MAJOR] = e.semi_major * ratio * 0.04f;
  }
  for (int i = 0; i < NAV_ACC_COUNT; ++i)
    if (!(a[i] <= NAV_ACC_MAX)) a[i] = NAV_ACC_MAX;
}

int32_t Pos_Time_Class_Of(double sigma) {
  if (!(sigma <= 200.0)) return 0;
  const double d = std::floor(sigma * 1e6 + 0.5);
  static constexpr double kBound[10] = {250, 999, 3330, 9990, 33300, 99900, 333000, 999000, 3330000, 20000000};
  for (int i = 0; i < 10; ++i)
    if (d <= kBound[i]) return 11 - i;
  return 1;
}

void Pos_Calc_Acc_Class(PosState* st, PosEpochWork* w) {
  const bool first_fix = st->first_fix_tick != 0;
  int32_t cls = w->sol.time_class;
  double s2 = 0.0;
  if (first_fix || cls > 8) s2 += w->var_term[0] / (kSpeedOfLight * kSpeedOfLight);
  if (!w->new_data) s2 += w->var_term[2] * 1e-6;
  const double sigma = std::sqrt(std::fmax(s2, 0.0));
  int32_t cand = Pos_Time_Class_Of(sigma);
  if (cand == 11 && (st->reset.flag || w->acc[NAV_ACC_ELL_MAJOR] > 50000.0f)) cand = 9;
  if (cand > cls) cls = cand;
  if (!st->reset.flag && first_fix) {
    int32_t ceil;
    if (sigma > 900.0) {
      ceil = 0;
    } else {
      const double d = sigma > 200.0 ? 1e18 : std::floor(sigma * 1e6 + 0.5);
      if (d > 90000000)
        ceil = 1;
      else if (d > 10000000)
        ceil = 2;
      else if (d > 3000000)
        ceil = 3;
      else if (d > 1000000)
        ceil = 4;
      else if (d > 300000)
        ceil = 5;
      else if (d > 100000)
        ceil = 6;
      else if (d > 30000)
        ceil = 7;
      else if (d > 10000)
        ceil = 8;
      else if (d > 3000)
        ceil = 9;
      else if (cls == 11 && d > 1700)
        ceil = 10;
      else
        ceil = 11;
    }
    if (cls > ceil) cls = ceil;
  }
  w->sol.time_class = cls;
  w->time_class = cls;
}
