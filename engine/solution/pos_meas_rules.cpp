/*
 * Tests modelled ranges and rates against single rules and answers a doubtful one by raising its
 * variance or dropping it from the usable channels; the start check can also lower a variance. The
 * channel rules work on pr_set and rr_set after the residuals, totals and usable flags are filled,
 * and each sees what earlier ones changed. Slow mode and the drop scores outlast the epoch in
 * PosStepMemory and PosState.
 */
#include "engine/solution/pos_meas_rules.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_meas_model.h"
#include "engine/solution/pos_start.h"

namespace {

// Sets a total variance, the extra part changing by the same amount.
void SetTotal(KfMeasSet* set, int ch, float x) {
  // Extra moves first, as the difference needs the old total. Unlike Pos_Raise_Var this also
  // lowers: 400 set to 70 takes 330 off extra.
  set->var[ch].extra += x - set->total_var[ch];
  set->total_var[ch] = x;
}

}  // namespace

// The verdict is cleared even when the check is over, so it speaks for this call alone. A call
// that lowers a total ends in state 6 or 10, and both stop later calls from going further.
void Pos_Run_Start_Check(const ChanMeasSet* cms, const uint8_t* eph_state, PosEpochWork* w, uint8_t* result,
                         uint8_t* state) {
  *result = 0;
  if (*state >= 5) return;
  KfMeasSet* pr = &w->pr_set;
  int counted = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!cms->sync[ch]) continue;
    if (w->chan_state[ch] > 10) ++counted;
    if (!pr->usable[ch]) continue;
    if (std::fabs(pr->residual[ch]) > 60000.0f) {
      *result = 1;
      continue;
    }
    const int sv = w->sv[ch];
    const bool ext = sv >= 1 && sv <= 32 && eph_state && eph_state[sv - 1] == 2;
    if (!ext && pr->total_var[ch] > 70.0f && pr->total_var[ch] < 100000.0f) {
      SetTotal(pr, ch, 70.0f);
      // A total of 90 with an extra of 5 would leave extra at -15; it is floored at 0 while the
      // total stays 70.
      if (pr->var[ch].extra < 0.0f) pr->var[ch].extra = 0.0f;
      *state = 6;
    }
  }
  if (counted < 4 && *state == 6)
    *state = 10;
  else if (counted >= 4 && *state == 0)
    *state = 1;
}

void Pos_Start_Check_Window(bool open, const ChanMeasSet* cms, const uint8_t* eph_state, PosEpochWork* w,
                            uint8_t* result, uint8_t* state) {
  if (result == nullptr || state == nullptr) return;
  if (open) {
    Pos_Run_Start_Check(cms, eph_state, w, result, state);
  } else {
    *result = 0;
  }
}

void Pos_Update_Slow_Mode(float speed, float hacc_prev, uint32_t fix_counter, uint8_t pos_hold, PosStepMemory* m) {
  if (speed > 0.5f && speed < 2.7f) {
    if (m->slow_epochs < 10) ++m->slow_epochs;
  } else {
    m->slow_epochs = 0;
  }
  if (hacc_prev < 12.0f && fix_counter > 15 && speed < 2.7f) m->slow_mode = 1;
  // Comes after the line that sets the mode, so clearing wins. With pos_hold at 1 the mode needs
  // ten slow epochs in a row; when neither line applies, the mode keeps its last value.
  if (fix_counter == 0 || !(speed < 2.7f) || (m->slow_epochs <= 9 && pos_hold == 1)) m->slow_mode = 0;
}

// Returns 1 only for a drop; a channel whose variance was merely raised returns 0 and stays
// usable.
int Pos_Apply_Chan_Rules(int ch, const PosChanRuleIn& in, const ChanMeasSet* cms, PosState* st, PosEpochWork* w,
                         PosEngineEnv* env) {
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  const float res = pr->residual[ch];
  const float r = std::fabs(res);
  const float q = std::fabs(rr->residual[ch]);
  const float elev = st->elev[ch].degrees;
  const uint16_t c1 = w->lock_count[0][ch], c2 = w->lock_count[1][ch];  // tracking counters 1 and 2
  // Almanac state far off at a low elevation.
  env->diag.flag[10] = 0;
  if (in.hacc_prev < 50.0f && r > 300.0f && st->model_source[ch] == 2 && elev < 20.0f && c1 < 1000 && c2 < 1000) {
    env->diag.flag[10] = 1;
    if (pr->usable_count < 6) {
      Pos_Raise_Var(pr, ch, 3e8f);
    } else {
      Pos_Drop_Usable(pr, ch);
      return 1;
    }
  }
  // Weak, long-tracked low channel with a tiny residual while moving: a likely reflection.
  if (r < 5.0f && w->level[ch] < 20 && elev < 25.0f && st->deweight_counter < 2 && c1 > 639 && c2 > 639 &&
      cms->lock_byte[ch] > 54 && in.vacc_prev > 90.0f && w->sol.speed > 2.0f) {
    Pos_Drop_Usable(pr, ch);
    // Each drop of the same SV scores 6, so with nothing lowering the score the fourth one (24)
    // passes 18, starts the hold-off and clears the score. Another SV on the channel starts again
    // at 6.
    if (st->drop_sv[ch] == w->sv[ch]) {
      st->drop_count[ch] = static_cast<uint8_t>(st->drop_count[ch] + 6);
    } else {
      st->drop_count[ch] = 6;
      st->drop_sv[ch] = w->sv[ch];
    }
    if (st->drop_count[ch] > 18) {
      st->drop_holdoff[ch] = 15;
      st->drop_sv[ch] = st->drop_count[ch] = 0;
    }
    return 1;
  }
  if (in.vehicle_flag && cms->lock_byte[ch] < 64) {
    Pos_Raise_Var(pr, ch, 3e8f);
    if (rr->usable[ch]) Pos_Raise_Var(rr, ch, 30.0f);
  }
  // The byte is read as signed: 200 becomes -56 and passes the limit of 50.
  const bool status5 =
      std::abs(static_cast<int>(static_cast<int8_t>(cms->status_byte5[ch]))) > 50 && (r > 180.0f || q > 3.0f);
  const bool status_bit = (w->status_bits[ch] & 1u) && (r > 70.0f || w->level[ch] > 39);
  if ((status5 && st->model_source[ch] == 1) || status_bit) {
    Pos_Raise_Var(pr, ch, 3e8f);
    if (rr->usable[ch] && !st->incons_flag) Pos_Raise_Var(rr, ch, 30.0f);
  }
  // A positive residual gets here only above 150 m and takes 3e8, so the graded steps serve
  // negative ones: -75 m gives 30000.
  if (in.slow_mode && (res < -50.0f || res > 150.0f)) {
    if (r > 100.0f)
      Pos_Raise_Var(pr, ch, 3e8f);
    else if (r > 80.0f)
      Pos_Raise_Var(pr, ch, 40000.0f);
    else if (r > 70.0f)
      Pos_Raise_Var(pr, ch, 30000.0f);
    else if (r > 60.0f)
      Pos_Raise_Var(pr, ch, 20000.0f);
    else if (r > 50.0f)
      Pos_Raise_Var(pr, ch, 10000.0f);
  }
  return 0;
}

void Pos_Apply_Rate_Rules(int ch, int weak, float hacc_prev, PosState* st, PosEpochWork* w) {
  KfMeasSet* rr = &w->rr_set;
  if (!rr->usable[ch] || st->incons_flag) return;
  const float q = std::fabs(rr->residual[ch]);
  const int u = rr->usable_count;
  const int d = static_cast<int>(w->track_level[ch]) - static_cast<int>(w->level[ch]);
  if (d - 3 > 0 && weak > 0 && st->pos_hold == 0 && u > weak + 1 && (st->deweight_counter < 2 || u < 5)) {
    const float cap = 2 * weak < u ? 30.0f : 20.0f;
    if (q > 8.0f) {
      Pos_Raise_Var(rr, ch, cap);
    } else if (q > 3.0f) {
      // The addition grows with the level lost: d = 6 gives 5 * 3 * 0.05 = 0.75 m^2/s^2, d = 10
      // gives 3.15.
      const float add = static_cast<float>((d - 1) * (d - 3)) * 0.05f;
      if (rr->total_var[ch] + add < cap)
        Pos_Add_Var(rr, ch, add);
      else
        Pos_Raise_Var(rr, ch, cap);
    }
  }
  const uint16_t c2 = w->lock_count[1][ch];  // tracking counter 2
  if (q > 4.5f && c2 >= 150 && c2 <= 349 && hacc_prev > 60.0f && rr->total_var[ch] < 150.0f)
    Pos_Raise_Var(rr, ch, 150.0f);
}

int Pos_Deweight_Neg_Cluster(const SvAzElTable* azel, float hacc_prev, PosState* st, PosEpochWork* w) {
  const float speed = w->sol.speed;
  if (!(speed > 0.6f && speed < 3.0f) || w->fix_mode < 2 || !(hacc_prev < 80.0f) ||
      !(Pos_Start_First_Fix_Age(st, w->tick) > kFirstFixSettledMs) || st->motion_latch)
    return 0;
  KfMeasSet* pr = &w->pr_set;
  float tot[kNumChannels];
  uint8_t idx[kNumChannels];
  for (int ch = 0; ch < kNumChannels; ++ch) {
    // Unusable channels get 1e9 so that they sort behind the usable ones.
    tot[ch] = pr->usable[ch] ? pr->total_var[ch] : 1e9f;
    idx[ch] = static_cast<uint8_t>(ch);
  }
  Math_QSort_Asc_Flt(tot, idx, 0, kNumChannels - 1);
  int positives = 0, negatives = 0, cut = 0;
  bool neg[kNumChannels] = {};
  for (int i = 0; i < kNumChannels; ++i) {
    // Looks for the jump that ends the well-weighted group: totals 20, 25, 40, 5000 break at rank
    // 3, as 5000 exceeds both 600 and 3000. A total of 3e8 or more moves cut back to the rank
    // before.
    if (tot[i] > 30.0f * tot[0] && (tot[i] > 3000.0f || i > 4)) {
      cut = tot[i] >= 3e8f ? i - 1 : i;
      break;
    }
    const int ch = idx[i];
    if (!pr->usable[ch]) continue;
    if (pr->residual[ch] > 30.0f)
      ++positives;
    else if (pr->residual[ch] < -20.0f) {
      // Indexed by rank in the sorted order, not by channel.
      neg[i] = true;
      ++negatives;
    }
  }
  if (cut < 0) cut = 0;
  // The larger the group, the more negatives it takes: one up to cut 5, two at 6, three at 7, and
  // from 8 on nothing is done.
  if (!(positives < 2 && ((negatives >= 1 && cut < 6) || (negatives >= 2 && cut < 7) || (negatives >= 3 && cut < 8))))
    return 0;
  const float target = std::fmin(20.0f * tot[cut], 3e8f);
  int done = 0;
  int prev_neg[kNumChannels];
  int n_prev = 0;
  for (int i = 0; i <= cut && i < kNumChannels; ++i) {
    if (!neg[i]) continue;
    const int ch = idx[i];
    SetTotal(pr, ch, target);
    ++done;
    // Negative channels close together in the sky share a reflection: both out.
    const int sv = w->sv[ch];
    for (int k = 0; k < n_prev && azel && sv >= 1 && sv <= 32; ++k) {
      const int och = prev_neg[k];
      const int osv = w->sv[och];
      if (osv < 1 || osv > 32) continue;
      if (azel->elev[sv - 1] == -99 || azel->elev[osv - 1] == -99 || azel->azim[sv - 1] == -400 ||
          azel->azim[osv - 1] == -400)
        continue;
      // Wrapped across north: 355 less 5 degrees gives 350, then -10.
      int daz = azel->azim[sv - 1] - azel->azim[osv - 1];
      while (daz > 180) daz -= 360;
      while (daz < -180) daz += 360;
      const int del = azel->elev[sv - 1] - azel->elev[osv - 1];
      if (std::abs(daz) < 15 && std::abs(del) < 5) {
        // Replaces the target for both, including the earlier channel already set; done still
        // counts each once.
        SetTotal(pr, ch, 3e8f);
        SetTotal(pr, och, 3e8f);
      }
    }
    prev_neg[n_prev++] = ch;
  }
  return done;
}
