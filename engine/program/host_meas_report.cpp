/*
 * Turns the baseband's channel measurements into a report of receiver time and, per satellite,
 * signal level, code phase, Doppler and a coded range error. A first pass picks the channels and a
 * second fills in Doppler and error, because the Doppler part common to all is known only after
 * the picking. A last gate empties the count while the fix is not yet good enough. The link
 * variant builds into the engine's own report block, the one the getter hands out.
 */
#include "engine/program/host_meas_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/base/engine_state.h"
#include "engine/link_host/host_services_ce.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/engine_constants.h"
#include "engine/measure/meas_grade.h"
#include "engine/timegeo/rounding.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_meas_var.h"

namespace {

constexpr double kChipUnitsPerSecond = 1047552000.0;  // 1/1024 chips per second of clock bias
constexpr int64_t kDopplerLimit = 425984000;          // 6500 Hz in 2^-16 Hz
constexpr uint32_t kRmsFloor = 5000;                  // 0.5 m in 0.1 mm
constexpr uint32_t kRmsCeiling = 1120000;             // 112 m in 0.1 mm
constexpr uint16_t kMinTrackCount = 1500;
constexpr uint8_t kMinCn0 = 11;
constexpr int32_t kMinGrade = 8;
constexpr uint32_t kFirstFixSettleMs = 500;
constexpr float kMaxHdop = 5.0f;

MeasReport& Report() { return *Engine_Block<MeasReport>(); }

// Shares its index with the report's entries and keeps the Doppler at full resolution until the
// mean is taken out.
struct Candidate {
  int chan;
  int64_t doppler;  // 2^-16 Hz
};

// The remainder takes the sign of v, so a negative one is lifted by m: -1 modulo 1023 gives 1022.
int64_t Wrap(int64_t v, int64_t m) {
  v %= m;
  return v < 0 ? v + m : v;
}

// Mean measured-minus-predicted Doppler over the entries whose SV has a prediction.
int64_t Mean_Clock_Term(const EngineContext* ctx, const MeasReport* out, const Candidate* cand, int n) {
  int64_t sum = 0;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    int16_t predicted = 0;
    uint16_t tolerance = 0;
    if (Acq_Get_Code_Timing(ctx->search_plan, out->entries[i].sv, &predicted, &tolerance) == 0) continue;
    sum += cand[i].doppler - static_cast<int64_t>(predicted) * 65536;
    ++used;
  }
  // Without any prediction nothing is removed, and the Dopplers keep the receiver's clock drift.
  return used == 0 ? 0 : sum / used;
}

uint32_t RMS_Of_Channel(const EngineContext* ctx, const DspChanStatus& st, const DspChanMeas& me) {
  const uint8_t selector = ctx->settings != nullptr ? ctx->settings->meas_table : 0;
  uint32_t base = 0;
  // A negative lock_d counts as 0; cast directly, -1 would become 65535.
  const uint32_t var =
      Pos_Calc_PR_Var(selector, st.level, st.ref_level, me.level_offset, st.lock_a, st.lock_b, st.lock_c,
                      static_cast<uint16_t>(me.lock_d < 0 ? 0 : me.lock_d), st.level, &base);
  // From square metres to 0.1 mm: a variance of 4 gives 20000, which is 2 m.
  const double r = std::sqrt(static_cast<double>(var)) * 10000.0;
  return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

void Trace_Report(const EngineContext* ctx, uint32_t first_fix) {
  const NavFix* fix = ctx->fix;
  char text[160];
  std::snprintf(text, sizeof text, "$PNVQ%03d,MEAS,Tick,%d,TTFF,%d,FixType,%d,HACC,%d,HDOP,%.1f,GDOP,%.1f", 13,
                static_cast<int>(ctx->rx_time->tick), static_cast<int>(first_fix),
                fix != nullptr ? static_cast<int>(fix->pos_grade) : 0,
                fix != nullptr ? static_cast<int>(fix->acc[NAV_ACC_HORIZ]) : 0,
                fix != nullptr ? static_cast<double>(fix->dop[NAV_DOP_H]) : 0.0,
                fix != nullptr ? static_cast<double>(fix->dop[NAV_DOP_G]) : 0.0);
  Dbg_Put_Report(Dsp_Get_Link(), text);
}

}  // namespace

void Host_Calc_RMS_Code(uint32_t r, uint8_t* exponent, uint8_t* mantissa) {
  if (r >= kRmsCeiling) {
    *exponent = 7;
    *mantissa = 7;
    return;
  }
  if (r < kRmsFloor) {
    *exponent = 0;
    *mantissa = 0;
    return;
  }
  // Finds the octave, then its eighth, rounding up to 5000 * (1 + mantissa / 8) * 2^exponent. For
  // r = 30000, 18750 is passed and 37500 is not, so the exponent is 2; (37500 - 30000) / 2500 = 3
  // gives mantissa 4, which stands for 30000 again. The ceiling check above keeps the exponent
  // within 7.
  uint32_t e = 0;
  while ((9375u << e) <= r) ++e;
  *exponent = static_cast<uint8_t>(e);
  *mantissa = static_cast<uint8_t>(7 - ((9375u << e) - r) / (625u << e));
}

uint32_t Host_Meas_Time_Ms(double tow, double clock_bias) {
  double t = tow - clock_bias;
  if (t < 0) t += kWeekSeconds;
  const int64_t ms = Math_Round_Double_Pow10(t, 3);
  return static_cast<uint32_t>(Wrap(ms, kMeasReportTimeModulo));
}

void Host_Split_Code_Phase(int64_t p, uint16_t* whole, uint16_t* frac) {
  p = Wrap(p, kMeasChipUnits);
  *whole = static_cast<uint16_t>(p / 1024);
  *frac = static_cast<uint16_t>(p % 1024);
}

int64_t Host_Chan_Code_Phase(int32_t chip_count, uint16_t code_frac) {
  // The 16-bit chip fraction is cut to 1/1024 chip: count -1 with fraction 32768 gives 1022 * 1024
  // + 512 = 1047040.
  return Wrap(chip_count, 1023) * 1024 + (code_frac >> 6);
}

int Host_Build_Meas_Report(EngineContext* ctx, int min_count, MeasReport* out) {
  // Cleared first, so that an early return leaves an empty report and not the previous one.
  std::memset(out, 0, sizeof *out);
  if (ctx == nullptr || ctx->rx_time == nullptr || ctx->chan_raw == nullptr) return 0;
  const RxTime* rx = ctx->rx_time;
  if (rx->valid == 0 || rx->time_class < 3) return 0;
  out->tow_ms = Host_Meas_Time_Ms(rx->tow, rx->clock_bias);
  out->time_valid = 1;
  const int64_t clock_offset = static_cast<int64_t>(rx->clock_bias * kChipUnitsPerSecond);

  const DspChanRaw* raw = ctx->chan_raw;
  Candidate cand[kMeasReportEntries];
  int n = 0;
  for (int c = 0; c < kDspChannels; ++c) {
    const DspChanStatus& st = raw->status[c];
    const DspChanMeas& me = raw->meas[c];
    if (st.sv < 1 || st.sv > 32 || st.level <= kMinCn0 || st.lock_a < kMinTrackCount) continue;
    if (Meas_Grade_Channel(&st) <= kMinGrade) continue;
    MeasReportEntry& e = out->entries[n];
    e.sv = st.sv;
    e.cn0 = st.level;
    // The phase is negated and the clock bias, in the same units, taken off; the split wraps a
    // negative result.
    Host_Split_Code_Phase(kMeasChipUnits - Host_Chan_Code_Phase(me.chip_count, me.code_frac) - clock_offset,
                          &e.whole_chips, &e.frac_chips);
    cand[n] = Candidate{c, me.doppler};
    ++n;
  }
  out->count = static_cast<uint8_t>(n);

  if (n >= min_count) {
    // The signed difference lets the measurement lie before or after the receiver time's tick.
    const int64_t dt = static_cast<int32_t>(raw->time - rx->tick);
    out->tow_ms = static_cast<uint32_t>(Wrap(static_cast<int64_t>(out->tow_ms) + dt, kMeasReportTimeModulo));
    const int64_t m = Mean_Clock_Term(ctx, out, cand, n);
    for (int i = 0; i < n; ++i) {
      MeasReportEntry& e = out->entries[i];
      const int64_t value = cand[i].doppler - m;
      // An entry beyond the limit stays in the count, marked by a zero level.
      if (value > kDopplerLimit || value < -kDopplerLimit) e.cn0 = 0;
      // Steps of 0.2 Hz: 1000 Hz becomes 5000, and the 6500 Hz limit becomes 32500, which still
      // fits 16 bits.
      int64_t d = value * 5 / 65536;
      if (d > 32767) d = 32767;
      if (d < -32768) d = -32768;
      e.doppler = static_cast<int16_t>(d);
      const int c = cand[i].chan;
      Host_Calc_RMS_Code(RMS_Of_Channel(ctx, raw->status[c], raw->meas[c]), &e.rms_exp, &e.rms_mant);
    }
  }
  const CoreLinks* l = ctx->links;
  const uint32_t first_fix = (l != nullptr && l->first_fix_tick != nullptr) ? l->first_fix_tick(ctx) : 0;
  // Traced ahead of the gate below, so a report that is then withheld still shows.
  if (n >= min_count) Trace_Report(ctx, first_fix);

  if (Core_Get_Fix_Readiness(ctx) == 0) {
    // A missing fix reads as 99 and so fails the HDOP limit.
    const float hdop = ctx->fix != nullptr ? ctx->fix->dop[NAV_DOP_H] : 99.0f;
    if (first_fix == 0 || rx->tick - first_fix < kFirstFixSettleMs || hdop > kMaxHdop) out->count = 0;
  }
  // With a min_count of 0, an emptied report still returns 1.
  return out->count >= min_count ? 1 : 0;
}

MeasReport* Host_Get_Meas_Report() { return &Report(); }

int Host_Build_Meas_Report_Link(EngineContext* ctx, int min_count) {
  return Host_Build_Meas_Report(ctx, min_count, &Report());
}
