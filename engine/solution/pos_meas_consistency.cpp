// Consistency passes over the epoch's channels after the per-channel model.
#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_ext_eph_screen.h"
#include "engine/solution/pos_meas_model.h"
#include "engine/solution/pos_meas_rules.h"
#include "engine/solution/pos_start.h"

namespace {

// Clearing the hold count as well lets the history step later in the same pass start a new hold at
// 1. Clearing the epoch's flagged count means that these channels are not entered in the history
// again.
void FlagInconsistent(PosState* st, PosEngineEnv* env, uint8_t* flagged) {
  st->incons_flag = 1;
  env->diag.flag[26] = 1;
  st->incons_history[0] = st->incons_history[1] = st->incons_history[2] = 0;
  *flagged = 0;
}

// The last request wins: a later call in the same epoch replaces the reason of an earlier one.
void Request(PosState* st, PosResetReason reason) {
  st->reset.reason = reason;
  st->reset.flag = 1;
}

// Leaves high_noise_trig alone, so the caller decides how readily the mode is entered again.
void LeaveHighNoise(PosState* st, float drift_noise, float time_noise) {
  st->high_noise_epochs = 0;
  st->high_noise = 0;
  st->dyn.clk_drift_noise = drift_noise;
  st->dyn.time_off_factor = time_noise;
}

int RoundHalfAway(double x) { return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5); }

}  // namespace

// Returns true, with no variance changed, when more than half of the usable rates are far off.
// With 3 far of 5, 6 > 5 returns true; with 2 far of 4, 4 > 4 does not hold and the two far rates
// are set aside instead.
bool Pos_Weigh_Rates_Against_Fix(KfMeasSet* rr) {
  int rates = 0, far_rates = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!rr->usable[ch]) continue;
    ++rates;
    far_rates += std::fabs(rr->residual[ch]) > POS_RATE_FAR;
  }
  // A rate far off the filter's velocity is the channel's fault while most rates agree with it;
  // when most disagree, the filter's velocity is what is off (a speed it lost in dead reckoning,
  // a bend it coasted through), and the rates are what takes it back: set aside, they left it
  // off for good.
  if (far_rates > 0 && 2 * far_rates > rates) return true;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!rr->usable[ch]) continue;
    const float q = std::fabs(rr->residual[ch]);
    // The doubted branch adds variance with the square of the residual, and skips channels whose
    // variance has already reached 100.
    if (q > POS_RATE_FAR)
      Pos_Raise_Var(rr, ch, POS_RATE_SET_ASIDE_VAR);
    else if (q > POS_RATE_DOUBTED && rr->total_var[ch] < 100.0f)
      Pos_Add_Var(rr, ch, 10.0f * q * q);
  }
  return false;
}

// Works in a fixed order: the rate tests raise reset requests, the clock noise mode and the
// history then use the resulting incons_flag, and after that the variances are adjusted. The
// variance floors come after those adjustments because they are built from the base and extra
// parts, and the delta ranges replace the rates last, so that every rate test still sees the
// rates.
void Pos_Check_Meas_Consistency(PosModelCounts* c, const PosModelArgs* args, PosNavData* nav, const ChanMeasSet* cms,
                                const SvAzElTable* azel, PosState* st, PosEpochWork* w, PosEngineEnv* env) {
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  KfMeasSet* dr = &w->dr_set;
  const bool first_fix = st->first_fix_tick != 0;
  const uint32_t ff_age = Pos_Start_First_Fix_Age(st, w->tick);
  const float hacc_prev = w->acc[2];
  // Kept from before the tests so that the end of the pass can tell a new consistency reset from
  // one that was already pending for the same reason.
  const PosResetReason reason_before = st->reset.flag ? st->reset.reason : PosResetReason::kNone;
  const uint8_t flag_before = st->reset.flag;

  // Extended-ephemeris epoch counter.
  if (nav->ext_eph_flag && c->eph_used > 3 && st->xeph_epochs < 999) ++st->xeph_epochs;
  // Outliers among the channels on extended ephemerides.
  if (nav->ext_eph_flag) Pos_Screen_Ext_Eph(nav, args->time_diff, st, w);

  // Range-rate statistics and flagged channels.
  float qm = c->rr_medium > 0 ? c->rr_medium_sum / static_cast<float>(c->rr_medium) : 0.0f;
  // Small means below 0.9; spread means up to 8 but more than 35 % away from the mean medium rate.
  // With a mean of 2, rates of 1.0 and 3.0 are spread, while 1.5 is not.
  int small = 0, spread = 0;
  uint8_t flagged = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!rr->usable[ch]) continue;
    const float qa = std::fabs(rr->residual[ch]);
    if (qa < 0.9f)
      ++small;
    else if (qa <= 8.0f && (qa < 0.65f * std::fabs(qm) || qa > 1.35f * std::fabs(qm)))
      ++spread;
  }
  for (int ch = 0; ch < kNumChannels; ++ch) {
    // Channels with a lock byte of 48 or less have no say here, whatever their status words hold.
    if (w->lock_byte[ch] <= 48) continue;
    if (cms->status_word[ch] & 0x10) ++flagged;
    if ((cms->status_word[ch] & 0x20) && (cms->status_bits[ch] & 0x8)) {
      Request(st, PosResetReason::kFlaggedInconsistent);
      st->sel_countdown = 3;
      FlagInconsistent(st, env, &flagged);
    }
  }
  const int u = rr->usable_count;
  const int medium = c->rr_medium;
  // Range-rate bias.
  const bool many_medium = (u < 5 && medium > small) || (u >= 5 && medium >= small + 2);
  // A bias common to the channels pushes the medium rates to one side, so mixed signs rule it out.
  const bool one_sign_medium = c->rr_medium_pos == 0 || c->rr_medium_neg == 0;
  if (ff_age > kFirstFixRateChecksMs && u >= 4 && many_medium &&
      (st->reset_severity == 0 || (st->low_count >= 1 && st->low_count <= 4)) && medium >= 3 && one_sign_medium &&
      ((spread < 2 && medium < 6) || (spread < 3 && medium >= 6))) {
    FlagInconsistent(st, env, &flagged);
    // The epoch is already marked inconsistent; the reset needs a larger share of medium rates.
    // With 6 usable, 4 medium and 2 small rates only the mark is set, while 5 medium rates also
    // request the reset.
    if (u == 4 || (u == 5 && medium > 3) || (u == 6 && medium > 4) || (u == 7 && medium > 5) || medium > 5)
      Request(st, PosResetReason::kRateBias);
  }
  // One-sided large range rates.
  const int large = c->rr_large_pos + c->rr_large_neg;
  // Needs 3 large rates of 4 or 5 usable, 4 of 6 or 5 of 7; six are enough for any count.
  if (st->dyn_mode <= 4 && ff_age > kFirstFixRateChecksMs && u >= 2 && st->fix_counter > 2 &&
      (c->rr_large_pos == 0 || c->rr_large_neg == 0) &&
      (((u == 4 || u == 5) && large > 2) || (u == 6 && large > 3) || (u == 7 && large > 4) || large > 5)) {
    Request(st, PosResetReason::kRateOneSided);
    FlagInconsistent(st, env, &flagged);
  }
  // Flagged channels.
  if (ff_age > kFirstFixRateChecksMs) {
    const int a2 = rr->avail_count;
    // Three flagged channels are enough with 4 or 5 available rates, and four with 6. If a rate
    // test above has fired, the flagged count and the history are already zero, so this test stays
    // quiet and that reason stands.
    const int lim = (a2 == 4 || a2 == 5) ? 2 : (a2 == 6 ? 3 : 5);
    if (st->incons_history[0] + st->incons_history[1] > 4 || flagged > 4 || (a2 >= 4 && flagged > lim)) {
      Request(st, PosResetReason::kFlaggedChannels);
      FlagInconsistent(st, env, &flagged);
    }
  }
  // High-noise mode of the receiver clock.
  if (st->incons_flag && st->high_noise_trig < 250) ++st->high_noise_trig;
  // The third count enters the mode and restarts the trigger from zero.
  if (st->high_noise_trig > 2 && st->high_noise == 0) {
    st->dyn.time_off_factor = 0.5f;
    st->dyn.clk_drift_noise = 0.05f;
    st->high_noise = 1;
    st->high_noise_trig = 0;
  }
  if (st->high_noise == 1) {
    if (st->incons_flag)
      st->high_noise_epochs = 0;
    else
      ++st->high_noise_epochs;
  }
  // Happens once per latch: the normal clock noise is restored, even out of an active high-noise
  // mode, unless the trigger has already counted past 2 again.
  if (!st->long_run_latch && ff_age > kFirstFixLongRunMs) {
    st->long_run_latch = 1;
    if (st->high_noise_trig <= 2) LeaveHighNoise(st, 0.005f, 0.002f);
  }
  if (st->high_noise == 1) {
    const float n = args->fix_interval_ms == 1000 ? 1.0f : static_cast<float>(args->fix_interval_ms / 1000u);
    if (st->high_noise_epochs > RoundHalfAway(n * 2400.0)) {
      LeaveHighNoise(st, 0.005f, 0.002f);
      // Left one short of the threshold, so a single further inconsistent epoch brings the mode
      // back.
      st->high_noise_trig = 2;
    }
  }
  env->diag.flag[24] = st->high_noise;
  // Inconsistency history: [0] previous flagged count, [1] last flagged count, [2] hold count.
  uint8_t& hold = st->incons_history[2];
  // Once started, the hold keeps the epoch marked inconsistent while it counts from 1 to 5, and at
  // 3 it may request a reset. At 5 it stops, and it returns to 0 only when incons_flag is found
  // clear, which allows the next hold to start.
  if ((st->incons_flag && hold == 0) || (hold >= 1 && hold <= 4)) {
    if (hold < 5) ++hold;
    st->incons_flag = 1;
    env->diag.flag[26] = 1;
    if (hold == 3 && st->highest_level < 29 && st->fix_counter != 0 && pr->usable_count > 3)
      Request(st, PosResetReason::kRateBias);
  } else if (!st->incons_flag) {
    hold = 0;
  }
  st->incons_history[0] = st->incons_history[1];
  st->incons_history[1] = flagged;
  const bool incons_reset = st->reset.flag && Reset_Is_Inconsistency(st->reset.reason);
  // Rises while a consistency reset is pending and decays otherwise; on reaching 1000 it is frozen
  // for good as far as this pass goes.
  if (st->incons_counter != 1000) {
    if (incons_reset)
      ++st->incons_counter;
    else if (st->incons_counter > 0)
      --st->incons_counter;
  }

  // Start check of the first seconds.
  Pos_Start_Check_Window(!first_fix && w->tick - st->restart_tick < 6000 && !nav->ext_eph_flag, cms, nav->eph_state, w,
                         args->start_check_result, args->start_check_state);

  // Variance raises against a good previous fix.
  if (ff_age > kFirstFixSettledMs) {
    const int n_use = pr->usable_count;
    if (n_use >= 3 && n_use <= 6 && hacc_prev < 60.0f) {
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!pr->usable[ch]) continue;
        const float r = std::fabs(pr->residual[ch]);
        // With a previous accuracy of 28 m the residual must exceed 38 m to be raised; at 10 m the
        // 35 m floor decides. The deweight counter ends the raises after repeated epochs, except
        // in the second case with fewer than five ranges.
        if (r > 150.0f) {
          if (st->deweight_counter < 2) Pos_Raise_Var(pr, ch, 3e8f);
        } else if (r > hacc_prev + 10.0f && hacc_prev < 30.0f && r > 35.0f && (st->deweight_counter < 2 || n_use < 5)) {
          Pos_Raise_Var(pr, ch, 3e8f);
        }
      }
    }
    // Skipped while the epoch is inconsistent, since the rates themselves are then in doubt;
    // speed_contradicted keeps its earlier value.
    if (!st->incons_flag) w->speed_contradicted = Pos_Weigh_Rates_Against_Fix(rr) ? 1 : 0;
  }

  // Slow-speed mode.
  if (ff_age > kFirstFixSettledMs)
    Pos_Update_Slow_Mode(w->sol.speed, hacc_prev, st->fix_counter, st->pos_hold, &env->mem);

  // Per-channel pass against a good previous fix.
  PosChanRuleIn rule_in{};
  rule_in.hacc_prev = hacc_prev;
  rule_in.vacc_prev = w->acc[3];
  rule_in.vehicle_flag = args->vehicle_flag;
  rule_in.slow_mode = env->mem.slow_mode;
  if (hacc_prev < 100.0f) {
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!pr->usable[ch]) {
        // Clears the drop state so that the channel does not resume an old holdoff when its range
        // becomes usable again.
        st->drop_sv[ch] = st->drop_count[ch] = st->drop_holdoff[ch] = 0;
        continue;
      }
      const float r = std::fabs(pr->residual[ch]);
      if (r >= 50.0f) {
        // At least two usable ranges must remain outside the large-residual count, otherwise there
        // is too little agreement to blame this channel.
        if (pr->usable_count > 3 && st->fix_counter > 10 && c->large_resid + 1 < pr->usable_count && r > 150.0f &&
            st->deweight_counter < 2)
          Pos_Raise_Var(pr, ch, 3e8f);
      } else if (r > 0.5f * c->small_resid_sum && r > 35.0f) {
        Pos_Raise_Var(pr, ch, 3e8f);
      }
      // A count of 1 reaches 6 on the fifth later pass, which clears the whole drop state.
      if (st->drop_count[ch] != 0) {
        ++st->drop_count[ch];
        if (st->drop_count[ch] % 6 == 0) st->drop_count[ch] = st->drop_sv[ch] = st->drop_holdoff[ch] = 0;
      }
      Pos_Apply_Chan_Rules(ch, rule_in, cms, st, w, env);
      // Tested after the channel rules, so a holdoff they leave takes effect in this epoch. The
      // range may have been dropped by then, hence the second look at usable.
      if (st->drop_holdoff[ch] != 0) {
        if (pr->usable[ch]) Pos_Drop_Usable(pr, ch);
        if (--st->drop_holdoff[ch] == 0) st->drop_sv[ch] = st->drop_count[ch] = 0;
      }
      if (st->fix_counter > 0 && st->dyn_mode <= 4 && rr->usable[ch] && std::fabs(rr->residual[ch]) > 80.0f)
        Pos_Drop_Usable(rr, ch);
      Pos_Apply_Rate_Rules(ch, c->rr_weak, hacc_prev, st, w);
    }
  }

  // Extra part kept below the total.
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!pr->usable[ch]) continue;
    float& extra = pr->var[ch].extra;
    const float total = pr->total_var[ch];
    // Takes off 5, 10, 15 and so on until extra is below the total: 40 against a total of 20 goes
    // 35, 25, 10. All 99 steps remove at most 24750, so a larger excess falls through to the 0.9
    // cut below.
    for (int k = 1; k <= 99 && !(extra < total); ++k) extra = extra > 5.0f * k ? extra - 5.0f * k : 0.0f;
    if (!(extra < total)) extra = 0.9f * total;
  }

  // Clustered negative residuals.
  Pos_Deweight_Neg_Cluster(azel, hacc_prev, st, w);

  // 15/16. Variance floors; the floor keeps growing while the channel keeps its satellite.
  for (int pass = 0; pass < 2; ++pass) {
    // Read at the start of each pass, so the second pass sees the extended-ephemeris flag as the
    // first one left it.
    const bool restart = pass == 1 && nav->ext_eph_flag && !first_fix && st->aided_fix_block == 1;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!pr->modelled[ch]) continue;
      const float base_extra = pr->var[ch].base + pr->var[ch].extra;
      float f = base_extra * st->screen_rec[0][0] * 0.25f + pr->sv_var[ch];
      if (restart) f += 2.0f * base_extra;
      const uint32_t since = w->tick - st->last_use_tick[ch];
      const bool same_sv = st->model_sv[ch] == w->sv[ch];
      // The floor grows only while it is below this epoch's f. last_use_tick stays at the start of
      // the run, so the seconds added climb with its age; after 60 s, or on a change of satellite,
      // the floor is set to f again.
      if (!restart && st->chan_use[ch] && same_sv && st->var_floor[ch] < f && since < 60000) {
        st->var_floor[ch] += static_cast<float>(since / 1000u);
      } else {
        st->var_floor[ch] = f;
        st->chan_use[ch] = 1;
        st->last_use_tick[ch] = w->tick;
      }
    }
    if (pass == 0) {
      if (nav->ext_eph_flag) {
        uint8_t any = 0;
        for (int ch = 0; ch < kNumChannels; ++ch) {
          // The range test keeps sv - 1 inside the first 32 entries and skips an empty channel
          // numbered 0.
          const int sv = w->sv[ch];
          if (pr->usable[ch] && sv >= 1 && sv <= 32 && nav->eph_state[sv - 1] == 2) any = 1;
        }
        nav->ext_eph_flag = any;
      }
      // Comes after the recount so that a failed aided fix turns the flag on even when no usable
      // channel supports it.
      if (w->aided_fix_failed == 1) nav->ext_eph_flag = 1;
    }
  }

  // Delta range replaces range rate; a consistency reset clears the delta ranges.
  const bool new_incons =
      st->reset.flag && Reset_Is_Inconsistency(st->reset.reason) && !(flag_before && reason_before == st->reset.reason);
  // Must be copied before the delta ranges take over, or the rates they replace would be missing
  // from the record.
  for (int ch = 0; ch < kNumChannels; ++ch) w->rr_used[ch] = rr->usable[ch];
  // Emptied before the replacement loop, so that after a new consistency reset the channels keep
  // their range rates.
  if (new_incons) {
    for (int ch = 0; ch < kNumChannels; ++ch) dr->avail[ch] = 0;
    dr->avail_count = 0;
  }
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!dr->avail[ch]) continue;
    if (rr->avail[ch]) {
      // Lowered only when the rate was available, so that avail_count stays in step with the
      // flags.
      rr->avail[ch] = 0;
      if (rr->avail_count > 0) --rr->avail_count;
    }
    Pos_Drop_Usable(rr, ch);
  }
  // Deweighting counter.
  if (c->deweighted) {
    // At 2 m/s or less the counter holds its value; one epoch without deweighting clears it.
    if (w->sol.speed > 2.0f && st->deweight_counter < 10) ++st->deweight_counter;
  } else {
    st->deweight_counter = 0;
  }
}

namespace {

// Hoare partition around the first element: on return no value in lo..j is smaller than any in
// j+1..hi. {1, 3, 2} becomes {2, 3, 1} and returns 1. The result is always below hi when lo < hi,
// so both parts shrink and the sort ends.
int PartitionDescDbl(double* v, uint8_t* idx, int lo, int hi) {
  const double pivot = v[lo];
  int i = lo - 1, j = hi + 1;
  for (;;) {
    do --j;
    while (pivot > v[j]);
    do ++i;
    while (pivot < v[i]);
    if (i >= j) return j;
    const double t = v[i];
    v[i] = v[j];
    v[j] = t;
    // The index moves with its value, so the pairs stay matched.
    const uint8_t b = idx[i];
    idx[i] = idx[j];
    idx[j] = b;
  }
}

// Same scheme with the comparisons turned round, leaving the smaller values on the left.
int PartitionAscFlt(float* v, uint8_t* idx, int lo, int hi) {
  const double pivot = v[lo];
  int i = lo - 1, j = hi + 1;
  for (;;) {
    do --j;
    while (pivot < static_cast<double>(v[j]));
    do ++i;
    while (pivot > static_cast<double>(v[i]));
    if (i >= j) return j;
    const float t = v[i];
    v[i] = v[j];
    v[j] = t;
    const uint8_t b = idx[i];
    idx[i] = idx[j];
    idx[j] = b;
  }
}

}  // namespace

// Both bounds are inclusive, and a range of one element or none is left untouched. The left part
// is sorted by recursion and the right part by the loop. {1, 3, 2} with indices {0, 1, 2} ends as
// {3, 2, 1} with {1, 2, 0}.
void Math_QSort_Desc_Dbl(double* v, uint8_t* idx, int lo, int hi) {
  while (lo < hi) {
    const int c = PartitionDescDbl(v, idx, lo, hi);
    Math_QSort_Desc_Dbl(v, idx, lo, c);
    lo = c + 1;
  }
}

// Equal values may change their relative order, so callers cannot rely on ties keeping the channel
// order.
void Math_QSort_Asc_Flt(float* v, uint8_t* idx, int lo, int hi) {
  while (lo < hi) {
    const int c = PartitionAscFlt(v, idx, lo, hi);
    Math_QSort_Asc_Flt(v, idx, lo, c);
    lo = c + 1;
  }
}
