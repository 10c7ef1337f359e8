/*
 * Grades channels from their status bits, picks reference channels for timing, and lowers or flags
 * channels that clash with stronger ones or with their predictions. The checks share MeasWork and
 * act through it: Meas_Check_Timing clears status bit 0x008, which each grade pattern and the
 * tracking tests need, so it has to run before grading to affect the grade. The screens for weak
 * signals work on finished grades and consider just those over 9, the ones a pattern gives.
 */
#include "engine/measure/meas_grade.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/engine_context.h"
#include "engine/base/engine_constants.h"
#include "engine/measure/meas_code_time.h"

namespace {

// Status patterns, tested in order, and their grades.
constexpr uint16_t kPattern[8] = {0x888, 0x088, 0x848, 0x048, 0x028, 0x018, 0x00C, 0x00A};
// The first full match wins, so bits 0xFFF, which contain each pattern, get 17.
constexpr int32_t kGrade[8] = {17, 16, 15, 14, 13, 12, 11, 10};
// Weak-signal margins by elevation class 0-4.
constexpr int32_t kE1[5] = {24, 23, 22, 20, 18};
// kE1 decides which channels may drop to grade 8, the smaller kE2 which are marked weak, so the
// mark comes sooner than the drop.
constexpr int32_t kE2[5] = {15, 14, 13, 11, 9};

bool SvValid(uint8_t sv) { return sv >= 1 && sv <= 32; }
bool Tracking(const DspChanStatus& s) { return (s.status_bits & 0x008) != 0; }
int32_t WholeHz(int32_t doppler_16_16) { return doppler_16_16 / 65536; }

// drop_entry: the SV's entry in the solution's channel table goes too (cross-correlation).
void FlagSuspect(MeasWork* w, SvFlagRec* flags, uint8_t sv, int code, bool drop_entry) {
  if (!SvValid(sv)) return;
  flags->suspect[sv - 1] = 1;
  if (drop_entry) w->sv_dropped[sv - 1] = 1;
  w->diag_codes |= 1u << code;
}

int32_t BestSync(const DspChanStatus* status, int32_t thr, int32_t n, uint16_t pattern) {
  int32_t best = -1;
  int32_t best_level = -1;
  for (int32_t i = n - 1; i >= 0; --i) {
    const DspChanStatus& s = status[i];
    // The masked bits must equal the pattern: 0x208 needs bit 0x100 clear, so the bit search
    // passes over frame-timed channels. Counting down with a strict comparison gives ties to the
    // highest channel.
    if (!SvValid(s.sv) || s.level < thr || (s.status_bits & 0x308) != pattern) continue;
    if (s.level > best_level) {
      best = i;
      best_level = s.level;
    }
  }
  return best;
}

int32_t ElevClass(int8_t elev) {
  // Negative elevations, the -99 of an unknown one among them, share class 0; from 60 up the class
  // is 4.
  if (elev < 0) return 0;
  return std::min(elev / 15, 4);
}

}  // namespace

int32_t Meas_Grade_Channel(const DspChanStatus* status) {
  if (status->sv == 0 || status->state == 0) return 0;
  for (int i = 0; i < 8; ++i)
    if ((status->status_bits & kPattern[i]) == kPattern[i]) return kGrade[i];
  return (status->state == 4 || status->state == 5) ? 2 : 1;
}

void Meas_Drop_Duplicate_SV(const DspChanStatus* status, int32_t n, int32_t* grade) {
  int32_t score[kNumChannels] = {};
  n = std::min<int32_t>(n, kNumChannels);
  for (int32_t i = 0; i < n; ++i) {
    const DspChanStatus& s = status[i];
    // One grade step weighs 1024 while the two capped counts add at most 128 together, so they
    // cannot make up for it. Channels in other states score 0.
    if (s.state == 4 || s.state == 5)
      score[i] = s.lock + grade[i] * 1024 + s.level + std::min<int32_t>(s.lock_a, 64) + std::min<int32_t>(s.lock_b, 64);
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!SvValid(status[i].sv)) continue;
    for (int32_t j = i + 1; j < n; ++j) {
      if (status[j].sv != status[i].sv) continue;
      // Channel i stops at its first loss; on a tie the later channel loses. The scores are fixed
      // beforehand, so a grade of 3 does not sway later pairs.
      if (score[i] < score[j]) {
        grade[i] = 3;
        break;
      }
      grade[j] = 3;
    }
  }
}

int32_t Meas_Calc_Cn0_Threshold(const DspChanStatus* status, int32_t n) {
  int32_t top = 0;
  for (int32_t i = 0; i < n; ++i)
    if (Tracking(status[i])) top = std::max<int32_t>(top, status[i].level);
  // A top level of 33 gives 13 and 48 gives 28; with nothing tracking the result is 12.
  return top < 33 ? 12 : top - 20;
}

int32_t Meas_Best_Frame_Sync_Chan(const DspChanStatus* status, int32_t thr, int32_t n) {
  return BestSync(status, thr, n, 0x308);
}

int32_t Meas_Best_Bit_Sync_Chan(const DspChanStatus* status, int32_t thr, int32_t n) {
  return BestSync(status, thr, n, 0x208);
}

int32_t Meas_Best_Tracked_Chan(const DspChanStatus* status, const CodeTimingRec* pred, int32_t thr, int32_t n) {
  int32_t best = -1;
  int32_t best_level = -1;
  for (int32_t i = n - 1; i >= 0; --i) {
    const DspChanStatus& s = status[i];
    if (!SvValid(s.sv) || s.level < thr || !Tracking(s)) continue;
    if ((s.status_bits & 0x300) == 0x300) continue;
    if (pred[i].valid == 0 || pred[i].synced == 0) continue;
    if (s.level > best_level) {
      best = i;
      best_level = s.level;
    }
  }
  return best;
}

void Meas_Check_Cross_Corr(int32_t i, MeasWork* w, const MeasAux* aux, SvFlagRec* flags) {
  const DspChanStatus& me = w->status[i];
  const int32_t my_dop = WholeHz(w->meas[i].doppler);
  for (int32_t k = 0; k < kNumChannels; ++k) {
    if (k == i) continue;
    const DspChanStatus& other = w->status[k];
    // Channels after i may not have been graded yet, so their grade is worked out afresh; the
    // stored grades below i must already be set.
    const int32_t gk = k < i ? w->grade[k] : Meas_Grade_Channel(&other);
    if (gk <= 1 || other.level < me.level + 20) continue;
    int32_t d = std::abs(my_dop - WholeHz(w->meas[k].doppler));
    // The C/A code repeats each millisecond, so false peaks lie at multiples of 1 kHz in Doppler.
    // A difference of 2003 Hz folds to 3 and 940 lies 60 short of 1000, both suspect; 1070 folds
    // to 70 and passes.
    if (d > 999) d %= 1000;
    if (d >= 61 && d <= 939) continue;
    const bool sv_ok = SvValid(me.sv);
    if (!sv_ok || aux->page_flag[me.sv - 1] != 1 || other.level > 34) w->grade[i] = 5;
    const bool spared =
        (me.level < 28 && me.lock_b > 5999) || (w->pred[i].valid != 0 && w->pred[i].doppler_window < 101) || !sv_ok;
    if (!spared) FlagSuspect(w, flags, me.sv, kMeasDiagCrossCorr, true);
    return;
  }
}

void Meas_Count_Status(MeasWork* w, MeasState* st, EngineSettings* settings) {
  settings->doppler_mismatch = 0;
  // Started at 1 below, the timer shows 2 and 3 after the next two calls and returns to 0 on the
  // third, so a new start waits for the call after that.
  if (st->status_timer != 0) ++st->status_timer;
  int32_t mism = 0;
  int32_t marked = 0;
  for (int32_t i = 0; i < kNumChannels; ++i) {
    const DspChanStatus& s = w->status[i];
    if (w->pred[i].valid != 0 && s.lock_b > 2000 && std::abs(WholeHz(w->meas[i].doppler) - w->pred[i].doppler) >= 51)
      ++mism;
    if ((s.status_bits2 & 0x10) != 0 && s.lock > 48) ++marked;
  }
  if (mism > 2) settings->doppler_mismatch = 1;
  if (marked > 2 && st->status_timer == 0) st->status_timer = 1;
  if (st->status_timer == 4) st->status_timer = 0;
}

void Meas_Check_Timing(MeasWork* w, const MeasAux* aux, const EngineSettings* settings, SvFlagRec* flags) {
  const int32_t tol = aux->high_noise == 1 ? 100 : 50;
  uint8_t strong[32] = {};
  bool any_strong = false;
  uint32_t mism_mask = 0;
  int32_t mism = 0;
  for (int32_t i = 0; i < kNumChannels; ++i) {
    DspChanStatus& s = w->status[i];
    const CodeTimingRec& p = w->pred[i];
    if (!SvValid(s.sv) || p.valid == 0 || p.eph_state != 1 || s.lock <= 48 || s.state != 5 || !Tracking(s)) continue;
    const int32_t dop = p.doppler;
    const int32_t win = p.doppler_window;
    const int32_t o = std::abs(WholeHz(w->meas[i].doppler) - dop);
    // One such channel turns the check round: SVs marked here are left out of the last loop, which
    // flags the other valid SVs and clears their tracking.
    if (settings->comd33 == 1 && s.lock == 64 && s.level > 39 && aux->first_fix_tick != 0 && win + 75 < o &&
        settings->dyn_mode < 5 && s.lock_b < 4000) {
      s.status_bits2 = static_cast<uint16_t>(s.status_bits2 | 0x20);
      strong[s.sv - 1] = 1;
      any_strong = true;
    }
    CodeTimingRec now = p;
    now.tick = static_cast<int32_t>(w->rx_tick);
    Meas_Propagate_Timing(&p, &now);
    // Both positions are brought into one millisecond, so a difference of 1020 chips counts as 3
    // the other way round in the test below.
    int32_t t = (w->meas[i].chip_count % 1023 + 1023) % 1023 - (now.chip_count % 1023 + 1023) % 1023;
    t = (t % 1023 + 1023) % 1023;
    if (win < 150 && o > tol && strong[s.sv - 1] == 0) {
      mism_mask |= 1u << i;
      ++mism;
    }
    if (p.code_window < std::min(t, 1023 - t) && !(aux->high_noise != 0 && aux->condition != 0)) {
      // Up to a lock_a of 1000 tracking is cleared; beyond that a level up to 35 also flags the
      // SV, and a higher level leaves the channel alone.
      if (s.lock_a < 1001) {
        s.status_bits = static_cast<uint16_t>(s.status_bits & ~0x008);
      } else if (s.level <= 35) {
        FlagSuspect(w, flags, s.sv, kMeasDiagTiming, false);
        s.status_bits = static_cast<uint16_t>(s.status_bits & ~0x008);
      }
    }
  }
  // One or two mismatches can cost those channels their tracking; with three or more this step
  // clears none.
  if (mism > 0 && mism < 3 && settings->dyn_mode < 5 && settings->timing_flag == 0) {
    for (int32_t i = 0; i < kNumChannels; ++i)
      if ((mism_mask & (1u << i)) != 0)
        w->status[i].status_bits = static_cast<uint16_t>(w->status[i].status_bits & ~0x008);
    w->diag_word2 = static_cast<uint8_t>(mism_mask);
    w->diag_word3 = mism_mask >> 16;
  }
  if (any_strong) {
    for (int32_t i = 0; i < kNumChannels; ++i) {
      DspChanStatus& s = w->status[i];
      if (!SvValid(s.sv) || strong[s.sv - 1] != 0) continue;
      FlagSuspect(w, flags, s.sv, kMeasDiagStrongMismatch, false);
      s.status_bits = static_cast<uint16_t>(s.status_bits & ~0x008);
    }
  }
}

void Meas_Screen_Weak_By_Elev(int32_t n, MeasWork* w, const SvAzElTable* azel, const MeasAux* aux, ChanMeasSet* set) {
  n = std::min<int32_t>(n, kNumChannels);
  int32_t cls[kNumChannels] = {};
  int32_t a = 0;
  for (int32_t i = 0; i < n; ++i) {
    const DspChanStatus& s = w->status[i];
    if (!SvValid(s.sv)) continue;
    const int8_t el = azel->elev[s.sv - 1];
    cls[i] = ElevClass(el);
    if (!Tracking(s)) continue;
    const int32_t v = el == -99 ? s.level : s.level - cls[i] + 4;
    a = std::max(a, v);
  }
  if (a <= 0) return;
  // Above 40 a third of the excess is taken off. Level 48 at elevation 45 is class 3, so a = 48 -
  // 3 + 4 = 49 and r = 46; a level of 10 in that class has the margin 20 + 10 - 46 = -16.
  const int32_t r = a > 40 ? a - (a - 40) / 3 : a;
  auto counted = [&](int32_t i) {
    const DspChanStatus& s = w->status[i];
    return SvValid(s.sv) && w->grade[i] > 9 && aux->eph_state[s.sv - 1] != 0;
  };
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (counted(i)) ++count;
  while (count > 8) {
    int32_t worst = -1;
    int32_t worst_m = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (!counted(i)) continue;
      const int32_t m = kE1[cls[i]] + w->status[i].level - r;
      if (m < worst_m) {
        worst_m = m;
        worst = i;
      }
    }
    // With no negative margin left the loop ends, even with more than 8 channels.
    if (worst < 0) break;
    w->grade[worst] = 8;
    --count;
  }
  for (int32_t i = 0; i < n; ++i) {
    const DspChanStatus& s = w->status[i];
    const bool known = SvValid(s.sv) && (aux->eph_state[s.sv - 1] != 0 || aux->alm_state[s.sv - 1] != 0);
    set->weak[i] = (known && w->grade[i] > 9 && s.level + kE2[cls[i]] - r < 0) ? 1 : 0;
  }
}

void Meas_Screen_Weak_High_Elev(int32_t n, MeasWork* w, const MeasAux* aux, ChanMeasSet* set) {
  n = std::min<int32_t>(n, kNumChannels);
  int32_t m[kNumChannels];
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    m[i] = 99;
    const DspChanStatus& s = w->status[i];
    if (!SvValid(s.sv) || w->grade[i] <= 9) continue;
    if (aux->eph_state[s.sv - 1] == 0 && aux->alm_state[s.sv - 1] == 0) continue;
    const float smooth = set->sv_level[s.sv - 1];
    if (!(smooth >= 35.0f)) continue;
    // Truncation toward zero means a level must be a full unit or more under smooth - 9 to count
    // as low: 30 against a smooth of 39.5 gives 0 and passes.
    m[i] = static_cast<int32_t>(static_cast<float>(s.level) - (smooth - 9.0f));
    ++count;
  }
  while (count > 8) {
    int32_t worst = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (m[i] == 99 || m[i] >= 0) continue;
      if (w->status[i].lock_a >= 1000 && w->status[i].lock_b >= 1000) continue;
      if (worst < 0 || m[i] < m[worst]) worst = i;
    }
    if (worst < 0) break;
    w->grade[worst] = 8;
    // The value 99 takes the channel out of the search and of the penalties below.
    m[worst] = 99;
    --count;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint8_t pen = 0;
    if (m[i] < 0) {
      const int32_t la = w->status[i].lock_a;
      pen = la < 51 ? 150 : la < 201 ? 100 : la < 401 ? 50 : la < 1001 ? 10 : la > 2000 ? 0 : 2;
    }
    set->weak_penalty[i] = pen;
  }
}
