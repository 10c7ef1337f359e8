/*
 * Builds the first satellite search plan from assistance data. Acq_Apply_Aiding_From settles the
 * time and its uncertainty, refreshes the stored assistance, checks its age against the fix time,
 * and then fills the angle table, the search lists and one timing slot per valid entry. The
 * assistance and its time live in AcqAssState between calls, so a later call can still use them
 * when no new set arrives.
 */
#include "engine/acq/acq_aiding.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/acq/acq_stage.h"
#include "engine/base/engine_constants.h"
#include "engine/measure/meas_code_time.h"
#include "engine/timegeo/rounding.h"

namespace {

constexpr int kReportNo = 13;
constexpr float kMaxRangeUnc = 8999999488.0f;  // 30 s of range
// Negative, so the aided_tow >= 0 test tells that no assistance time is held.
constexpr double kNoAidedTow = -99.9;
constexpr int64_t kMsPerWeek = int64_t{kSecondsPerWeek} * 1000;

__attribute__((format(printf, 2, 3))) void Report(const AcqAidEnv* env, const char* fmt, ...) {
  if (env->report == nullptr) return;
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  env->report(env->ctx, text);
}

void Drop_Aiding(AcqAssState* st) {
  st->aided_tow = kNoAidedTow;
  st->aid = GpsAcqAssist{};
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)); }

bool Valid_Sv(int sv) { return sv >= 1 && sv <= 32; }

// Angles of the aided SVs (11.25-degree units) into the elevation table.
void Store_Angles(const GpsAcqAssist& aid, int n, SvAzElTable* az_el) {
  // -99 and -400 lie outside the real angles and mark satellites without assistance.
  std::memset(az_el->elev, -99, sizeof az_el->elev);
  for (int16_t& a : az_el->azim) a = -400;
  int count = 0;
  for (int k = 0; k < n; ++k) {
    const int sv = aid.sv[k];
    if (!Valid_Sv(sv)) continue;
    // 45 / 4 is 11.25 in integers, rounded down: 7 gives 78 degrees. Elevation is capped at 90,
    // and an azimuth step of 32 gives 360, stored as 0.
    const int el = aid.elevation[k] * 45 / 4;
    const int az = aid.azimuth[k] * 45 / 4;
    az_el->elev[sv - 1] = static_cast<int8_t>(el > 90 ? 90 : el);
    az_el->azim[sv - 1] = static_cast<int16_t>(az >= 360 ? 0 : az);
    ++count;
  }
  az_el->count = static_cast<uint8_t>(count);
  az_el->refresh_req = 0;
}

// Aided satellites go to the direct list in the order received, a repeated one once; the rest of
// 1..32 become candidates. Entries 5, 12, 5, 20 give three direct and 29 candidates.
void Aided_Lists(const GpsAcqAssist& aid, int n, AcqSearchPlan* plan) {
  std::memset(plan->direct, kAcqListEnd, sizeof plan->direct);
  std::memset(plan->candidate, kAcqListEnd, sizeof plan->candidate);
  int nd = 0, nc = 0;
  for (int32_t& w : plan->assign) w = 0;
  for (int k = 0; k < n; ++k) {
    const int sv = aid.sv[k];
    if (!Valid_Sv(sv) || plan->assign[sv - 1] == 1) continue;
    plan->direct[nd++] = static_cast<uint8_t>(sv);
    plan->assign[sv - 1] = 1;
  }
  for (int sv = 1; sv <= 32; ++sv)
    if (plan->assign[sv - 1] != 1) plan->candidate[nc++] = static_cast<uint8_t>(sv);
  plan->direct_count = static_cast<uint8_t>(nd);
  plan->candidate_count = static_cast<uint8_t>(nc);
  plan->below_count = 0;
  plan->excluded_count = 0;
}

struct SlotInputs {
  uint32_t tick;
  double aided_tow;
  double dt;          // fix time - aided time, s
  float u;            // time uncertainty, m
  int16_t centre;     // Hz
  uint16_t accuracy;  // Hz
};

CodeTimingRec Aided_Slot(const GpsAcqAssist& aid, int k, const SlotInputs& in) {
  CodeTimingRec r{};
  r.tick = static_cast<int32_t>(in.tick);
  r.valid = 1;
  r.sv = aid.sv[k];
  r.eph_state = 0;
  r.travel_time = 150;
  const int d1 = aid.dopp1[k];
  r.doppler_rate = static_cast<int16_t>(Clamp(Math_Round_Float(static_cast<float>(d1) * 1.024f), INT16_MIN, INT16_MAX));
  const int64_t dt_whole = static_cast<int64_t>(in.dt);
  // The rate counts in 64ths of a hertz per second here: d1 = 16 over 40 s adds 10 Hz. The sum is
  // clamped before it is narrowed to 16 bits.
  r.doppler = static_cast<int16_t>(
      Clamp(static_cast<int64_t>(in.centre) + (d1 * dt_whole) / 64 + aid.dopp0[k], INT16_MIN, INT16_MAX));
  // The window widens with the age of the data: accuracy 3947, dt 10 s, half width 100 and a small
  // u give 3947 + 9 + 100 + 30 = 4086.
  const int64_t window = static_cast<int64_t>(in.accuracy) +
                         static_cast<int64_t>(static_cast<double>(std::llabs(dt_whole)) * 0.936) +
                         aid.dopp_half_width[k] + (in.u > 300000.0f ? 40 : 30);
  r.doppler_window = static_cast<uint16_t>(Clamp(window, 0, UINT16_MAX));

  const bool ms_known = aid.ms_in_bit[k] < 20;
  const bool bit_known = aid.bit_in_80ms[k] < 4;
  if (ms_known && bit_known) {
    // Places the bit position within 80 ms before the aided time, then moves it so that the shift
    // lies between -119 and -40 ms. Millisecond 5 of bit 3 gives -15, taken as -95; of bit 0 it
    // gives -75, kept.
    const int off = aid.ms_in_bit[k] + 20 * aid.bit_in_80ms[k] - 80;
    int64_t ms = Math_Round_Double_Pow10(in.aided_tow, 3) + (off > -40 ? off - 80 : off);
    ms %= kMsPerWeek;
    // The remainder of a negative number is negative, so a time just before the week start is
    // moved to the end of the week.
    if (ms < 0) ms += kMsPerWeek;
    // Splits the time into 1500 ms periods and chips at 1023 per ms: 3025 ms is period 2 and 25575
    // chips.
    r.period_count = static_cast<int32_t>(ms / 1500);
    r.chip_count = static_cast<int32_t>((ms % 1500) * 1023);
  }
  if (in.u <= 37500.0f && aid.code_window[k] != 512) {
    r.confidence = bit_known && ms_known ? 3 : 1;
    r.synced = r.confidence == 3 ? 1 : 0;
    // Chips passed since the aided time: the nominal 1023000 per second plus the Doppler scaled to
    // the code rate, about 0.65 chip per second for 1000 Hz.
    int64_t add = std::llround((aid.dopp0[k] * 0.0006494664600626787 + 1023000.0) * in.dt);
    // Subtracts the code phase but adds one code length, so phase 200 adds 823. Phase 0 is left
    // alone, as it would add a whole extra code.
    if (aid.code_phase[k] > 0) add = add - aid.code_phase[k] + 1023;
    Meas_Add_Chips(Clamp(add, INT32_MIN, INT32_MAX), &r.chip_count, &r.period_count);
    // The second term is negative and subtracted, so it widens the window. A Doppler window of
    // 4000, dt 20 s, u 10000 and code window 16 give 52 + 102 + 16 = 170 chips.
    const int64_t cw = std::llabs(std::llround(r.doppler_window * in.dt * 0.00064946647)) -
                       static_cast<int64_t>(in.u * -0.01024f) + aid.code_window[k];
    if (cw > 500) {
      r.code_window = 512;
      r.chip_count = 0;
    } else {
      r.code_window = static_cast<uint16_t>(cw);
    }
  } else {
    r.code_window = 512;
  }
  return r;
}

}  // namespace

// Returns 1 only when the plan was filled; on 0 the plan and the angle table are untouched, though
// st may have changed.
int Acq_Apply_Aiding_From(const AcqAidEnv* env, AcqAssState* st, AcqWork* work, AcqSearchPlan* plan,
                          SvAzElTable* az_el) {
  if (env == nullptr || st == nullptr || work == nullptr || plan == nullptr || az_el == nullptr) return 0;
  if (env->first_fix_tick != 0 || env->fix_readiness != 2) return 0;

  const int tc = work->time_class < 0 ? 0 : (work->time_class > 11 ? 11 : work->time_class);
  float u = tc == 11 ? work->time_acc : Acq_Get_Range_Unc(tc);
  int16_t aid_week;
  double aid_tow;
  float aid_var;
  // The aided time is asked for only when the engine's own is worse than 150 m. The order of the
  // tests matters: aid_var is read only after the call has succeeded.
  if (u > 150.0f && env->get_time_aid != nullptr &&
      env->get_time_aid(env->ctx, work->tick, &aid_week, &aid_tow, &aid_var) == 1 && aid_var >= 0.0f) {
    // Turns the variance into metres: 1e-8 s^2 is 0.0001 s, about 24983 m. The aided time replaces
    // the fix time only if this is smaller than u.
    const float aided_u = std::sqrt(aid_var) * 249827040.0f;
    if (aided_u < u) {
      u = aided_u;
      st->fix_week = aid_week;
      st->fix_time = aid_tow;
    }
  }
  if (u > kMaxRangeUnc) {
    Drop_Aiding(st);
    return 0;
  }

  GpsAcqAssist got{};
  if (env->get_acq_assist != nullptr && env->get_acq_assist(env->ctx, &got) == 1) {
    Report(env, "$PNVQ%03d,ACQASS,Core_Get_GPS_AcqAss,OK,AATOW,%.6f", kReportNo, got.tow);
    // fmod keeps the sign of its argument, so a slightly negative time needs a week added.
    double t = std::fmod(got.tow, kWeekSeconds);
    if (t < 0) t += kWeekSeconds;
    st->aided_tow = t;
    st->aid = got;
  }
  int n = st->aid.count > kAcqAidEntries ? kAcqAidEntries : st->aid.count;
  if (st->aided_tow >= 0.0) {
    double fix_time = st->fix_time;
    int64_t age = static_cast<int64_t>(fix_time) - static_cast<int64_t>(st->aided_tow);
    // Takes the shorter way round the week: fix time 10 and aided time 604790 give -604780,
    // corrected to 20 s. fix_time moves along, so the dt of the slots agrees.
    if (age > 302400) {
      age -= kSecondsPerWeek;
      fix_time -= kWeekSeconds;
    } else if (age < -302400) {
      age += kSecondsPerWeek;
      fix_time += kWeekSeconds;
    }
    Report(env, "$PNVQ%03d,ACQASS,age,%d,CorTow,%.6f,80msTow,%.6f", kReportNo, static_cast<int>(age), fix_time,
           st->aided_tow);
    if (age > 60 || age < -60) {
      Drop_Aiding(st);
      return 0;
    }
    // Fewer than four entries make no plan, but the set stays stored, unlike one that is too old.
    if (n > 3) {
      const GpsAcqAssist& aid = st->aid;
      st->rr_index = -1;
      if (aid.angles == 1) Store_Angles(aid, n, az_el);
      Aided_Lists(aid, n, plan);
      int16_t centre = 0;
      uint16_t acc = 3947;
      if (env->get_tcxo == nullptr || env->get_tcxo(env->ctx, &centre, &acc) != 1) {
        // Set again because the failed call may have written to them.
        centre = 0;
        acc = 3947;
      }
      Report(env, "$PNVQ%03d,ACQASS,TCXODopp,cen,%d,acc,%d", kReportNo, centre, acc);
      const SlotInputs in{work->tick, st->aided_tow, fix_time - st->aided_tow, u, centre, acc};
      std::memset(plan->slots, 0, sizeof plan->slots);
      std::memset(plan->slot_map, -1, sizeof plan->slot_map);
      int used = 0;
      for (int k = 0; k < n; ++k) {
        const int sv = aid.sv[k];
        if (!Valid_Sv(sv)) continue;
        // Slot k belongs to entry k, so a skipped entry leaves a zeroed slot and used_slots may be
        // lower than the highest slot number. If a satellite is repeated, slot_map keeps the later
        // slot.
        plan->slots[k] = Aided_Slot(aid, k, in);
        plan->slot_map[sv - 1] = static_cast<int8_t>(k);
        ++used;
      }
      plan->used_slots = static_cast<uint8_t>(used);
      return 1;
    }
  }
  Report(env, "$PNVQ%03d,ACQASS,NO_ACQ_DATA,Tow,%.6f,Num,%d", kReportNo, st->aided_tow, n);
  return 0;
}
