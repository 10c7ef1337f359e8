/*
 * Chooses the channels whose ranges and rates the filter may use in this epoch. Pos_Select_Chans
 * first tests the tracked satellites against the present position, sets an elevation floor, and
 * passes the channels through one loop of conditions. Differential trimming and the channel limit
 * then clear avail flags directly, so the counts are rebuilt from the flags afterwards. A channel
 * outside the range set is kept out of both rate sets. The tail carries a level reference from
 * epoch to epoch and derives the strong flags and level thresholds from it.
 */
#include "engine/solution/pos_select_chans.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_numeric.h"

namespace {

// -99 means unknown. Callers test for it where it must not pass as low; the channel limit does
// not, so such satellites are dropped first.
int Elev(const SvAzElTable* azel, int sv) { return (sv >= 1 && sv <= 32) ? azel->elev[sv - 1] : -99; }

// The guard covers avail_count alone; differential rises at each corrected call, so a channel
// should be entered once per set.
void SetIn(KfMeasSet* s, int ch, bool corrected) {
  if (!s->avail[ch]) {
    s->avail[ch] = 1;
    ++s->avail_count;
  }
  if (corrected) ++s->differential;
}

void Recount(KfMeasSet* s, const uint8_t* corr) {
  s->avail_count = 0;
  s->differential = 0;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (s->avail[ch]) {
      ++s->avail_count;
      if (corr[ch]) ++s->differential;
    }
}

void ClearSet(KfMeasSet* s) {
  s->avail_count = 0;
  s->differential = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) s->avail[ch] = 0;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Lower satellites are expected weaker. With a reference of 45, elevation 47 gives 45 - 1 - 2 = 42
// and elevation 5 gives 45 - 15 - 2 = 28. An unknown elevation of -99 gets the strict 43.
int Pos_Calc_Level_Threshold(int reference, int elevation) {
  if (elevation >= -6 && elevation <= 47) return reference - (50 - elevation) / 3 - 2;
  return reference - 2;
}

int Pos_Select_Chans(uint8_t dyn_mode, const PosNavData* nav, uint8_t time_valid, const SvStateTable* svs,
                     const EngineSettings* settings, SvAzElTable* azel, SvFlagRec* flags, const ChanMeasSet* cms,
                     PosState* st, PosEpochWork* w, PosEngineEnv* env) {
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  KfMeasSet* dr = &w->dr_set;
  ClearSet(pr);
  ClearSet(rr);
  ClearSet(dr);
  PosStepMemory* mem = &env->mem;
  if (env->start_flag) mem->prev_pr_count = 0;
  st->highest_level = 0;
  bool weak_sky = st->stats_hold != 0;
  const bool first_fix = st->first_fix_tick != 0;

  const bool dr_allowed = st->stats_hold == 0 && w->new_data != 0 && st->sel_countdown == 0 &&
                          w->elapsed < st->elapsed_limit && dyn_mode < 8;

  // Sky test: a satellite tracked far below the horizon contradicts the position.
  int g = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int e = Elev(azel, w->sv[ch]);
    if (w->sv[ch] >= 1 && w->sv[ch] <= 32 && w->chan_state[ch] > 8 && e <= -6 && e != -99) ++g;
  }
  if (g > 0) weak_sky = true;
  if (g > 0 && w->sol_valid) {
    // With a horizontal aid of validity 1 the solution must lie over 50 km from it (2.5e9 is 50000
    // squared); without one, two such satellites are needed. Short of that the satellites are
    // suspected, not the position.
    bool contradicted;
    const KfHorizAid& hz = w->aids.horiz;
    if (hz.base.enabled && hz.base.validity == 1) {
      const double p1[2] = {w->sol.lat, w->sol.lon};
      const double p2[2] = {hz.base.value, hz.lon};
      contradicted = Geo_Calc_Dist2_LL(p1, p2, std::cos(w->sol.lat)) > 2.5e9;
    } else {
      contradicted = g > 1;
    }
    if (contradicted) {
      st->reset.reason = PosResetReason::kLowElevation;
      st->reset.flag = 1;
      w->sol_valid = 0;
      st->stats_hold = 1;
      azel->refresh_req = 1;
    } else {
      for (int ch = 0; ch < kNumChannels; ++ch) {
        const int e = Elev(azel, w->sv[ch]);
        if (w->sv[ch] >= 1 && w->sv[ch] <= 32 && w->chan_state[ch] > 8 && e <= -6 && e != -99) {
          flags->suspect[w->sv[ch] - 1] = 1;
          st->chan_use[ch] = 0;
          env->diag.code[5] = 9;
        }
      }
    }
  }

  // Elevation floor.
  int u = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int sv = w->sv[ch];
    if (sv < 1 || sv > 32 || w->chan_state[ch] <= 9 || w->level[ch] < st->min_pr_level) continue;
    if (w->lock_count[0][ch] < st->min_lock[0] || !nav->usable[sv - 1]) continue;
    if (svs->sv[sv - 1].source_kind != kSvSourceEphemeris) continue;
    const int e = Elev(azel, sv);
    if (e == -99 || e >= st->elev_mask) ++u;
  }
  // The mask applies if four ephemeris satellites remain above it; otherwise the floor is 0, so
  // that low satellites can still make up a solution.
  const int floor = u >= 4 ? st->elev_mask : 0;

  // Old stored position: before the first fix on extended ephemerides, timing bits needed.
  bool old_rule = false;
  const CoreLinks* links = Pos_Links(env);
  if (!first_fix && st->aided_fix_block == 0 && time_valid && links && links->nv_get_pos) {
    bool ext = false;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      const int sv = w->sv[ch];
      if (sv >= 1 && sv <= 32 && w->chan_state[ch] > 9 && nav->eph_state[sv - 1] == 2) ext = true;
    }
    uint32_t stamp = 0;
    double a, b, c;
    if (ext && links->nv_get_pos(env->ctx, &stamp, &a, &b, &c) == 1) {
      // Signed 64-bit seconds: a stamp later than the present gives a negative age and leaves the
      // rule off.
      const int64_t now = static_cast<int64_t>(w->week) * kSecondsPerWeek + static_cast<int64_t>(w->tow);
      old_rule = now - static_cast<int64_t>(stamp) > 1800;
    }
  }

  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int sv = w->sv[ch];
    if (sv < 1 || sv > 32) continue;
    if (w->chan_state[ch] < 10) continue;
    const int thr = nav->low_level[sv - 1] ? 9 : st->min_pr_level;
    if (w->level[ch] < thr) continue;
    if (w->lock_count[0][ch] < st->min_lock[0]) continue;
    if (!nav->usable[sv - 1]) continue;
    if (!first_fix && w->level[ch] < 24 && w->lock_byte[ch] < 64) continue;
    if (w->excluded_chan == ch) continue;
    if (nav->drop_req[sv - 1]) continue;
    if (w->aided_fix_failed) continue;
    // Bits 8 and 9 are read as one number, which must be 2 or 3 to pass.
    if (old_rule && (w->status_bits[ch] & 0x300) < 0x200) continue;
    const int e = Elev(azel, sv);
    if (!weak_sky && e != -99 && e < floor) continue;

    SetIn(pr, ch, w->diff.pr_flag[ch] != 0);
    if (!first_fix && w->level[ch] > 33) st->selection_flag = 1;
    if (w->level[ch] > st->highest_level) st->highest_level = w->level[ch];

    if (dr_allowed && w->chan_state[ch] > 13 && w->level2[ch] >= st->min_dr_level &&
        w->lock_count[2][ch] >= st->min_lock[2] && st->model_valid[ch] == 1 && st->dr_state[ch] == 1 &&
        st->model_sv[ch] == sv && st->model_source[ch] == static_cast<uint32_t>(svs->sv[sv - 1].source_kind) &&
        svs->sv[sv - 1].source_kind == kSvSourceEphemeris && first_fix && w->tick - st->time_valid_tick > 3000)
      SetIn(dr, ch, w->diff.rr_flag[ch] != 0);
    // A carried range's Doppler is a span old: no rate of this epoch.
    if (w->chan_state[ch] > 11 && w->lock_count[1][ch] >= st->min_lock[1] && w->carried_range_var[ch] == 0.0f)
      SetIn(rr, ch, w->diff.rr_flag[ch] != 0);
    // Has to follow the dr_set test, which reads this count. In state 13 a count of 500 goes to 0;
    // in state 14 it survives from 100 on.
    if (!(w->chan_state[ch] == 14 && w->lock_count[2][ch] >= 100)) w->lock_count[2][ch] = 0;
  }
  (void)cms;

  if (first_fix) st->selection_flag = 1;
  const uint8_t count = pr->avail_count;
  // Counting starts when the number of ranges falls below 3 from a higher one, then goes on with
  // each call up to 250. After 4 ranges, two calls with 2 give 1 and 2; a call with 3 clears it.
  if (st->low_count != 0 || (count < mem->prev_pr_count && count < 3 && flags->hold == 0)) {
    if (st->low_count < 250) ++st->low_count;
  }
  if (count > 2) st->low_count = 0;
  mem->prev_pr_count = count;
  flags->hold = 0;

  // Differential trimming.
  const bool flag_b = settings->flag_b == 1;
  // Avoids mixing corrected and uncorrected measurements when there are enough to do without: six
  // ranges of which three are corrected lose their correction flags. The two rate sets are judged
  // together.
  if (flag_b && dyn_mode > 1) {
    if (pr->avail_count >= 4 && pr->differential < 4)
      for (int ch = 0; ch < kNumChannels; ++ch) w->diff.pr_flag[ch] = 0;
    const int rate_n = rr->avail_count + dr->avail_count;
    if (rate_n >= 4 && rr->differential + dr->differential < 4)
      for (int ch = 0; ch < kNumChannels; ++ch) w->diff.rr_flag[ch] = 0;
    Recount(pr, w->diff.pr_flag);
    Recount(rr, w->diff.rr_flag);
    Recount(dr, w->diff.rr_flag);
  }
  if (st->sel_countdown > 0 && rr->avail_count > 0) --st->sel_countdown;

  if (flag_b && st->min_corr_count != 0) {
    if (pr->differential >= st->min_corr_count)
      for (int ch = 0; ch < kNumChannels; ++ch)
        if (pr->avail[ch] && !w->diff.pr_flag[ch]) pr->avail[ch] = 0;
    if (rr->differential + dr->differential >= st->min_corr_count)
      for (int ch = 0; ch < kNumChannels; ++ch)
        if (!w->diff.rr_flag[ch]) rr->avail[ch] = dr->avail[ch] = 0;
  }

  // Channel limit: drop the lowest satellites.
  if (st->chan_limit < 16) {
    for (;;) {
      int n = 0;
      for (int ch = 0; ch < kNumChannels; ++ch) n += pr->avail[ch] ? 1 : 0;
      if (n <= st->chan_limit) break;
      // The comparison is strict, so among equal elevations the lowest channel number goes first.
      int low = -1, low_e = 1000;
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!pr->avail[ch]) continue;
        const int e = Elev(azel, w->sv[ch]);
        if (e < low_e) {
          low_e = e;
          low = ch;
        }
      }
      if (low < 0) break;
      pr->avail[low] = 0;
    }
  }

  // Recount; a channel out of the range set leaves the rate sets; both rate sets count as rate.
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (!pr->avail[ch]) rr->avail[ch] = dr->avail[ch] = 0;
  Recount(pr, w->diff.pr_flag);
  Recount(rr, w->diff.rr_flag);
  Recount(dr, w->diff.rr_flag);
  // A channel in both rate sets is counted once, under rr_set, though its flag in dr_set stays:
  // five channels in both leave counts of 5 and 0.
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (rr->avail[ch] && dr->avail[ch] && dr->avail_count > 0) {
      --dr->avail_count;
      if (w->diff.rr_flag[ch] && dr->differential > 0) --dr->differential;
    }

  // Level reference and its decay.
  uint8_t maxlev = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!pr->avail[ch] || w->level[ch] <= maxlev) continue;
    maxlev = w->level[ch];
    // window_chan holds a level, not a channel number. It rises to a long-locked channel well
    // above its own reference, and falls by one after more than 30000 ticks, down to 20.
    if (w->level[ch] >= st->window_chan && w->lock_count[0][ch] > 600 && w->lock_count[1][ch] > 600 &&
        w->level[ch] >= w->ref_level[ch] + 6) {
      st->window_chan = w->level[ch];
      st->window_base_tick = w->tick;
    }
  }
  if (st->window_chan > 20 && w->tick - st->window_base_tick > 30000) {
    --st->window_chan;
    st->window_base_tick = w->tick;
  }
  // Strong flags and per-channel level thresholds from the reference.
  const int reference = st->window_chan;
  const int strong_thr = reference - 10 > 36 ? reference - 10 : 36;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const bool status_clear = cms == nullptr || (cms->status_word[ch] & 1) == 0;
    w->strong[ch] = w->chan_state[ch] >= 9 && w->level[ch] >= strong_thr && status_clear ? 1 : 0;
    const int sv = w->sv[ch];
    if (sv < 1 || sv > 32) continue;
    const int t = Pos_Calc_Level_Threshold(reference, Elev(azel, sv));
    w->level_thr[ch] = static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
  }

  // While the statistics are on hold the gate is so wide that it practically refuses nothing.
  const float gate = st->stats_hold == 0 ? 36.0f : 1.0e20f;
  KfMeasSet* sets[3] = {pr, rr, dr};
  for (int k = 0; k < 3; ++k) {
    sets[k]->gate = gate;
    sets[k]->scale = Clamp(st->screen_rec[k][0], 1.0f, 10.0f);
  }
  return pr->differential > 0 ? 1 : 0;
}
