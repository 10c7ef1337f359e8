/*
 * Predicts pseudoranges and range rates from the current solution and the satellite states, and
 * turns them into residuals (predicted less measured) with variances. Pos_Build_Meas_Model walks
 * the channels from the strongest signal down: it propagates the satellite, models the range,
 * drops or deweights a doubtful one, then models the rate and fills the geometry row. PosState
 * carries satellite identity, line of sight and ionospheric delay from one epoch to the next.
 * Pos_Check_Meas_Consistency runs last because it takes the finished counts.
 */
#include "engine/solution/pos_meas_model.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_local.h"
#include "engine/timegeo/vec_math.h"
#include "engine/solution/iono_klobuchar.h"
#include "engine/solution/tropo_delay.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr float kCf = 299792448.0f;
constexpr float kL1Wavelength = 0.19029367f;

bool ManyWeak(int a, int m) {
  return (a >= 5 && m >= 1) || (a >= 6 && m >= 2) || (a >= 7 && m >= 3) || (a >= 8 && m >= 4) || (a >= 9 && m >= 5) ||
         (a >= 10 && m >= 6) || m >= 7;
}

// With model_valid cleared the channel reads as changed next time, so its line of sight and
// ionospheric delay, left in place here, are not reused.
void ClearModelMemory(PosState* st, int ch) {
  st->model_sv[ch] = 0;
  st->model_source[ch] = 0;
  st->model_issue[ch] = 0;
  st->model_valid[ch] = 0;
  st->geo_range[ch] = 0.0;
}

}  // namespace

// A total already at x or above stays, so of several bounds on one channel the largest wins.
// Raising 100 to 400 adds 300 to extra.
void Pos_Raise_Var(KfMeasSet* set, int ch, float x) {
  if (set->total_var[ch] < x) {
    set->var[ch].extra += x - set->total_var[ch];
    set->total_var[ch] = x;
  }
}

void Pos_Add_Var(KfMeasSet* set, int ch, float a) {
  set->total_var[ch] += a;
  set->var[ch].extra += a;
}

int Pos_Ranges_Clock_Ms(const KfMeasSet& ranges, const uint8_t ms_off[kNumChannels]) {
  if (ranges.usable_count != 0) return 0;
  int n = 0;
  float lo = 0.0f, hi = 0.0f;
  double sum = 0.0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!ms_off[ch]) continue;
    const float r = ranges.residual[ch];
    if (n == 0 || r < lo) lo = r;
    if (n == 0 || r > hi) hi = r;
    sum += r;
    ++n;
  }
  if (n < POS_RANGES_FOR_CLOCK || !(hi - lo <= POS_CLOCK_MS_AGREE_M)) return 0;
  // One millisecond of light is about 299792 m: residuals averaging -299900 m give -1.0004,
  // rounded to -1.
  return static_cast<int>(std::lround(sum / n / (kSpeedOfLight * 0.001)));
}

// Testing the flag first lets a channel be dropped twice while usable_count falls once. Residual
// and variances stay readable afterwards.
void Pos_Drop_Usable(KfMeasSet* set, int ch) {
  if (set->usable[ch]) {
    set->usable[ch] = 0;
    if (set->usable_count > 0) --set->usable_count;
  }
}

// The total ends as base plus extra plus sv_var, and Pos_Raise_Var and Pos_Add_Var keep that sum
// by moving extra along. The counters are only stepped here, so a second call for a channel would
// count it twice.
void Pos_Model_Pseudorange(int ch, uint8_t corr_kind, double measured, double geo_range, float zenith_tropo, float iono,
                           float iono_var, const PosSolution* sol, const SvStateAtTime* sv, const DiffCorrSet* diff,
                           int32_t epoch_corr_kind, const ElAzAngle* el, KfMeasSet* set, double* pred_out) {
  double p = (sol->clk_bias - sv->clock_bias) * kSpeedOfLight + geo_range;
  float sv_var = sv->range_var;
  float sigma;
  // A corrected channel gets no tropospheric delay in p, just a 1 cm sigma.
  if (set->differential && epoch_corr_kind != 2 && diff->pr_flag[ch]) {
    sigma = 0.01f;
  } else {
    const float m = Tropo_Calc_Mapping(el);
    if (zenith_tropo > 0.0f) {
      p += m * zenith_tropo;
      // The sigma is 15 % of the slant delay: a zenith delay of 2.4 m mapped by 2 adds 4.8 m to p
      // with a sigma of 0.72 m.
      sigma = 0.15f * m * zenith_tropo;
    } else {
      sigma = m * 2.3f;
    }
  }
  sv_var += sigma * sigma;
  set->modelled[ch] = 1;
  ++set->modelled_count;
  if (set->avail[ch]) {
    float resid = static_cast<float>(p - measured);
    float total = set->var[ch].base + set->var[ch].extra;
    if (diff->pr_flag[ch]) {
      sv_var += diff->pr_var[ch];
      total = sv_var + total;
      resid -= diff->pr_corr[ch];
      if (corr_kind == 2) {
        // Correction without its ionospheric term: the broadcast model supplies it.
        sv_var += iono_var;
        total += iono_var;
        resid += iono;
      }
    } else {
      sv_var += iono_var;
      total = sv_var + total;
      // The measured range contains the ionospheric delay and p does not, so the residual takes it
      // with a plus sign.
      resid += iono;
    }
    set->residual[ch] = resid;
    set->total_var[ch] = total;
    if (std::fabs(resid) < 6e8f && total < 6e8f) {
      set->usable[ch] = 1;
      ++set->usable_count;
    }
  }
  // The prediction handed back leaves out the ionospheric delay and the differential correction,
  // which enter the residual alone.
  set->sv_var[ch] = sv_var;
  *pred_out = p;
}

// Projects satellite velocity less receiver velocity on the line of sight, positive when the range
// grows, and adds the clock drift difference in m/s.
void Pos_Model_Range_Rate(int ch, float doppler, const double* los, const PosSolution* sol, const SvStateAtTime* sv,
                          const DiffCorrSet* diff, KfMeasSet* set, float* pred_out) {
  const float lz = static_cast<float>(los[2]), ly = static_cast<float>(los[1]), lx = static_cast<float>(los[0]);
  float pred = lz * static_cast<float>(sv->vel[2] - sol->vel[2]);
  pred += ly * static_cast<float>(sv->vel[1] - sol->vel[1]);
  pred += lx * static_cast<float>(sv->vel[0] - sol->vel[0]);
  pred += static_cast<float>(sol->clk_drift - sv->clock_drift) * kCf;
  // These factors act on a variance: the rate's sigma is 0.005 of the range sigma for an
  // ephemeris, 0.001 otherwise.
  set->sv_var[ch] = sv->range_var * (sv->source_kind == kSvSourceEphemeris ? 2.5e-5f : 1e-6f);
  set->modelled[ch] = 1;
  ++set->modelled_count;
  if (set->avail[ch]) {
    // Doppler is positive while the range shrinks, hence the minus: +1000 Hz measures as -190.3
    // m/s.
    float resid = pred - doppler * -kL1Wavelength;
    float total = set->var[ch].base + set->var[ch].extra;
    if (diff->rr_flag[ch]) {
      resid -= diff->rr_corr[ch];
      total += diff->rr_var[ch];
    } else {
      total += set->sv_var[ch];
    }
    set->residual[ch] = resid;
    set->total_var[ch] = total;
    if (std::fabs(resid) < 6000.0f) {
      set->usable[ch] = 1;
      ++set->usable_count;
    }
  }
  *pred_out = pred;
}

void Pos_Build_Meas_Model(const SvStateTable* svs, PosNavData* nav, ChanMeasSet* cms, const PosModelArgs* args,
                          SvFlagRec* flags, const SvAzElTable* azel, PosState* st, PosEpochWork* w, PosEngineEnv* env) {
  PosModelCounts cnt{};
  uint8_t ms_off[kNumChannels] = {};  // ranges dropped for lying a millisecond off
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  const bool first_fix = st->first_fix_tick != 0;
  const uint32_t ff_age = Pos_Start_First_Fix_Age(st, w->tick);

  if (env->restart_byte == 1) {
    env->mem.slow_epochs = 0;
    env->mem.slow_mode = 0;
  }
  const float interval_s = args->fix_interval_ms == 1000 ? 1.0f : static_cast<float>(args->fix_interval_ms / 1000u);
  (void)interval_s;
  for (int ch = 0; ch < kNumChannels; ++ch) w->pred_pr[ch] = 0.0;
  env->diag.flag[25] = 0;
  st->mean_abs_residual = 0.0f;
  st->zenith_tropo = Tropo_Calc_Zenith_Delay(kTropoModel, static_cast<float>(w->sol.hgt));

  // Refresh window of the ionospheric delays.
  const int s0 = st->model_window_start;
  // A step of 0 counts as 1 so that the window keeps moving. Start 12 with step 4 covers channels
  // 12 to 15, and the next epoch begins at 0.
  const int step = st->model_window_step == 0 ? 1 : st->model_window_step;
  st->model_window_start = static_cast<uint8_t>(s0 + step >= 16 ? 0 : s0 + step);

  // Forced fix around start.
  const CoreLinks* links = Pos_Links(env);
  if (w->tick < 2000 && links && links->fix_readiness && links->fix_readiness(env->ctx) == 2 && w->sol_valid == 1)
    *args->forced_fix = 1;
  // Tested after the line that sets it, so an old enough first fix wins. While the forced fix is
  // on, the channel loop refuses almanac states.
  if (*args->forced_fix && ((ff_age > kFirstFixYoungMs && args->prev_range_count >= 4) || ff_age > kFirstFixSettledMs))
    *args->forced_fix = 0;
  int eph_svs = 32;
  if (links && links->count_eph_svs) eph_svs = links->count_eph_svs(env->ctx);
  const bool weak_time = (!first_fix || w->fix_mode < 3) && eph_svs < 7;

  // Strongest channels first; equal levels in channel order.
  uint8_t order[kNumChannels];
  bool taken[kNumChannels] = {};
  // The order matters: usable_count grows as channels pass, so a limit such as nine usable ranges
  // is met by the weaker channels.
  for (int r = 0; r < kNumChannels; ++r) {
    int best = -1;
    for (int ch = 0; ch < kNumChannels; ++ch)
      if (!taken[ch] && (best < 0 || w->level[ch] > w->level[best])) best = ch;
    taken[best] = true;
    order[r] = static_cast<uint8_t>(best);
  }
  int m_weak = 0;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (cms->weak[ch] && pr->avail[ch]) ++m_weak;
  const bool many_weak = ManyWeak(pr->avail_count, m_weak);
  nav->ext_eph_flag = 0;
  const bool tick_current = w->tick == cms->tick;
  const float hacc_prev = w->acc[2];

  for (int r = 0; r < kNumChannels; ++r) {
    const int ch = order[r];
    cnt.last_ranked = static_cast<uint8_t>(ch);
    const int sv = w->sv[ch];
    if (sv < 1 || sv > 32 || !pr->avail[ch]) {
      ClearModelMemory(st, ch);
      w->state_changed[ch] = 1;
      continue;
    }
    const SvState* s = &svs->sv[sv - 1];
    // A source other than ephemeris or almanac leaves use false, and the channel is skipped.
    bool use = s->source_kind == kSvSourceEphemeris;
    if (s->source_kind == kSvSourceAlmanac)
      use = args->three_sv_count == 0 && *args->forced_fix == 0 && !weak_time && st->alm_allowed &&
            (first_fix || w->fix_mode >= 2);
    SvStateAtTime at{};
    if (!use || !Sv_Propagate_State(600, w->week, w->tow, cms->pseudorange[ch], s, &at)) {
      ClearModelMemory(st, ch);
      w->state_changed[ch] = 1;
      continue;
    }
    if (s->source_kind == kSvSourceEphemeris) w->eph_state_mask |= static_cast<uint16_t>(1u << ch);
    const bool changed = !(st->model_sv[ch] == sv && st->model_source[ch] == static_cast<uint32_t>(s->source_kind) &&
                           st->model_issue[ch] == s->iod && st->model_valid[ch]);
    w->state_changed[ch] = changed ? 1 : 0;

    double los[3];
    const double range = Geo_Calc_Range_LOS(los, w->sol.pos, at.pos);
    double ned[3];
    Math_Mul_Mat3_Vec3(los, w->sol.rot, ned);
    ElAzAngle& az = st->azim[ch];
    ElAzAngle& el = st->elev[ch];
    Geo_Calc_El_Az_Trig(ned, &az, &el);
    Geo_Calc_El_Az_Deg(&az, &el);
    const bool in_window = ch >= s0 && ch < s0 + step;
    // Otherwise the stored delay is reused, which spreads the Klobuchar work over epochs. If the
    // parameters turn invalid, an old delay lives on until the window reaches the channel or its
    // state changes.
    if (changed || in_window || (st->iono_delay[ch] == 0.0f && nav->iono_valid == 1))
      st->iono_delay[ch] =
          nav->iono_valid ? Iono_Calc_Klobuchar(w->tow, w->sol.lat, w->sol.lon, &az, &el, &nav->iono) : 0.0f;
    const float iono = st->iono_delay[ch];
    float iono_var;
    if (iono != 0.0f) {
      iono_var = (0.25f * iono) * (0.25f * iono);
    } else {
      const float c2 = el.cosine * el.cosine;
      // The variance grows toward the horizon, from 25 m^2 overhead (cosine 0) to 250 m^2 at
      // elevation 0 (cosine 1).
      iono_var = 25.0f / (1.0f - 0.9f * c2);
    }
    Pos_Model_Pseudorange(ch, w->diff.pr_flag[ch], cms->pseudorange[ch], range, st->zenith_tropo, iono, iono_var,
                          &w->sol, &at, &w->diff, w->corr_kind, &el, pr, &w->pred_pr[ch]);
    const float res = pr->residual[ch];
    const float rabs = std::fabs(res);

    // Gross errors.
    if (tick_current && pr->usable[ch] &&
        ((w->level[ch] + 8 <= cms->level_threshold && rabs > 3000.0f) ||
         ((cms->window_mask >> ch & 1u) && cms->weak[ch] && !many_weak && w->time_class >= 11))) {
      // The level test needs a signal 8 below the threshold as well as 3 km of error: a threshold
      // of 30 takes levels up to 22.
      Pos_Drop_Usable(pr, ch);
      w->chan_state[ch] = 5;
      flags->suspect[sv - 1] = 1;
      env->diag.code[5] = 2;
      st->chan_use[ch] = 0;
    }
    // Deweighting of weak channels.
    if (pr->usable[ch] && hacc_prev < 50.0f) {
      const float p = 100.0f * cms->weak_penalty[ch];
      if (p > 0.0f) {
        Pos_Add_Var(pr, ch, p * p);
        cnt.deweighted = 1;
      }
      if (cms->weak[ch] && !many_weak && st->deweight_counter < 2) {
        // The steps are the squares of 200, 400, 800 and 1600 m: a residual of 45 m adds 640000.
        // Up to 20 m nothing is added.
        float add = 0.0f;
        if (rabs > 20.0f && rabs <= 30.0f)
          add = 40000.0f;
        else if (rabs > 30.0f && rabs <= 40.0f)
          add = 160000.0f;
        else if (rabs > 40.0f && rabs <= 60.0f)
          add = 640000.0f;
        else if (rabs > 60.0f && rabs <= 80.0f)
          add = 2560000.0f;
        if (add > 0.0f) {
          Pos_Add_Var(pr, ch, add);
          cnt.deweighted = 1;
        } else if (rabs > 80.0f) {
          // The count includes this channel, so a drop leaves at least eight usable ranges.
          if (pr->usable_count >= 9)
            Pos_Drop_Usable(pr, ch);
          else
            Pos_Raise_Var(pr, ch, 1e8f);
          cnt.deweighted = 1;
        }
      }
    }
    if (pr->usable[ch] && ff_age > kFirstFixSettledMs) {
      const uint16_t c1 = w->lock_count[0][ch];
      if (pr->avail_count < 8 && hacc_prev < 50.0f &&
          ((rabs > 100.0f && w->level[ch] < 31 && c1 < 2000) || (rabs > 500.0f && w->level[ch] < 35 && c1 < 1000)) &&
          (st->deweight_counter < 2 || pr->usable_count < 5)) {
        // Below five usable ranges the channel stays in with a sigma of about 17 km, which keeps
        // the count but leaves it next to no pull.
        if (pr->usable_count < 5)
          Pos_Raise_Var(pr, ch, 3e8f);
        else
          Pos_Drop_Usable(pr, ch);
        cnt.deweighted = 1;
      }
      // The band surrounds one millisecond of light. Dropping keeps the residual, which
      // Pos_Ranges_Clock_Ms reads after the loop.
      if (rabs > 290000.0f && rabs < 310000.0f && pr->usable[ch]) {
        Pos_Drop_Usable(pr, ch);
        ms_off[ch] = 1;
      }
      if (pr->usable[ch]) {
        if (rabs < 50.0f)
          cnt.small_resid_sum += rabs;
        else
          ++cnt.large_resid;
      }
    }

    float pred_rr = 0.0f;
    Pos_Model_Range_Rate(ch, cms->doppler[ch], los, &w->sol, &at, &w->diff, rr, &pred_rr);
    if (rr->usable[ch]) {
      const float q = rr->residual[ch];
      const float qa = std::fabs(q);
      if (qa > 6.0f) {
        if (q > 0.0f)
          ++cnt.rr_large_pos;
        else
          ++cnt.rr_large_neg;
      }
      if (qa >= 0.9f && qa <= 8.0f) {
        ++cnt.rr_medium;
        if (q > 0.0f)
          ++cnt.rr_medium_pos;
        else
          ++cnt.rr_medium_neg;
        cnt.rr_medium_sum += q;
      }
      if (tick_current && w->level[ch] + 8 <= cms->level_threshold && rabs > 3000.0f) Pos_Drop_Usable(rr, ch);
      if (rr->usable[ch] && w->track_level[ch] - w->level[ch] - 3 > 0 && qa > 3.0f) ++cnt.rr_weak;
    }

    float* g = w->geom[ch];
    for (int k = 0; k < 3; ++k) {
      g[k] = static_cast<float>(los[k]);
      // Stored less new line of sight, taken before st->los is overwritten below. After a change
      // the stored one belongs to another state, so zero goes in.
      g[3 + k] = changed ? 0.0f : static_cast<float>(st->los[ch][k] - los[k]);
    }
    if (nav->eph_state[sv - 1] == 2 && pr->usable[ch]) nav->ext_eph_flag = 1;
    const float drift_m = static_cast<float>(w->sol.clk_drift * kSpeedOfLight);
    // With the receiver's own drift taken out, 800 m/s becomes 0.8 metres per millisecond.
    g[6] = (nav->ext_eph_flag && std::fabs(w->sol.time_tag) > 50.0f) ? 0.0f : (pred_rr - drift_m) * 0.001f;

    // The memory for the next epoch is written only now, as the change test and the line-of-sight
    // difference needed the old values.
    st->model_sv[ch] = static_cast<uint8_t>(sv);
    st->model_source[ch] = static_cast<uint32_t>(s->source_kind);
    st->model_issue[ch] = s->iod;
    st->model_valid[ch] = 1;
    st->geo_range[ch] = range;
    for (int k = 0; k < 3; ++k) st->los[ch][k] = los[k];

    if (pr->usable[ch]) {
      if (s->source_kind == kSvSourceEphemeris) ++cnt.eph_used;
      if (nav->eph_state[sv - 1] == 1) {
        ++cnt.bcast_used;
        // Raising the alarm here also blocks the reset request after the loop, which needs
        // xeph_alarm at 0.
        if (st->xeph_alarm == 0 && first_fix && cnt.bcast_used > 4 && cnt.bcast_used == cnt.eph_used)
          st->xeph_alarm = 1;
      }
    }
  }
  // A channel a millisecond off the others slipped a code period; every range a whole millisecond
  // off together is the receiver's clock that far off: the baseband moved its epochs onto the
  // whole second by a "NEXT" the engine had asked for a minute before (lost on the line until
  // then), and the clock had drifted a millisecond since. Dropped epoch after epoch, they left the
  // solution without a range for good; the clock takes the millisecond (the measurement stage
  // jumps the receiver's time by it at the next epoch), and the next epoch's ranges fit.
  w->sol.clk_bias -= Pos_Ranges_Clock_Ms(*pr, ms_off) * 0.001;
  if (nav->ext_eph_flag && st->xeph_alarm == 0 &&
      ((cnt.bcast_used > 5 && w->tick != 0) || (cnt.bcast_used > 3 && w->tick > 22000))) {
    st->reset.reason = PosResetReason::kExtEphAlarm;
    st->reset.flag = 1;
    st->xeph_alarm = 1;
  }
  Pos_Check_Meas_Consistency(&cnt, args, nav, cms, azel, st, w, env);
}
