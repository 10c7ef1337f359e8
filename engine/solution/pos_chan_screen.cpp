/*
 * Finds measurements that disagree with the rest, first by their innovations and then by their
 * residuals after the filter update. Pos_Screen_Innovations takes bad channels out of the sets
 * before they are used. Pos_Screen_Chan_Meas works on the updated filter: it ranks the residuals
 * from Pos_Calc_Postfit, takes the worst back out and repeats, or else raises the inflation, drops
 * the rates or asks for a reset. In the shared sets, usable says a measurement is present and a
 * nonzero update_state that it is set aside.
 */
#include "engine/solution/pos_chan_screen.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "engine/base/engine_constants.h"
#include "engine/solution/kf_meas_row.h"
#include "engine/solution/kf_meas_update.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_start.h"

namespace {

// Truncates, so 8.9 counts as 8. Negative, NaN and oversized values all become 32767, which makes
// a broken statistic look worst and not best.
int16_t Stat16(double v) {
  if (!(v >= 0.0) || v >= 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

void Leave(KfMeasSet* s, int ch, uint8_t code) {
  if (s->usable[ch]) {
    s->usable[ch] = 0;
    if (s->usable_count > 0) --s->usable_count;
  }
  s->update_state[ch] = code;
}

bool OnExtEph(const uint8_t* eph_states, int sv) { return sv >= 1 && sv <= 32 && eph_states[sv - 1] == 2; }

// Leaves the measurement sets alone, so callers drop or defer the measurement themselves.
// Satellites with ephemeris state 2 are exempt, and diag keeps just the latest code.
void Suspect(SvFlagRec* flags, PosState* st, PosEngineEnv* env, const PosEpochWork* w, int ch, int code,
             const uint8_t* eph_states) {
  const int sv = w->sv[ch];
  if (sv < 1 || sv > 32 || OnExtEph(eph_states, sv)) return;
  flags->suspect[sv - 1] = 1;
  env->diag.code[5] = code;
  st->chan_use[ch] = 0;
}

float Extra(const PosEpochWork* w, int kind) { return kind == 3 ? w->sol.dt : 0.0f; }

// A rate channel of a low, weak SV on an ephemeris whose range innovation is far negative.
bool LowWeakRateChannel(const PosEpochWork* w, const PosState* st, const SvStateTable* svs, int ch) {
  const int sv = w->sv[ch];
  return sv >= 1 && sv <= 32 && svs->sv[sv - 1].source_kind == kSvSourceEphemeris && st->elev[ch].degrees <= 16.0f &&
         w->level[ch] < 30 && w->pr_set.residual[ch] < -128.0f;
}

// More than 4 range channels not deferred above 34 dB-Hz, and a small position correction.
bool SettledStrongRanges(const PosEpochWork* w, const KfState* kf) {
  int strong = 0;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (w->pr_set.usable[ch] && w->pr_set.update_state[ch] == 0 && w->level[ch] > 34) ++strong;
  const double d = std::sqrt(kf->dx[3] * kf->dx[3] + kf->dx[4] * kf->dx[4] + kf->dx[5] * kf->dx[5]);
  return strong > 4 && static_cast<int64_t>(d) < 5000;
}

// Defers a channel in every set that holds it.
void DeferAll(PosEpochWork* w, int ch, uint8_t code) {
  // The channel stays usable and counted; the nonzero update_state alone keeps it out of the
  // ranking in Pos_Screen_Chan_Meas.
  for (KfMeasSet* s : {&w->pr_set, &w->rr_set, &w->dr_set})
    if (s->usable[ch]) s->update_state[ch] = code;
}

void RequestSv(SvFlagRec* flags, const PosEpochWork* w, int ch) {
  if (w->sv[ch] >= 1 && w->sv[ch] <= 32 && w->chan_state[ch] > 3) flags->req[w->sv[ch] - 1] = 1;
}

}  // namespace

void Pos_Screen_Innovations(PosState* st, PosEpochWork* w, const uint8_t* eph_states, const ChanMeasSet* cms,
                            const SvStateTable* svs, SvFlagRec* flags, PosEngineEnv* env) {
  const bool first_fix = st->first_fix_tick != 0;
  if (st->stats_hold && !(st->aided_fix_block && first_fix && Pos_Start_First_Fix_Age(st, w->tick) < kFirstFixYoungMs))
    return;
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  // Ranges go first because a dropped range takes its channel's rate along, and the rate
  // statistics must be formed without it.
  for (int pass = 0; pass < 2; ++pass) {
    KfMeasSet* set = pass == 0 ? pr : rr;
    bool cand[kNumChannels] = {};
    int32_t m[kNumChannels] = {};
    int32_t na[kNumChannels] = {}, nb[kNumChannels] = {};
    int small = 0, count_a = 0, count_b = 0;
    int32_t mmax = 0, mmin = 0x7FFFFFFF;
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!set->usable[ch]) continue;
      cand[ch] = true;
      const float inn = set->residual[ch];
      const double mm = std::fabs(static_cast<double>(inn));
      m[ch] = mm > 2.0e9 ? 2000000000 : static_cast<int32_t>(mm);
      if (m[ch] < (pass == 0 ? 1024 : 16)) ++small;
      if (m[ch] > mmax) mmax = m[ch];
      if (m[ch] < mmin) mmin = m[ch];
      const double iv = set->innov_var[ch];
      // na judges against the whole innovation variance, nb against it without the extra part, so
      // nb is the harsher where extra is positive. An innovation of 30 with variance 100, of which
      // 50 is extra, gives na 9 and nb 18, and neither counts as below 9.
      const double ivb = iv - set->var[ch].extra;
      na[ch] = Stat16(iv > 0.0 ? static_cast<double>(inn) * inn / iv : 1e9);
      nb[ch] = Stat16(ivb > 0.0 ? static_cast<double>(inn) * inn / ivb : 1e9);
      if (na[ch] < 9) ++count_a;
      if (nb[ch] < 9) ++count_b;
    }
    bool drop[kNumChannels] = {};
    if (pass == 0) {
      // With no small innovation there is no good range to judge by. Large but similar ones stay,
      // since they may share one error; a spread above 250000 drops them all.
      if (small == 0) {
        if (mmax - mmin > 250000)
          for (int ch = 0; ch < kNumChannels; ++ch) drop[ch] = cand[ch];
      } else {
        int dropped = 0;
        bool eph_dropped = false;
        for (int ch = 0; ch < kNumChannels; ++ch) {
          if (!cand[ch]) continue;
          const int32_t v = m[ch];
          // The limit tightens as more small ranges vouch for the solution: 22000 is dropped with
          // five of them and kept with four.
          if (v > 250000 || (small >= 3 && v > 50000) || (small >= 4 && v > 30000) || (small >= 5 && v > 20000) ||
              (small >= 6 && v > 15000) || (small >= 7 && v > 10000)) {
            drop[ch] = true;
            ++dropped;
            const int sv = w->sv[ch];
            if (sv >= 1 && sv <= 32 && svs->sv[sv - 1].source_kind == kSvSourceEphemeris) eph_dropped = true;
          }
        }
        // The small ranges must outnumber the dropped by three: with two dropped, one of them on
        // ephemeris, four small ones lose the whole set, while five keep the rest.
        if (eph_dropped && small < dropped + 3)
          for (int ch = 0; ch < kNumChannels; ++ch) drop[ch] = cand[ch];
      }
    } else if (small >= 1) {
      const int32_t lim = st->dyn_mode <= 4 ? 48 : 100;
      for (int ch = 0; ch < kNumChannels; ++ch)
        if (cand[ch] && m[ch] >= lim) drop[ch] = true;
    }
    // Runs when at least six or seven channels agree within three sigma. The limits are squared
    // sigmas, so na 81 is nine sigma; a channel at most one above its ref_level already goes at na
    // 16.
    if (((count_a >= 7 && w->time_class >= 8) || (count_a >= 6 && w->time_class >= 9)) && !w->vehicle_forcing) {
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!cand[ch]) continue;
        const bool corrected = pass == 0 ? w->diff.pr_flag[ch] : w->diff.rr_flag[ch];
        if (na[ch] >= 81 || nb[ch] >= 256 || (count_b >= 5 && (na[ch] >= 36 || nb[ch] >= 45) && !corrected) ||
            (na[ch] >= 16 && !(w->ref_level[ch] < w->level[ch] - 1)))
          drop[ch] = true;
      }
    }
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!drop[ch]) continue;
      Leave(set, ch, 6);
      ++st->dropped_chan[pass];
      if (pass == 0 && rr->usable[ch]) {
        Leave(rr, ch, 6);
        ++st->dropped_chan[1];
      }
      Suspect(flags, st, env, w, ch, 14, eph_states);
    }
    // Second test against the normalised innovations.
    if (w->time_class >= 8 && first_fix && small >= 3 && count_b >= 3) {
      // A count_b of 3, 4, 5 and 6 or more gives k 0 to 3. With four agreeing, k is 1 and a range
      // must exceed both 6 in a and 49 in b.
      const int k = count_b >= 6 ? 3 : count_b - 3;
      static constexpr int kTa[4] = {9, 6, 4, 3};
      static constexpr int kTbRange[4] = {64, 49, 36, 25};
      static constexpr int kTbRate[4] = {49, 36, 25, 16};
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!cand[ch] || drop[ch] || !set->usable[ch]) continue;
        int32_t a = na[ch], b = nb[ch];
        if (pass == 1 && (cms->status_bits[ch] & 1u) && m[ch] < 64) {
          a += m[ch];
          b += m[ch] * m[ch];
        }
        if (pass == 1 && LowWeakRateChannel(w, st, svs, ch)) {
          b += m[ch];
          if (st->elev[ch].degrees <= 8.0f) {
            b += m[ch];
            a += m[ch] / 2;
          }
          env->diag.flag[31] = 1;
        }
        const bool corrected = pass == 0 ? w->diff.pr_flag[ch] : w->diff.rr_flag[ch];
        if (corrected || a <= kTa[k] || b <= (pass == 0 ? kTbRange[k] : kTbRate[k])) continue;
        const float inn = set->residual[ch];
        // A large normalised value is not enough: the raw innovation must be out as well, with
        // more room on the positive side for ranges. The satellite is not suspected for it.
        if (pass == 0 ? (inn < -35.0f || inn > 150.0f) : m[ch] >= 3) {
          Leave(set, ch, 7);
          ++st->dropped_chan[pass];
        }
      }
    }
    // Three ranges or fewer cannot outvote a bad one, so a single uncorrected outlier with a lock
    // count under 2000 empties all three sets, and the rate pass then finds nothing.
    if (pass == 0 && w->time_class >= 9 && first_fix && pr->usable_count <= 3) {
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!pr->usable[ch] || w->diff.pr_flag[ch] || w->lock_count[0][ch] >= 2000) continue;
        if (na[ch] > 36 || nb[ch] > 400) {
          Kf_Empty_Set(&w->pr_set);
          Kf_Empty_Set(&w->rr_set);
          Kf_Empty_Set(&w->dr_set);
          break;
        }
      }
    }
  }
}

void Pos_Calc_Postfit(PosEpochWork* w, const KfState* kf) {
  KfMeasSet* sets[3] = {&w->pr_set, &w->rr_set, &w->dr_set};
  float h[KF_NUM_STATES + 1];
  for (int k = 0; k < 3; ++k) {
    KfMeasSet* s = sets[k];
    for (int ch = 0; ch < kNumChannels; ++ch) {
      if (!s->usable[ch]) continue;
      Kf_Build_H_Row(k + 1, w->geom[ch], Extra(w, k + 1), h);
      double hx = 0.0;
      for (int i = 0; i < KF_NUM_STATES; ++i) hx += static_cast<double>(h[i]) * kf->dx[i];
      s->postfit_res[ch] = static_cast<float>(s->residual[ch] - hx);
      const float rp = s->total_var[ch] - s->var[ch].extra;
      float alpha = 0.0f;
      h[KF_NUM_STATES] = 0.0f;
      Kf_Calc_Innov_Gate(kf->ud_work.v, h, KF_NUM_STATES, rp, 0.0f, 1.0f, &alpha);
      // Reads alpha as rp plus the state's share, so the result is rp less that share: rp 4 and
      // alpha 5 give 3. A negative result is floored at nought.
      const float v = 2.0f * rp - std::fabs(alpha);
      s->res_var[ch] = v > 0.0f ? v : 0.0f;
    }
  }
}

// Must run after the filter update, since it takes measurements back out of kf->dx and the factors
// in ud_work as that update left them.
void Pos_Screen_Chan_Meas(uint8_t ext_eph, const uint8_t* eph_states, PosState* st, PosEpochWork* w, SvFlagRec* flags,
                          PosEngineEnv* env) {
  KfMeasSet* pr = &w->pr_set;
  KfMeasSet* rr = &w->rr_set;
  KfMeasSet* dr = &w->dr_set;
  KfState* kf = &st->kf;
  const bool first_fix = st->first_fix_tick != 0;
  float row[KF_NUM_STATES + 1], f[KF_NUM_STATES + 1], b[KF_NUM_STATES + 1];

  // Channels rejected by the update gate.
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const bool deferred = (pr->usable[ch] && pr->update_state[ch]) || (rr->usable[ch] && rr->update_state[ch]) ||
                          (dr->usable[ch] && dr->update_state[ch]);
    if (!deferred || w->vehicle_forcing) continue;
    if (std::fabs(pr->residual[ch]) <= 600.0f && std::fabs(rr->residual[ch]) <= 7.0f &&
        w->level[ch] > w->ref_level[ch] + 3)
      continue;
    Suspect(flags, st, env, w, ch, 10, eph_states);
  }

  // Low-count handling.
  if (st->low_count >= 6 && st->low_count <= 8) w->inflation[0] = st->dyn_mode <= 4 ? 50.0f : 10.0f;
  const CoreLinks* host = Pos_Links(env);
  if (st->low_count == 8) {
    st->condition_flag = 1;
    if (host && host->send_screen_bit) host->send_screen_bit(env->ctx, 1);
  }
  if (st->condition_flag && st->low_count == 0) {
    st->condition_flag = 0;
    w->inflation[0] = 5.0f;
    if (host && host->send_screen_bit) host->send_screen_bit(env->ctx, 0);
  }
  for (uint8_t* ev : {&st->range_event, &st->rate_event}) {
    if (*ev == 0) continue;
    // The top three bits count events, 32 for each, and the low five hold the epochs since the
    // first. A byte of 0x20 ages to 0x25 in five epochs, a second event makes it 0x45 and a third
    // passes 96, where it fires.
    const int epochs = (*ev & 0x1F) + 1;
    *ev = epochs > 31 ? 0 : static_cast<uint8_t>((*ev & 0xE0) | epochs);
  }

  int excl_count[2] = {0, 0};
  for (int loop = 0; loop < 40; ++loop) {
    Pos_Calc_Postfit(w, kf);
    // Worst channel per class.
    float best[2] = {0.0f, 0.0f}, second[2] = {0.0f, 0.0f}, ratio[2] = {0.0f, 0.0f};
    int worst[2] = {-1, -1}, worst_kind[2] = {1, 2}, counted[2] = {0, 0}, suspects = 0;
    bool suspect_ch[kNumChannels] = {};
    for (int k = 0; k < 3; ++k) {
      KfMeasSet* s = k == 0 ? pr : (k == 1 ? rr : dr);
      const int cls = k == 0 ? 0 : 1;
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!s->usable[ch] || s->update_state[ch]) continue;
        const float r = s->postfit_res[ch];
        const float big_r = s->total_var[ch];
        if (cls == 0 ? !(big_r < 100000.0f) : !(big_r < 2048.0f)) continue;
        ++counted[cls];
        const float v = s->res_var[ch];
        // The variance is floored at a tenth of the total so that a very small one does not make a
        // channel look bad by division alone: r 2, v 0.2 and total 10 give 4, not 20.
        float nsr = v < 0.1f * big_r ? r * r / (0.1f * big_r) : r * r / v;
        // A NaN would lose every comparison and go unseen, so it is ranked as the largest.
        if (!std::isfinite(nsr)) nsr = 3.0e38f;
        if (nsr > 16.0f && !st->stats_hold) {
          ++suspects;
          suspect_ch[ch] = true;
        }
        if (nsr > best[cls]) {
          second[cls] = best[cls];
          best[cls] = nsr;
          worst[cls] = ch;
          worst_kind[cls] = k + 1;
          const float common = s->var[ch].extra;
          ratio[cls] = common != 0.0f ? r * r / (common + v) : nsr;
        } else if (nsr > second[cls]) {
          second[cls] = nsr;
        }
      }
    }
    int cls = best[0] > best[1] ? 0 : 1;
    bool marked = false;
    if (st->stats_hold) {
      // Under the hold only the range class is looked at, and one suspect at most.
      cls = 0;
      const int rch = worst[0];
      if (rch < 0) break;
      if (best[0] > 100.0f && counted[0] > 5 && w->level[rch] <= 33 && SettledStrongRanges(w, kf)) {
        marked = true;
      } else if (counted[0] >= 5 && best[0] > 2500.0f) {
        // Acts at once when the countdown is 0, then reloads it to 4 and passes over the next four
        // such epochs, or three if the ratio then exceeds 1e6.
        if (st->resid_countdown == 0 || (st->resid_countdown == 1 && best[0] > 1.0e6f)) {
          st->resid_countdown = 4;
        } else {
          --st->resid_countdown;
          break;
        }
      } else {
        break;
      }
      suspects = 1;
      for (bool& s : suspect_ch) s = false;
      suspect_ch[rch] = true;
    }
    const int wch = worst[cls];
    if (wch < 0) break;
    const float mx = best[cls], ru = second[cls];
    bool removed = false;
    // Removal needs redundancy and one clear culprit. With six counted, a worst of 20 against a
    // second of 15 goes, as 20 exceeds 16.5; with five, it must pass 225 and nine times the
    // second.
    if (marked ||
        (!st->stats_hold && excl_count[cls] < 3 &&
         ((counted[cls] > 5 && mx > 1.1f * ru) || (counted[cls] > 4 && mx > 225.0f && mx > 9.0f * ru)) && mx > 16.0f)) {
      KfMeasSet* s = worst_kind[cls] == 1 ? pr : (worst_kind[cls] == 2 ? rr : dr);
      Kf_Build_H_Row(worst_kind[cls], w->geom[wch], Extra(w, worst_kind[cls]), row);
      row[KF_NUM_STATES] = s->residual[wch];
      float alpha = 0.0f;
      // A scalar update with the variance negated undoes the earlier one, so the row, residual and
      // total_var must be those the update used.
      Kf_Update_Scalar(kf->ud_work.v, kf->dx, &kf->innov, KF_NUM_STATES, -s->total_var[wch], row, f, b, &alpha, 1e20f);
      s->update_state[wch] = 1;
      ++excl_count[cls];
      const bool corrected = cls == 0 ? w->diff.pr_flag[wch] : w->diff.rr_flag[wch];
      if (!w->vehicle_forcing &&
          (marked || (mx > 9.0f * ru && ratio[cls] > 9.0f && !corrected) ||
           (cls == 1 && std::fabs(s->postfit_res[wch]) > 7.0f) || w->level[wch] <= w->ref_level[wch] + 3))
        Suspect(flags, st, env, w, wch, 11, eph_states);
      removed = true;
    } else if (!st->stats_hold && mx < (cls == 0 ? 64.0f : 100.0f)) {
      // Not removable, yet too moderate for a reset, so inflation is raised instead: a ratio of 50
      // asks for 4.08 after the first fix and 12.5 before it.
      const float fac = first_fix ? 0.0816f : 0.25f;
      if (mx * fac > w->inflation[cls]) w->inflation[cls] = mx * fac;
      if (best[1 - cls] > 16.0f && mx * fac > w->inflation[1 - cls]) w->inflation[1 - cls] = mx * fac;
    } else if (cls == 1) {
      bool fire = mx > 10000.0f;
      if (!fire) {
        st->rate_event = static_cast<uint8_t>(st->rate_event + 32);
        fire = st->rate_event >= 96;
      }
      // Up to 10000 one event is not enough: it takes a third before the byte expires, a long
      // spell without a fix or a young first fix.
      if (fire || st->nofix_counter > 10 || Pos_Start_First_Fix_Age(st, w->tick) < kFirstFixRateScreenMs) {
        for (int k = 1; k < 3; ++k) {
          KfMeasSet* s = k == 1 ? rr : dr;
          for (int ch = 0; ch < kNumChannels; ++ch) {
            if (!s->usable[ch] || s->update_state[ch]) continue;
            // With no single culprit, the remaining rates and delta ranges are all undone, and the
            // next turn judges the ranges alone.
            Kf_Build_H_Row(k + 1, w->geom[ch], Extra(w, k + 1), row);
            row[KF_NUM_STATES] = s->residual[ch];
            float alpha = 0.0f;
            Kf_Update_Scalar(kf->ud_work.v, kf->dx, &kf->innov, KF_NUM_STATES, -s->total_var[ch], row, f, b, &alpha,
                             1e20f);
            s->update_state[ch] = 3;
          }
        }
        removed = true;
      }
    } else {
      bool fire = mx > 10000.0f;
      if (!fire) {
        st->range_event = static_cast<uint8_t>(st->range_event + 32);
        fire = st->range_event >= 96;
      }
      if (fire || st->nofix_counter > 10 || Pos_Start_First_Fix_Age(st, w->tick) < kFirstFixSettledMs) {
        // With fewer than four ranges left, or more than two suspects, the culprit cannot be told.
        // suspects counts measurements in all three sets, so one channel can add up to three.
        if (pr->usable_count - suspects < 4 || suspects > 2 || st->stats_hold) {
          if (!ext_eph) {
            w->fix_mode = 2;
            for (int sv = 0; sv < 32; ++sv) flags->suspect[sv] = 1;
            env->diag.code[5] = 13;
            for (int ch = 0; ch < kNumChannels; ++ch) {
              if (w->sv[ch] >= 1 && w->sv[ch] <= 32 && w->chan_state[ch] > 3) flags->req[w->sv[ch] - 1] = 1;
              if (pr->usable[ch]) pr->update_state[ch] = 2;
              if (rr->usable[ch]) rr->update_state[ch] = 2;
              if (dr->usable[ch]) dr->update_state[ch] = 2;
            }
          }
        } else {
          w->fix_mode = 1;
          for (int ch = 0; ch < kNumChannels; ++ch) {
            if (!suspect_ch[ch] || OnExtEph(eph_states, w->sv[ch])) continue;
            Suspect(flags, st, env, w, ch, 12, eph_states);
            RequestSv(flags, w, ch);
            DeferAll(w, ch, 2);
          }
        }
        if (!ext_eph) {
          st->reset.flag = 1;
          if (mx <= 10000.0f) {
            // The reason alternates, so a second range failure in a row reads as Again. A ratio of
            // 400 gives a reset_scale of 100; above 10000 the scale is left as it was.
            st->reset.reason = st->reset.reason == PosResetReason::kRangeResidual ? PosResetReason::kRangeResidualAgain
                                                                                  : PosResetReason::kRangeResidual;
            st->reset_scale = mx * 0.25f;
          } else {
            st->reset.reason = PosResetReason::kRangeResidualLarge;
          }
        }
      }
    }
    if (!removed || st->stats_hold) break;
  }
}
