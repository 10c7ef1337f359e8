#include "engine/measure/meas_build.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/base/engine_constants.h"
#include "engine/measure/meas_code_time.h"
#include "engine/measure/meas_grade.h"
#include "engine/timegeo/rounding.h"

namespace {

constexpr double kNoTx = -100000.0;

bool SvValid(uint8_t sv) { return sv >= 1 && sv <= 32; }

// The receiver's time of week from the best timed channel. True when a channel's bit timing set
// it: the step then moves the time away from the one the predictions were made on (a frame-timed
// channel has already moved them onto its own count).
bool SetRxTime(MeasState* st, MeasWork* w, RxTime* rx, int32_t f, int32_t b, int32_t t, bool* changed) {
  int32_t& s = st->time_state;
  int32_t& c = w->time_class;
  w->time_set_state = s > 4 ? 2 : (s > 2 ? 1 : 0);
  if (rx->week < w->week) *changed = true;
  if (s > 4 && c < 9) {
    w->time_source = 0;
    s = 4;
    *changed = true;
  }
  if (s > 2 && c < 9) {
    w->time_source = 0;
    s = 2;
    *changed = true;
  }
  if (c == 11) {
    w->time_source = 1;
    s = 6;
    *changed = true;
    return false;
  }
  if (!((f >= 0 && s < 5) || (b >= 0 && s < 3) || (t >= 0 && s == 0))) return false;
  if (b < 0) {
    Meas_Set_Time_From_Track(&w->meas[t], &w->pred[t], &w->tow, &w->step);
    w->time_source = 0;
    s = 1;
  } else {
    Meas_Set_Time_From_Sync(&w->meas[b], &w->pred[b], &w->tow, &w->step);
    if (rx->reset_handshake == 0) rx->reset_handshake = 1;
    c = 9;
    if (f < 0) {
      s = 3;
      w->time_set_state = 1;
      w->time_source = 0;
    } else {
      s = 5;
      w->time_set_state = 2;
      w->time_source = 1;
    }
  }
  // A time of week taken on the other side of the week's turn carries the week with it.
  constexpr int32_t kHalfWeekMs = kHalfWeek * 1000;
  constexpr int32_t kWeekMs = kSecondsPerWeek * 1000;
  if (w->step < -kHalfWeekMs) {
    ++w->week;
    w->step += kWeekMs;
  } else if (w->step > kHalfWeekMs) {
    --w->week;
    w->step -= kWeekMs;
  }
  *changed = true;
  return b >= 0 && f < 0;
}

uint16_t Scale410(uint32_t x) { return static_cast<uint16_t>((x * 410u) >> 12); }

}  // namespace

void Meas_Init_State(MeasState* st) { std::memset(st, 0, sizeof *st); }

void Meas_Apply_Clock_Jump(double* bias, int16_t* week, double* tow, MeasState* st) {
  const int16_t j = static_cast<int16_t>(Math_Round_Double(*bias * 1000.0));
  Time_Add_Ms_To_TOW(-j, tow, week);
  *bias -= j * 0.001;
  st->jump = j;
  st->jump_copy = j;
  st->jump_done = 1;
  st->jump_request = 0;
}

int32_t Meas_Shift_Carrier_Ms(int32_t n, MeasState* st) {
  if (st->jump_done == 0 || st->jump == 0) return 0;
  const int32_t cycles = st->jump * kMeasCyclesPerMs;
  for (int32_t i = 0; i < n && i < kNumChannels; ++i)
    if (st->carrier_set[i] != 0) st->carrier_offset[i] -= cycles;
  return cycles;
}

void Meas_Build_Chan_Meas(MeasState* st, MeasWork* w, const DspChanRaw* raw, const SvAzElTable* azel,
                          const MeasAux* aux, EngineSettings* settings, const AcqSearchPlan* plan, RxTime* rx,
                          ChanMeasSet* set, SvFlagRec* flags) {
  // Work copies of the reports and the receiver time.
  std::memset(w, 0, sizeof *w);
  std::memcpy(w->status, raw->status, sizeof w->status);
  std::memcpy(w->meas, raw->meas, sizeof w->meas);
  w->report_byte = raw->status_byte;
  w->time_source = rx->new_data;
  w->rx_valid = rx->valid;
  w->rx_tick = rx->tick;
  w->week = rx->week;
  w->tow = rx->tow;
  w->clock_drift = rx->clock_rate;
  w->time_class = rx->time_class;
  const uint32_t tick = raw->time;
  w->clock_bias = rx->clock_bias + static_cast<double>(static_cast<int32_t>(tick - rx->tick)) * 0.001 * w->clock_drift;

  // Predictions of the slotted SVs.
  for (int32_t i = 0; i < kNumChannels; ++i) {
    const uint8_t sv = w->status[i].sv;
    if (!SvValid(sv)) continue;
    const int8_t slot = plan->slot_map[sv - 1];
    if (slot >= 0 && slot < kAcqSlots) w->pred[i] = plan->slots[slot];
  }

  // Receiver time advanced to the reports' tick.
  Meas_Advance_Rx_Time(tick, &w->rx_tick, &w->week, &w->tow);

  // Signal threshold and the reference channels: frame-synced, bit-synced, best tracked.
  const int32_t thr = Meas_Calc_Cn0_Threshold(w->status, kNumChannels);
  w->level_threshold = static_cast<uint8_t>(thr);
  const int32_t f = Meas_Best_Frame_Sync_Chan(w->status, thr, kNumChannels);
  const int32_t b = f >= 0 ? f : Meas_Best_Bit_Sync_Chan(w->status, thr, kNumChannels);
  const int32_t t = Meas_Best_Tracked_Chan(w->status, w->pred, thr, kNumChannels);

  // Timing checks and timing records aligned on the reference channels.
  Meas_Check_Timing(w, aux, settings, flags);
  Meas_Align_Timing_Recs(f, t, tick, w->status, w->meas, kNumChannels, w->pred);

  // Receiver time set from the reference channels.
  bool changed = false;
  // The predictions give the channels timed by their bits only their whole milliseconds: made on
  // the time before a channel's bit timing set it, they move with it, or every such range would
  // be off by the step (and the clock jump it asks for would put the time back where it was).
  if (SetRxTime(st, w, rx, f, b, t, &changed) && w->step != 0) Meas_Shift_Timing_Recs(w->step, kNumChannels, w->pred);
  const int32_t s = st->time_state;

  // Clock jump when the bias leaves the millisecond window.
  if (std::fabs(w->clock_bias) > 0.0007) st->jump_request = 1;
  if (w->rx_valid != 0 && st->jump_request != 0) {
    Meas_Apply_Clock_Jump(&w->clock_bias, &w->week, &w->tow, st);
    Meas_Shift_Carrier_Ms(kNumChannels, st);
  } else {
    st->jump = 0;
    st->jump_done = 0;
  }

  // Per-epoch counters and windows cleared.
  const uint32_t elapsed = tick - st->last_tick;
  set->window_mask = 0;
  std::memset(set->sync, 0, sizeof set->sync);
  Meas_Count_Status(w, st, settings);

  // Pseudorange, Doppler and grade of each channel.
  settings->strong_chan_count = 0;
  for (int32_t i = 0; i < kNumChannels; ++i) {
    DspChanStatus& ss = w->status[i];
    DspChanMeas& me = w->meas[i];
    const CodeTimingRec& p = w->pred[i];
    int32_t g = Meas_Grade_Channel(&ss);
    w->grade[i] = g;
    if (g > 9) {
      if (ss.level > 32) ++settings->strong_chan_count;
      if (p.valid != 0 && p.synced != 0) {
        set->sync[i] = 1;
        if (static_cast<uint32_t>(p.tick) == tick &&
            (me.chip_count < p.chip_count - p.code_window || me.chip_count > p.chip_count + p.code_window))
          set->window_mask = static_cast<uint16_t>(set->window_mask | (1u << i));
      }
      if (static_cast<int32_t>(ss.level) <= thr + 2) {
        Meas_Check_Cross_Corr(i, w, aux, flags);
        g = w->grade[i];
      }
    }
    bool full = (ss.status_bits & 0x308) == 0x308;
    if (SvValid(ss.sv)) {
      w->doppler[i] = static_cast<float>(me.doppler * (1.0 / 65536.0));
      w->freq2[i] = static_cast<float>(me.freq2 * (1.0 / 65536.0));
    }
    double tx = kNoTx;
    double pr = 0.0;
    if (g >= 10) {
      if (full || Meas_Align_Code_Count(&p, 3, &me) != 0 ||
          (s > 0 && t >= 0 && Meas_Align_Code_Count(&p, 0, &me) != 0)) {
        tx = Meas_Calc_Tx_Time(me.period_count, me.chip_count, me.code_frac);
        full = true;
      } else if ((ss.status_bits & 0x308) != 0x208) {
        const int32_t within = ((me.chip_count % 1023) + 1023) % 1023;
        pr = (1023 - within - me.code_frac * (1.0 / 65536.0)) * kMeasChipMetres;
        full = false;
      } else {
        tx = Meas_Calc_Tx_Time(me.period_count, me.chip_count, me.code_frac);
        full = settings->dyn_mode > 4;
      }
    }
    if (g > 9 && tx >= 0.0) {
      while (tx - w->tow > 604200.0) tx -= kWeekSeconds;
      pr = (w->tow - tx) * kSpeedOfLight;
      const int32_t v = std::fabs(pr) < 2130706432.0 ? static_cast<int32_t>(pr) : 2130706432;
      const bool out = v < 5000000 || v > 40000000;
      if (full && w->rx_valid != 0 && w->time_set_state != 0 && out) {
        g = 6;
        ++w->errors;
        pr = 0.0;
        if (SvValid(ss.sv)) {
          flags->suspect[ss.sv - 1] = 1;
          w->sv_dropped[ss.sv - 1] = 1;
        }
        w->diag_codes |= 1u << kMeasDiagRange;
      } else if (out) {
        g = 7;
        ++w->errors;
        pr = 0.0;
      }
      ++w->checked;
      if (w->rx_valid != 0 && w->time_class > 8 && (v < 18000000 || v > 27000000)) st->jump_request = 1;
    }
    if (ss.lock_c < elapsed) st->carrier_set[i] = 0;
    if (g > 13) {
      const double carrier = me.carrier_cycles + me.carrier_frac * (1.0 / 65536.0);
      if (st->carrier_set[i] == 0) {
        double r = pr;
        if (!(r > 329771.7038)) r += 8993773.74;
        st->carrier_offset[i] = static_cast<int32_t>(r * kMeasCyclesPerMetre - carrier);
        st->carrier_set[i] = 1;
      }
      w->carrier[i] = carrier + st->carrier_offset[i];
    }
    if (g > 9 && !full) g = 9;
    w->grade[i] = g;
    w->full[i] = full ? 1 : 0;
    w->pseudorange[i] = pr;
    if (g < 2) {
      w->doppler[i] = 0.0f;
      w->freq2[i] = 0.0f;
    }
  }

  // Duplicate SVs dropped; lock counts scaled; carrier kept only on full-grade channels.
  Meas_Drop_Duplicate_SV(w->status, kNumChannels, w->grade);
  for (int32_t i = 0; i < kNumChannels; ++i) {
    DspChanStatus& ss = w->status[i];
    ss.lock_a = Scale410(ss.lock_a);
    ss.lock_b = Scale410(ss.lock_b);
    ss.lock_c = static_cast<uint16_t>((ss.lock_c + 5u) / 10u);
    w->meas[i].lock_d = static_cast<int16_t>((w->meas[i].lock_d * 410) >> 12);
    if (w->grade[i] < 14) {
      st->carrier_set[i] = 0;
    } else if (w->full[i] == 0) {
      st->carrier_set[i] = 0;
      w->grade[i] = 14;
    }
  }

  // Weak channels screened by elevation.
  Meas_Screen_Weak_By_Elev(kNumChannels, w, azel, aux, set);
  Meas_Screen_Weak_High_Elev(kNumChannels, w, aux, set);

  // Too many timing errors: the time falls back and a clock jump is asked for.
  if (w->errors > 2 || (w->errors > 0 && w->checked >= 2 && w->errors * 2 >= w->checked)) {
    if (w->time_class > 3) w->time_class = 3;
    changed = true;
    st->time_state = 0;
    st->jump_request = 1;
  }

  // Receiver time written back.
  rx->tick = tick;
  rx->week = w->week;
  rx->tow = w->tow;
  rx->clock_bias = w->clock_bias;
  rx->time_class = w->time_class;
  rx->new_data = w->time_source;
  w->time_changed = changed ? 1 : 0;

  // The measurement set of the epoch.
  set->time_source = w->time_source;
  set->week = w->week;
  set->tow = w->tow;
  set->clock_bias = w->clock_bias;
  set->time_class = static_cast<uint32_t>(w->time_class);
  set->time_step += w->step;
  if (st->jump_done != 0) set->clock_jump = static_cast<uint32_t>(static_cast<int32_t>(st->jump));
  set->time_set_state = static_cast<uint8_t>(w->time_set_state);
  set->report_byte = w->report_byte;
  set->level_threshold = w->level_threshold;
  set->tick = tick;
  for (int32_t i = 0; i < kNumChannels; ++i) {
    const DspChanStatus& ss = w->status[i];
    const DspChanMeas& me = w->meas[i];
    set->sv[i] = ss.sv;
    set->lock_byte[i] = ss.lock;
    set->level[i] = ss.level;
    set->level2[i] = ss.level2;
    set->ref_level[i] = ss.ref_level;
    set->level_offset[i] = me.level_offset;
    set->status_byte5[i] = static_cast<uint8_t>(ss.byte5);
    if (me.word8 != 0) set->meas_word[i] = me.word8;
    set->status_bits[i] = ss.status_bits;
    set->status_word[i] = static_cast<int16_t>(ss.status_bits2);
    set->status_byte10[i] = ss.byte10;
    set->lock_count[0][i] = ss.lock_a;
    set->lock_count[1][i] = ss.lock_b;
    set->lock_count[2][i] = ss.lock_c;
    set->lock_count_d[i] = me.lock_d;
    set->grade[i] = w->grade[i];
    set->doppler[i] = w->doppler[i];
    set->freq2[i] = w->freq2[i];
    set->pseudorange[i] = w->pseudorange[i];
    set->carrier_phase[i] = w->carrier[i];
  }
  set->valid = 1;
  st->last_tick = tick;
}
