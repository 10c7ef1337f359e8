// Code-timing records of the planned SVs, the common Doppler correction, the "COMD" 33
// choice and the one-time check of the first confident predictions.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/rounding.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"

namespace {

// Shared state of one Acq_Build_Predictions call. Compare_Doppler fills hist and kept while the
// records are made, and Doppler_Correction reads them afterwards.
struct PredictRun {
  AcqAssState* st;
  AcqWork* work;
  const AcqPredictInput* in;
  AcqTimingCtx tctx;
  int hist[10];
  int kept;      // largest Doppler difference of a good channel, Hz
  bool compare;  // Doppler comparison active this epoch
};

// Maps a difference in Hz to one of ten bins 50 Hz wide, with outliers in the end bins. A
// difference of 100 gives 6.9 and so bin 6, which Doppler_Correction turns back into 75 Hz.
int Histogram_Bin(int d) {
  float x = d <= 0 ? (static_cast<float>(d) + 25.0f) * 0.02f + 4.5f : (static_cast<float>(d) - 25.0f) * 0.02f + 5.4f;
  if (x < 0.0f) x = 0.0f;
  if (x > 9.0f) x = 9.0f;
  return static_cast<int>(x);
}

// Compares measured and predicted Doppler on the channels that hold this satellite. The two
// statistics have separate conditions: kept needs channel state and lock count, the histogram just
// the status bit.
void Compare_Doppler(PredictRun* r, int sv, float predicted) {
  const NavFix* fix = r->in->fix;
  const ChanMeasSet* meas = r->in->meas;
  const PosState* pos = r->in->pos;
  if (fix == nullptr || meas == nullptr || pos == nullptr) return;
  for (int c = 0; c <= 12; ++c) {
    if (fix->chan_sv[c] != sv) continue;
    const int d = Math_Round_Float(meas->doppler[c] - predicted);
    // The magnitude is compared but the signed difference is stored, since the sign gives the
    // direction of the correction.
    if (fix->chan_state[c] > 11 && fix->chan_lock[c] >= static_cast<int>(pos->min_lock[1]) &&
        std::abs(d) > std::abs(r->kept))
      r->kept = d;
    if ((meas->status_word[c] & 0x10) != 0) r->hist[Histogram_Bin(d)]++;
  }
}

// 1 with the new record of the SV, 0 when it cannot be predicted.
int Predict_One(PredictRun* r, int sv, int elev, CodeTimingRec* rec) {
  // Cleared first, so a refused satellite leaves a record with valid 0.
  std::memset(rec, 0, sizeof *rec);
  const SvStateTable* svs = r->in->svs;
  if (svs == nullptr || elev <= 0 || svs->sv[sv - 1].source_kind == kSvSourceNone) return 0;
  const AcqWork* w = r->work;
  AcqPrediction p{};
  const int ok = Acq_Predict_SV(w->clock_bias, w->clock_drift, w->bias_acc, w->time_acc, w->semi_major, w->vert_dev,
                                w->doppler_unc, w->time_class, r->st->fix_week, w->rx_time, &svs->sv[sv - 1],
                                r->st->fix_pos, w, elev, w->reason, &p);
  if (ok != 1) return 0;
  p.valid = 1;
  rec->sv = static_cast<uint8_t>(sv);
  rec->eph_state = r->in->src->eph_state[sv - 1];
  // Uses the raw prediction, before Acq_Make_Timing_Rec may replace it with the window centre.
  if (r->compare) Compare_Doppler(r, sv, p.doppler);
  return Acq_Make_Timing_Rec(&r->tctx, &p, rec);
}

void Apply_Correction(AcqSearchPlan* plan, int corr) {
  for (CodeTimingRec& s : plan->slots) s.doppler = static_cast<int16_t>(s.doppler + corr);
}

// Corrects an error common to all predictions after a reported inconsistency. The first epochs
// measure and store the shift; later ones apply the stored shift again, for flagged channels only.
// It must run after the records are built, because it needs the collected differences and shifts
// the finished Dopplers.
void Doppler_Correction(PredictRun* r, AcqSearchPlan* plan) {
  PosState* pos = r->in->pos;
  AcqAssState* st = r->st;
  if (pos == nullptr || pos->incons_flag == 0) return;
  const PosResetReason reason = pos->reset.reason;
  if (pos->incons_counter < 2) {
    // Differences of 250 Hz or more are not treated as a common shift, and neither is a rate bias
    // reset.
    if (std::abs(r->kept) < 250 && reason != PosResetReason::kRateBias) {
      int corr = r->kept;
      if (reason == PosResetReason::kFlaggedChannels) {
        int best = 0;
        for (int b = 1; b < 10; ++b)
          if (r->hist[b] > r->hist[best]) best = b;
        // Centre of the chosen bin: bin 0 stands for -225 Hz, bin 9 for 225.
        corr = 50 * best - 225;
      }
      st->doppler_corr = static_cast<int16_t>(corr);
      // The reference is taken before the shift is applied, so that later epochs can compare it
      // with an equally uncorrected prediction.
      if (plan->slots[0].valid == 1) {
        st->corr_sv = plan->slots[0].sv;
        st->corr_ref_doppler = plan->slots[0].doppler;
      }
      Apply_Correction(plan, corr);
    }
  } else if (reason == PosResetReason::kFlaggedChannels) {
    bool moved = false;
    for (const CodeTimingRec& s : plan->slots) {
      if (s.valid == 1 && s.sv == st->corr_sv) {
        // If the prediction has itself moved by more than 100 Hz since then, adding the old shift
        // would correct it a second time.
        moved = std::abs(s.doppler - st->corr_ref_doppler) > 100;
        break;
      }
    }
    if (!moved) Apply_Correction(plan, st->doppler_corr);
  }
  // Handled for this epoch. The timing context and the compare flag were set from this field
  // earlier, so it must not be cleared before the records are made.
  pos->incons_flag = 0;
  if (pos->incons_counter > 4) {
    st->doppler_corr = 0;
    st->corr_sv = 0;
    st->corr_ref_doppler = 0;
  }
}

// Returns 0 or 1 for a new setting and -1 for no choice. After the first fix, five records with a
// code window under 16 chips allow a change from 0 to 1 if at most three ranges are in use; fewer
// than five allow a change back.
int Comd33_Choice(const PredictRun* r, const AcqSearchPlan* plan) {
  const EngineSettings* settings = r->in->settings;
  if (settings == nullptr) return -1;
  int narrow = 0;
  for (const CodeTimingRec& s : plan->slots)
    if (s.valid == 1 && s.code_window < 16) narrow++;
  const bool first = r->tctx.first_fix_tick != 0;
  const uint32_t fixes = r->in->pos != nullptr ? r->in->pos->fix_counter : 0;
  if (settings->comd33 == 1 && (fixes > 2 || (narrow < 5 && first))) return 0;
  const int ranges = r->in->fix != nullptr ? r->in->fix->status.range_count : 0;
  if (settings->comd33 == 0 && ranges <= 3 && first && narrow >= 5) return 1;
  return -1;
}

// Runs on the one tick when a prediction first reached confidence 3. That tick is stored while the
// records are made, so this check has to follow them.
void Check_Code_Phase(const PredictRun* r, const AcqSearchPlan* plan) {
  const DspChanRaw* raw = r->in->raw;
  if (raw == nullptr || r->st->first_conf_tick == 0 || r->work->tick != r->st->first_conf_tick) return;
  int counted = 0;
  int misses = 0;
  for (int c = 0; c < kDspChannels; ++c) {
    const DspChanStatus& s = raw->status[c];
    const int bits = s.status_bits & 0x308;
    // Bits 0x200 and 0x008 must both be set; 0x100 may have either value.
    if (s.sv < 1 || s.sv > 32 || (bits != 0x308 && bits != 0x208)) continue;
    counted++;
    const DspChanMeas& m = raw->meas[c];
    for (const CodeTimingRec& slot : plan->slots) {
      if (slot.valid != 1 || slot.sv != s.sv || slot.confidence != 3) continue;
      // Chip counts restart every 1.5 s, or 1534500 chips, so neighbouring periods need that
      // offset. Period 67 chip 10 against period 66 chip 1534490 gives -1534480 + 1534500 = 20, no
      // miss.
      int64_t diff = static_cast<int64_t>(slot.chip_count) - m.chip_count;
      if (slot.period_count > m.period_count)
        diff += 1534500;
      else if (slot.period_count < m.period_count)
        diff -= 1534500;
      if (diff > 1022 || diff < -1022) misses++;
    }
    if (misses != 0 && misses == counted) Dbg_Set_Flag(6, 1);
  }
}

}  // namespace

// Refreshes the records of satellites that already hold a slot, fills free slots with others that
// can be predicted, then applies the common correction. The return value is the one from
// Comd33_Choice.
int Acq_Build_Predictions(AcqAssState* st, AcqWork* work, const AcqPredictInput* in, AcqSearchPlan* plan,
                          const int8_t new_elev[32]) {
  PredictRun r{};
  r.st = st;
  r.work = work;
  r.in = in;
  PosState* pos = in->pos;
  const uint32_t first_fix = pos != nullptr ? pos->first_fix_tick : 0;

  // Before the first fix a recent stored fix lends its velocity.
  if (first_fix == 0 && in->meas != nullptr && in->ctl != nullptr) {
    // Age of the stored fix in seconds. Computed in 64 bits, since weeks times seconds can exceed
    // 32, and clamped before it is stored.
    const int64_t age = static_cast<int64_t>(in->meas->week) * kSecondsPerWeek + static_cast<int64_t>(in->meas->tow) -
                        static_cast<int64_t>(in->ctl->last_fix_stamp);
    in->meas->stored_fix_age = static_cast<int32_t>(age > INT32_MAX ? INT32_MAX : age < INT32_MIN ? INT32_MIN : age);
    if (age >= -9 && age <= 120 && in->ctl->last_fix_speed > 30.0f)
      for (int i = 0; i < 3; ++i) work->rx_vel[i] = in->ctl->last_fix_vel[i];
  }

  uint16_t h = 0;
  if (first_fix != 0 && in->fix != nullptr && in->fix->pos_grade == 0 && pos->high_noise == 1 &&
      pos->condition_flag == 1) {
    const uint32_t n = pos->nofix_counter;
    // Extra window that grows with the epochs without a fix: none below 8, 1.5 Hz for each one
    // past 7, so 27 gives 30, and 100 from 74 on.
    h = n < 8 ? 0 : n <= 73 ? static_cast<uint16_t>(Math_Round_Float(1.5f * static_cast<float>(n - 7))) : 100;
  }

  AcqTimingCtx& t = r.tctx;
  t.tick = work->tick;
  t.rx_time = work->rx_time;
  t.centre = work->doppler_centre;
  t.half = work->doppler_half;
  t.incons_flag = pos != nullptr ? pos->incons_flag : 0;
  t.reset_reason = pos != nullptr ? pos->reset.reason : PosResetReason::kNone;
  // Passed as a pointer so that Acq_Make_Timing_Rec can store the first confident tick in the
  // state.
  t.first_conf_tick = &st->first_conf_tick;
  t.first_fix_tick = first_fix;
  t.stored_fix_speed = in->ctl != nullptr ? in->ctl->last_fix_speed : 0.0f;
  t.driver_flag = in->fix != nullptr ? in->fix->driver_flag : 0;
  t.dyn_mode = in->settings != nullptr ? in->settings->dyn_mode : 0;
  t.start_window = in->settings != nullptr ? in->settings->start_window : 0;
  t.extra_window = h;
  t.fix_readiness = in->fix_readiness;
  r.compare = pos != nullptr && pos->incons_flag != 0 && pos->incons_counter < 2;

  // Marks satellites that held a slot at the start, so one that fails in the first pass is not
  // tried again in the second.
  bool slotted[32] = {};
  for (int sv = 1; sv <= 32; ++sv) {
    const int slot = plan->slot_map[sv - 1];
    if (slot == -1) continue;
    slotted[sv - 1] = true;
    CodeTimingRec rec;
    if (slot < 0 || slot >= kAcqSlots || Predict_One(&r, sv, new_elev[sv - 1], &rec) != 1) {
      // A failed satellite gives up its slot at once: record, map entry and count change together,
      // and the second pass can reuse the slot.
      if (slot >= 0 && slot < kAcqSlots) std::memset(&plan->slots[slot], 0, sizeof(CodeTimingRec));
      plan->slot_map[sv - 1] = -1;
      if (plan->used_slots > 0) plan->used_slots--;
      continue;
    }
    plan->slots[slot] = rec;
  }
  // Free slots go to satellites by rising number, not by priority, until 16 are in use. Those with
  // an elevation of 0 or less, unknown ones included, are refused by Predict_One.
  for (int sv = 1; sv <= 32 && plan->used_slots <= 15; ++sv) {
    if (slotted[sv - 1]) continue;
    CodeTimingRec rec;
    if (Predict_One(&r, sv, new_elev[sv - 1], &rec) != 1) continue;
    for (int s = 0; s < kAcqSlots; ++s) {
      if (plan->slots[s].valid != 0) continue;
      plan->slots[s] = rec;
      plan->slot_map[sv - 1] = static_cast<int8_t>(s);
      plan->used_slots++;
      break;
    }
  }

  Doppler_Correction(&r, plan);
  const int comd33 = Comd33_Choice(&r, plan);
  Check_Code_Phase(&r, plan);
  return comd33;
}
