/*
 * Keeps receiver time in milliseconds and code timing as a period count plus chips, and moves
 * between the two. Predictions are carried to a tick, compared with a reference channel's count
 * and shifted together; a channel's transmit time plus travel time then gives the time of week.
 * Carries go through Meas_Add_Chips, which leaves chips from 0 to one period less 1.
 */
#include "engine/measure/meas_code_time.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/rounding.h"

namespace {
constexpr int64_t kMsPerWeek = int64_t{kSecondsPerWeek} * 1000;
}

// The time of week is rounded to whole milliseconds before the sum. 2 ms added to 604799.999 gives
// 604800001 ms, which leaves 0.001 s in the next week.
void Time_Add_Ms_To_TOW(int32_t ms, double* tow, int16_t* week) {
  int64_t t = static_cast<int64_t>(ms) + Math_Round_Double(*tow * 1000.0);
  int32_t w = *week;
  if (t > kMsPerWeek - 1) {
    w += static_cast<int32_t>(t / kMsPerWeek);
    t %= kMsPerWeek;
  }
  while (t < 0) {
    t += kMsPerWeek;
    --w;
  }
  *week = static_cast<int16_t>(w);
  *tow = static_cast<double>(t) * 0.001;
}

void Meas_Advance_Rx_Time(uint32_t new_tick, uint32_t* saved_tick, int16_t* week, double* tow) {
  // Unsigned subtraction keeps the step right when the tick counter wraps; the signed cast lets an
  // earlier tick move time back.
  const int32_t ms = static_cast<int32_t>(new_tick - *saved_tick);
  Time_Add_Ms_To_TOW(ms, tow, week);
  *saved_tick = new_tick;
}

void Meas_Add_Chips(int32_t add, int32_t* chips, int32_t* periods) {
  int64_t c = static_cast<int64_t>(*chips) + add;
  int32_t p = *periods;
  // Whole periods at once; the loops below finish the carry.
  if (c > kMeasChipsPerPeriod || c < -kMeasChipsPerPeriod) {
    // The quotient truncates toward zero, so a negative remainder can stay: -2000000 chips give k
    // = -1 and c = -465500, and the last loop borrows one more period to reach 1069000.
    const int64_t k = c / kMeasChipsPerPeriod;
    c -= k * kMeasChipsPerPeriod;
    p = static_cast<int32_t>(((static_cast<int64_t>(p) + k) % kMeasPeriodsPerWeek + kMeasPeriodsPerWeek) %
                             kMeasPeriodsPerWeek);
  }
  while (c > kMeasChipsPerPeriod - 1) {
    c -= kMeasChipsPerPeriod;
    p = (p + 1) % kMeasPeriodsPerWeek;
  }
  while (c < 0) {
    c += kMeasChipsPerPeriod;
    p = (p - 1 + kMeasPeriodsPerWeek) % kMeasPeriodsPerWeek;
  }
  *chips = static_cast<int32_t>(c);
  *periods = p;
}

double Meas_Calc_Tx_Time(int32_t periods, int32_t chips, uint16_t fraction) {
  double tx = (chips + fraction * (1.0 / 65536.0)) * (1.0 / 1.023e6) + periods * 1.5;
  tx = std::fmod(tx, kWeekSeconds);
  // fmod keeps the sign of its argument. Adding a week to a tiny negative value can round to
  // exactly one week, which the next line brings back to 0.
  if (tx < 0.0) tx += kWeekSeconds;
  if (tx >= kWeekSeconds) tx -= kWeekSeconds;
  return tx;
}

int32_t Meas_Align_Code_Count(const CodeTimingRec* pred, int32_t min_confidence, DspChanMeas* entry) {
  if (pred->valid == 0 || pred->synced == 0 || pred->confidence < min_confidence) return 0;
  entry->period_count = pred->period_count;
  // The measurement keeps its position within the millisecond. Measured 10 against a predicted 50
  // ms + 1020 chips becomes 51 ms + 10, and 1020 against 50 ms + 10 becomes 49 ms + 1020.
  const int32_t b = ((entry->chip_count % 1023) + 1023) % 1023;
  const int32_t d = ((pred->chip_count % 1023) + 1023) % 1023;
  const int32_t m = pred->chip_count / 1023;
  int32_t whole;
  if (b <= 768 || d >= 256) {
    whole = m * 1023;
    if (b < 256 && d > 768) whole += 1023;
  } else {
    whole = (m - 1) * 1023;
  }
  entry->chip_count = b;
  Meas_Add_Chips(whole, &entry->chip_count, &entry->period_count);
  return 1;
}

void Meas_Propagate_Timing(const CodeTimingRec* old_rec, CodeTimingRec* new_rec) {
  // The two records must be distinct, as old_rec is read after this write.
  new_rec->valid = 0;
  new_rec->sv = old_rec->sv;
  new_rec->travel_time = old_rec->travel_time;
  if (old_rec->valid == 0) return;
  if (new_rec->tick == old_rec->tick) {
    *new_rec = *old_rec;
    return;
  }
  const int64_t a = static_cast<int64_t>(new_rec->tick) - old_rec->tick;
  if (a > 30000 || a < -30000) return;
  new_rec->confidence = old_rec->confidence;
  new_rec->synced = old_rec->synced;
  new_rec->doppler_window = old_rec->doppler_window;
  new_rec->doppler_rate = old_rec->doppler_rate;
  new_rec->code_window = old_rec->code_window;
  new_rec->period_count = old_rec->period_count;
  const int32_t dop = static_cast<int32_t>(old_rec->doppler + a * old_rec->doppler_rate / 65536);
  new_rec->doppler = static_cast<int16_t>(dop);
  new_rec->chip_count = old_rec->chip_count;
  // Half the sum of both Dopplers is their mean, and a chip spans 1540 carrier cycles, hence 2 *
  // 1540 * 1000 for milliseconds. At 3080 Hz, 1000 ms add 1023000 + 2 chips. The 30 s limit above
  // keeps the sum within 32 bits.
  const int32_t add = static_cast<int32_t>(a * 1023 + a * (dop + old_rec->doppler) / 3080000);
  Meas_Add_Chips(add, &new_rec->chip_count, &new_rec->period_count);
  new_rec->valid = 1;
}

int32_t Meas_Align_Timing_Recs(int32_t best_frame, int32_t best_tracked, uint32_t tick, const DspChanStatus* status,
                               const DspChanMeas* meas, int32_t n, CodeTimingRec* recs) {
  (void)status;
  int32_t ref;
  if (best_frame >= 0) {
    if (best_frame >= n || recs[best_frame].valid == 0) return 0;
    ref = best_frame;
  } else {
    if (best_tracked < 0 || best_tracked >= n || recs[best_tracked].valid == 0) return 0;
    ref = best_tracked;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (recs[i].valid == 0) continue;
    // The propagation clears valid in its target before it reads the source, so the source must be
    // a copy.
    const CodeTimingRec old_rec = recs[i];
    recs[i].tick = static_cast<int32_t>(tick);
    Meas_Propagate_Timing(&old_rec, &recs[i]);
  }
  if (recs[ref].valid == 0) return 0;
  DspChanMeas entry = meas[ref];
  // A frame-timed reference supplies its own counts; a tracked one borrows whole milliseconds from
  // its prediction, so its offset shows just the difference within a millisecond.
  if (best_frame < 0 && Meas_Align_Code_Count(&recs[ref], 0, &entry) == 0) return 0;
  const int64_t off = static_cast<int64_t>(entry.period_count - recs[ref].period_count) * kMeasChipsPerPeriod -
                      recs[ref].chip_count + entry.chip_count;
  const int32_t offset = static_cast<int32_t>(off);
  if (std::llabs(off) > 5) {
    for (int32_t i = 0; i < n; ++i)
      if (recs[i].valid != 0) Meas_Add_Chips(offset, &recs[i].chip_count, &recs[i].period_count);
  }
  return offset;
}

void Meas_Shift_Timing_Recs(int32_t ms, int32_t n, CodeTimingRec* recs) {
  // Whole periods first: a step of many minutes in chips would not fit the carry.
  constexpr int32_t kMsPerPeriod = kMeasChipsPerPeriod / kCodeChipsPerMs;
  const int32_t periods = ms / kMsPerPeriod;
  // Both parts take the sign of ms: -1600 ms is -1 period and -100 ms of chips.
  const int32_t chips = (ms % kMsPerPeriod) * kCodeChipsPerMs;
  for (int32_t i = 0; i < n; ++i) {
    if (recs[i].valid == 0) continue;
    recs[i].period_count =
        ((recs[i].period_count + periods) % kMeasPeriodsPerWeek + kMeasPeriodsPerWeek) % kMeasPeriodsPerWeek;
    Meas_Add_Chips(chips, &recs[i].chip_count, &recs[i].period_count);
  }
}

void Meas_Set_Time_From_Sync(const DspChanMeas* entry, const CodeTimingRec* pred, double* tow, int32_t* step) {
  const double tx = Meas_Calc_Tx_Time(entry->period_count, entry->chip_count, entry->code_frac);
  // travel_time counts half milliseconds, so 142 adds 71 ms to the transmit time. Without a valid
  // prediction 75 ms stands in.
  const int32_t ms = pred->valid != 0 ? Math_Round_Double(pred->travel_time * 0.5 + tx * 1000.0)
                                      : Math_Round_Double(tx * 1000.0 + 75.0);
  const double t = ms * 0.001;
  *step = Math_Round_Double((t - *tow) * 1000.0);
  *tow = t;
}

void Meas_Set_Time_From_Track(const DspChanMeas* entry, const CodeTimingRec* pred, double* tow, int32_t* step) {
  *step = 0;
  if (pred->valid == 0) return;
  DspChanMeas e = *entry;
  Meas_Align_Code_Count(pred, 0, &e);
  const double tx = Meas_Calc_Tx_Time(e.period_count, e.chip_count, e.code_frac);
  const int32_t ms = Math_Round_Double(pred->travel_time * 0.5 + tx * 1000.0);
  const double t = ms * 0.001;
  *step = Math_Round_Double((t - *tow) * 1000.0);
  *tow = t;
}
