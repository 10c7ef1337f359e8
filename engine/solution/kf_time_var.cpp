/*
 * Adapts the time-tag variance in the working factors from the epoch's time rate and the aiding
 * innovation, then reads the result back into the work area.
 */
#include "engine/solution/kf_time_var.h"

#include <cmath>

#include "engine/solution/kf_ud.h"

double Kf_Calc_Time_Var_Step(double p22, double rate, double term, double aid_var) {
  const double r2 = rate * rate;
  double g;
  const double jump = 0.4444 * r2 - p22;
  // With p22 = 2, rate = 3 and term = 1, jump is 3.9996 - 2 = 1.9996 and 9 > 4, so the variance
  // goes straight to 3.9996.
  if (p22 > 1.0 && jump > 0.0 && r2 > 4.0 * term)
    g = jump;
  else
    g = 0.15 * (term - p22) + (p22 > 1.0 ? 0.02 * r2 : 0.0);
  double next = p22 + g;
  if (aid_var > 0.0 && next > aid_var) next = aid_var;
  next = std::fmin(std::fmax(next, static_cast<double>(KF_TIME_VAR_MIN)), static_cast<double>(KF_TIME_VAR_MAX));
  return next - p22;
}

void Kf_Adapt_Time_Var(PosState* st, PosEpochWork* w) {
  const KfAidMeas& aid = w->aids.time_tag;
  // Coarse aiding: the time was set from outside, not yet from a frame-timed channel.
  if (st->reset.flag || w->time_set_state != 0 || !aid.enabled) return;
  float* ud = st->kf.ud_work.v;
  const double p22 = Kf_Get_Cov(ud, KF_NUM_STATES, KF_ST_TIME_TAG, KF_ST_TIME_TAG);
  const double dt = w->sol.dt > 1e-3f ? w->sol.dt : 1.0;
  const double rate = w->corr_vec[KF_ST_TIME_TAG] / dt;
  double g = Kf_Calc_Time_Var_Step(p22, rate, w->var_term[KF_ST_TIME_TAG], aid.saved_variance);
  const double d2 = static_cast<double>(aid.innovation) * aid.innovation;
  const double sum = p22 + g + aid.variance;
  // The old g cancels out, leaving p22 + g + aid.variance = d2 / 9: the innovation then sits at
  // about 3 sigma.
  if (d2 > 100.0 && d2 > 16.0 * sum) g += 0.1111 * d2 - sum;
  if (g == 0.0 || !std::isfinite(g)) return;
  float v[3] = {0.0f, 0.0f, 1.0f};
  int status = 0;
  // A unit vector at the time tag adds g to that variance and to no covariance.
  Kf_Add_Rank_One(ud, 3, static_cast<float>(g), v, &status);
  const float p = static_cast<float>(Kf_Get_Cov(ud, KF_NUM_STATES, KF_ST_TIME_TAG, KF_ST_TIME_TAG));
  w->state_var[KF_ST_TIME_TAG] = p;
  w->var_term[KF_ST_TIME_TAG] = p;
  w->std_dev[KF_ST_TIME_TAG] = std::sqrt(std::fmax(p, 0.0f));
}
