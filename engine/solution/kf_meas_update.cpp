/*
 * Turns carrier delta ranges into residuals, computes innovation variances, empties thin sets and
 * folds channels into the filter state one at a time under a gate. The steps share each set's
 * usable flags, usable_count and update_state. An update marks a rejected channel with
 * update_state 4; the screening has to follow it, since it removes the marked channels and uses
 * the postfit residuals of the rest to drive the inflation factor and the running statistics.
 */
#include "engine/solution/kf_meas_update.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_meas_row.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_prep_steps.h"
#include "engine/solution/pos_start.h"

namespace {

// Limits for the normalised statistic by degrees of freedom, 1 to 5; the last entry also serves
// everything above 5.
constexpr float kChi2Table[5] = {6.63f, 4.61f, 3.78f, 3.32f, 3.02f};

// Clears the flag and lowers the count together, so a second call for the same channel cannot
// count it twice.
void Leave(KfMeasSet* set, int ch) {
  if (set->usable[ch]) {
    set->usable[ch] = 0;
    if (set->usable_count > 0) --set->usable_count;
  }
}

}  // namespace

void Kf_Empty_Set(KfMeasSet* set) {
  set->usable_count = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) set->usable[ch] = 0;
}

void Pos_Build_Delta_Range_Set(const ChanMeasSet* cms, const float* carrier_delta, PosState* st, PosEpochWork* w) {
  KfMeasSet* dr = &w->dr_set;
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  const float t = w->sol.dt;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int sv = w->sv[ch];
    // Needs the range stored by the previous epoch, so it must run before carried_range is
    // overwritten below; 0.0 marks that none is stored.
    if (sv >= 1 && sv <= 32 && dr->avail[ch] && st->carried_range[ch] != 0.0) {
      // Predicted minus measured change of range since the previous epoch.
      float resid = 0.0f;
      Pos_Calc_Chan_Resid(ch, carrier_delta[ch], w->pred_pr[ch], st->carried_range[ch], pr->sv_var[ch], t, &w->diff, dr,
                          &resid);
    }
    if (dr->usable[ch]) {
      const bool weak_status =
          (cms->status_bits[ch] & 1u) && (std::fabs(pr->residual[ch]) > 70.0f || w->level[ch] > 39);
      const bool rate_bad = Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs && w->rr_used[ch] == 1 &&
                            std::fabs(dr->residual[ch]) > 5.0f && rr->total_var[ch] > 20.0f && st->dyn_mode < 5;
      if (weak_status || rate_bad) Leave(dr, ch);
    }
    if (pr->avail[ch] && w->pred_pr[ch] != 0.0) {
      st->carried_range[ch] = w->pred_pr[ch];
      st->dr_state[ch] = w->chan_state[ch] > 13 ? 1 : 0;
    } else {
      st->carried_range[ch] = 0.0;
      for (int k = 0; k < 3; ++k) st->los[ch][k] = 0.0;
      st->dr_state[ch] = 0;
    }
  }
  st->dr_replaced = 0;
  // From five delta ranges on, they stand in for the range rates, which are emptied; with four,
  // both sets stay.
  if (dr->usable_count > 4) {
    for (int ch = 0; ch < kNumChannels; ++ch) Leave(rr, ch);
    st->dr_replaced = 1;
  }
  st->carry_interval = static_cast<uint32_t>(t * 1000.0f + 0.5f);
}

void Kf_Calc_Innov_Var(int kind, float extra, const float (*rows)[POS_GEOM_ROW], const KfState* kf, KfMeasSet* set) {
  float h[KF_NUM_STATES + 1];
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!set->usable[ch]) continue;
    Kf_Build_H_Row(kind, rows[ch], extra, h);
    h[KF_NUM_STATES] = 0.0f;
    float alpha = 0.0f;
    Kf_Calc_Innov_Gate(kf->ud.v, h, KF_NUM_STATES, set->total_var[ch], 0.0f, 1.0f, &alpha);
    set->innov_var[ch] = std::fabs(alpha);
  }
}

uint8_t Kf_Drop_Thin_Sets(uint8_t valid, uint8_t dyn_mode, uint8_t min_count, uint8_t position_aid,
                          uint32_t first_fix_tick, KfMeasSet* set1, KfMeasSet* set3, KfMeasSet* set2) {
  KfMeasSet* sets[3] = {set1, set2, set3};
  for (KfMeasSet* s : sets) {
    int n = 0;
    for (int ch = 0; ch < kNumChannels; ++ch) n += s->usable[ch] ? 1 : 0;
    s->usable_count = static_cast<uint8_t>(n);
  }
  // With min_count 1, two ranges without a position aid survive only if the state is valid and
  // either a first fix exists or dyn_mode is at most 1.
  if (set1->usable_count < min_count ||
      (set1->usable_count < 3 && !position_aid && (!valid || (first_fix_tick == 0 && dyn_mode > 1)))) {
    for (KfMeasSet* s : sets) Kf_Empty_Set(s);
    valid = 0;
  }
  // The two sets are judged by their sum: 2 and 3 channels pass a min_count of 4 together, though
  // neither would alone.
  if (set2->usable_count + set3->usable_count < min_count) {
    Kf_Empty_Set(set2);
    Kf_Empty_Set(set3);
  }
  return valid;
}

void Kf_Update_Meas_Set(int kind, const float (*rows)[POS_GEOM_ROW], float extra, uint16_t mask, KfMeasSet* set,
                        KfState* kf) {
  float row[KF_NUM_STATES + 1];
  float f[KF_NUM_STATES + 1], b[KF_NUM_STATES + 1];
  int accepted = 0, rejected = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!set->usable[ch] || set->update_state[ch] != 0) continue;
    Kf_Build_H_Row(kind, rows[ch], extra, row);
    row[KF_NUM_STATES] = set->residual[ch];
    float alpha = 0.0f;
    Kf_Update_Scalar(kf->ud_work.v, kf->dx, &kf->innov, KF_NUM_STATES, set->total_var[ch], row, f, b, &alpha,
                     set->gate);
    if (alpha >= 0.0f) {
      if (mask >> ch & 1u) ++accepted;
    } else if (kind == 3 && std::fabs(set->residual[ch]) > 2.0f) {
      // A delta range off by more than 2 m leaves at once; it is not counted as rejected and
      // cannot return in the second pass.
      Leave(set, ch);
    } else {
      set->update_state[ch] = 4;
      ++rejected;
    }
  }
  // Rejections stand with five accepted and one rejected, or with six accepted and any number
  // rejected. Five against two puts the rejected channels back in, with the gate opened to 1e20.
  if (rejected == 0 || (accepted >= 5 && (rejected <= 1 || accepted >= 6))) return;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!set->usable[ch] || set->update_state[ch] == 0) continue;
    Kf_Build_H_Row(kind, rows[ch], extra, row);
    row[KF_NUM_STATES] = set->residual[ch];
    float alpha = 0.0f;
    Kf_Update_Scalar(kf->ud_work.v, kf->dx, &kf->innov, KF_NUM_STATES, set->total_var[ch], row, f, b, &alpha, 1e20f);
    set->update_state[ch] = 0;
  }
}

int Kf_Screen_Meas_Set(uint32_t first_fix_tick, uint16_t mask, uint8_t stats_hold, uint8_t position_hold,
                       int32_t time_class, float* inflation, int32_t epochs_since_reset, KfMeasSet* set, float* q,
                       float* w, float* s, int16_t* dropped) {
  // Zero weight restarts the averages; s needs no clearing because its old value is multiplied by
  // h = 0 at the next merge.
  if (epochs_since_reset == 0 || first_fix_tick == 0 || stats_hold || *q < 0.0f || *w < 0.0f) *q = *w = 0.0f;
  set->resid_scale = 0.0f;
  set->norm_chi2 = 0.0f;
  set->dof = 0.0f;
  double chi2 = 0.0, info = 0.0, dof = 0.0;
  int n = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!set->usable[ch]) continue;
    if (set->update_state[ch] != 0) {
      Leave(set, ch);
      if (*dropped < 32767) ++*dropped;
      continue;
    }
    if (!(mask >> ch & 1u)) continue;
    const double r = set->total_var[ch];
    if (!(r > 0.0)) continue;
    chi2 += static_cast<double>(set->postfit_res[ch]) * set->postfit_res[ch] / r;
    dof += set->res_var[ch] / r;
    info += 1.0 / r;
    ++n;
  }
  set->dof = static_cast<float>(dof);
  if (dof >= 1.0 && n > 0 && info > 0.0) {
    float g = static_cast<float>(set->scale / dof * chi2);
    if (!std::isfinite(g)) g = 3.0e38f;  // a non-finite statistic counts as the largest
    set->norm_chi2 = g;
    if (g > 3.02f) {
      int m = static_cast<int>(dof + 0.5);
      if (m < 1) m = 1;
      const float t = kChi2Table[(m < 5 ? m : 5) - 1];
      // With dof 2.4, m is 2 and t is 4.61: g = 6 passes at q = 1 but not at q = 2, where 9.22 is
      // needed. Above q = 11 the limit no longer matters.
      const bool go = *q > 11.0f || (g > t && g > t * (*q < 4.0f ? *q : 4.0f));
      if (go) {
        float factor;
        if (*q > 1.0f)
          factor = *q > 11.0f ? (g > *q ? g : *q) * 0.1f : g / *q;
        else
          factor = g;
        if (first_fix_tick != 0 && !stats_hold && time_class > 8 && !position_hold) factor *= 0.25f;
        // Keeps the largest factor, so successive calls sharing one inflation can only raise it.
        if (factor > *inflation) *inflation = factor;
      }
    }
    if (stats_hold) {
      set->dof = 0.0f;
    } else {
      // Old weight fades by 2 percent per call; at a steady dof of 4, w settles near 200.
      const double h = *w * 0.98;
      const double mean_info = info / n;
      set->resid_scale = static_cast<float>(std::sqrt(g / mean_info));
      *s = static_cast<float>(std::sqrt((static_cast<double>(*s) * *s * h + dof * g / mean_info) / (dof + h)));
      *q = static_cast<float>((*q * h + dof * g) / (dof + h));
      *w = static_cast<float>(dof + h);
      if (*inflation > 1.0f && *q > 11.0f) {
        *q /= *inflation;
        if (*q < 10.0f) *q = 10.0f;
      }
    }
  } else {
    // Without redundancy the averages fade: q drifts towards 1 from either side, and the history
    // is dropped once w falls below 1.
    set->norm_chi2 = 0.0f;
    *w *= 0.98f;
    *q = *q > 1.0f ? *q * 0.98f : *q * 1.0204082f;
    if (*w < 1.0f) *q = *w = 0.0f;
  }
  set->resid_rms = *s;
  return n;
}
