/*
 * Gives the host and other stages read access to engine values, mostly through optional function
 * links. Helpers at the top check that a link exists before calling it, so an engine with links
 * missing yields default results instead of a crash. Fix_View is the common path to the fix: it
 * resets a CoreFixView, then lets the link fill it. The larger getters combine several sources,
 * such as search lists, channels and satellite states, on each call and keep nothing between
 * calls.
 */
#include "engine/store/core_getters.h"

#include <cmath>
#include <cstring>

#include "engine/base/code_timing.h"
#include "engine/base/core_links.h"
#include "engine/store/nv_settings.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"

namespace {

constexpr double kHzPerMps = 5.2550354685707275;  // L1 Doppler per m/s
constexpr double kSecondsPerMetre = 3.3356410e-9;

// The view is reset before the link is tried, so callers that ignore the result read defaults, not
// leftover memory, when there is no link.
bool Fix_View(const EngineContext* ctx, CoreFixView* v) {
  *v = CoreFixView{};
  const CoreLinks* l = ctx->links;
  return l && l->fix_view && l->fix_view(ctx, v) != 0;
}

int Link_Int(const EngineContext* ctx, int (*fn)(const EngineContext*)) { return fn ? fn(ctx) : 0; }

int Eph_State(const EngineContext* ctx, int sv) {
  const CoreLinks* l = ctx->links;
  return (l && l->eph_state) ? l->eph_state(ctx, sv) : 0;
}

int Alm_State(const EngineContext* ctx, int sv) {
  const CoreLinks* l = ctx->links;
  return (l && l->alm_state) ? l->alm_state(ctx, sv) : 0;
}

bool Usable(const EngineContext* ctx, int sv) {
  const CoreLinks* l = ctx->links;
  return l && l->sv_usable && l->sv_usable(ctx, sv) != 0;
}

// Doppler offset of a drift (s/s), truncated to 16 bits.
int16_t Drift_To_Offset(double drift) {
  // The sign is reversed: a positive drift gives a negative offset. With L1 at 1575.42 MHz, a
  // drift of 1e-7 becomes -157 Hz.
  const double hz = drift * -kCodeL1Hz;
  // Written as a negated comparison so that a NaN is caught too.
  if (!(std::fabs(hz) < 2147483647.0)) return 0;  // keeps the conversion defined
  return static_cast<int16_t>(static_cast<int32_t>(hz));
}

}  // namespace

int Core_Get_Run_State(const EngineContext* ctx) { return static_cast<int>(ctx->run_state); }

uint32_t Dsp_Get_Tick(const EngineContext* ctx) {
  const CoreLinks* l = ctx->links;
  return (l && l->dsp_tick) ? l->dsp_tick(ctx) : 0;
}

uint32_t Core_Get_Fix_Tick(const EngineContext* ctx) {
  CoreFixView v;
  return Fix_View(ctx, &v) ? v.tick : 0;
}

int64_t Time_Get_GPS_Seconds(const EngineContext* ctx) {
  const RxTime* rx = ctx->rx_time;
  // The week is widened before the multiplication, since the product passes 32 bits after week
  // 3550. The fraction of the time of week is cut off: week 2 and 10.9 s give 1209610.
  return static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(rx->tow);
}

int Core_Get_Fix_Raw_Time(const EngineContext* ctx, int16_t* week, double* tow, uint32_t* tick) {
  CoreFixView v;
  const int have = Fix_View(ctx, &v) ? 1 : 0;
  *week = v.week;
  *tow = v.tow;
  *tick = v.tick;
  return have;
}

int Time_Get_Fix_Time(const EngineContext* ctx, int16_t* week, double* tow, double* uncertainty, uint32_t* tick) {
  CoreFixView v;
  const int have = Fix_View(ctx, &v) ? 1 : 0;
  double t = v.tow;
  int16_t w = v.week;
  // The correction works on local copies, which lets each output pointer be null and leaves the
  // view's own time unchanged.
  Time_Add_Sec_To_TOW(-v.clock_bias, &t, &w);
  if (week) *week = w;
  if (tow) *tow = t;
  // The time error is held in metres; 30 m becomes about 1e-7 s.
  if (uncertainty) *uncertainty = v.time_error * kSecondsPerMetre;
  if (tick) *tick = v.tick;
  return have;
}

int Time_Get_Week_Known(const EngineContext* ctx) {
  const RxTime* rx = ctx->rx_time;
  // A week of 0 counts as unknown even when the time is marked valid.
  return rx != nullptr && rx->valid != 0 && rx->week >= 1 ? 1 : 0;
}

int Core_Is_Output_Allowed(const EngineContext* ctx) {
  CoreFixView v;
  // Without a fix there is no speed or height to limit, so output stays allowed.
  if (!Fix_View(ctx, &v)) return 1;
  const double speed =
      std::sqrt(v.vel_ecef[0] * v.vel_ecef[0] + v.vel_ecef[1] * v.vel_ecef[1] + v.vel_ecef[2] * v.vel_ecef[2]);
  // Either limit alone stops the output, and a value exactly on a limit still passes.
  return (speed > 515.0 || v.height > 18270.0) ? 0 : 1;
}

// Fills the record in three stages: the direct search list, then one GEO, then tracked SVs from
// the candidate list. Later stages use what is left of the 16 places.
void Core_Get_SV_View(const EngineContext* ctx, CoreSvView* out) {
  std::memset(out, 0, sizeof *out);
  const CoreLinks* l = ctx->links;
  uint8_t direct[32] = {}, cand[32] = {};
  int n_direct = 0, n_cand = 0;
  if (l && l->search_lists) l->search_lists(ctx, direct, &n_direct, cand, &n_cand);
  // Counts from the link are held to the array sizes. The direct list stops at 16 because its
  // index is also the index into the output.
  n_direct = n_direct < 0 ? 0 : n_direct > 16 ? 16 : n_direct;
  n_cand = n_cand < 0 ? 0 : n_cand > 32 ? 32 : n_cand;
  for (int i = 0; i < n_direct; ++i) {
    const int sv = direct[i];
    // A skipped number leaves a zero entry in place; the next stage starts at n_direct and does
    // not close the gap.
    if (sv < 1 || sv > 32) continue;
    out->sv[i] = static_cast<uint8_t>(sv);
    out->elev[i] = static_cast<int8_t>(l->elevation ? l->elevation(ctx, sv) : -99);
    out->azim[i] = static_cast<int16_t>(l->azimuth ? l->azimuth(ctx, sv) : 0);
  }
  int k = n_direct;
  int prn = 0;
  float elev = 0, azim = 0;
  // The GEO the selection holds, when it stands above the horizon: the selection also tries GEOs
  // below it, and ones whose place it does not know.
  if (k < 16 && ctx->nv_settings && ctx->nv_settings->sbas_on && l && l->geo_sel &&
      l->geo_sel(ctx, &prn, &elev, &azim) && prn >= 120 && prn <= 138 && std::isfinite(elev) && elev >= 0.0f &&
      elev <= 90.0f) {
    out->sv[k] = static_cast<uint8_t>(prn);
    out->elev[k] = static_cast<int8_t>(static_cast<int>(elev));
    out->azim[k] = std::isfinite(azim) ? static_cast<int16_t>(static_cast<int>(azim)) : 0;
    ++k;
  }
  CoreFixView v;
  if (!Fix_View(ctx, &v)) return;
  for (int ch = 0; ch < 16 && k < 16; ++ch) {
    const int sv = v.chan_sv[ch];
    // Takes channels with a GPS number and a state above 3, and the loop below keeps those that
    // are also candidates.
    if (sv < 1 || sv > 32 || v.chan_state[ch] <= 3) continue;
    bool in_cand = false;
    for (int i = 0; i < n_cand && !in_cand; ++i) in_cand = cand[i] == sv;
    if (!in_cand) continue;
    out->sv[k] = static_cast<uint8_t>(sv);
    out->elev[k] = -99;  // not computed
    out->azim[k] = 0;
    ++k;
  }
}

int Core_Get_Hold_Count(const EngineContext* ctx) {
  CoreFixView v;
  return Fix_View(ctx, &v) ? v.three_sv_count : 0;
}

int Core_Get_Fix_Byte(const EngineContext* ctx) {
  CoreFixView v;
  return Fix_View(ctx, &v) ? v.geometry_byte : 0;
}

void Core_Get_Aid_Kind(const EngineContext* ctx, uint8_t* state, uint8_t* result) {
  CoreFixView v;
  // The result is not needed: without a fix view both outputs take the view's initial values.
  Fix_View(ctx, &v);
  *state = v.start_check_state;
  *result = v.start_check_result;
}

int Core_Get_Low_Acc_Flag(const EngineContext* ctx) {
  return ctx->links ? Link_Int(ctx, ctx->links->pos_fixed_geometry) : 0;
}

int Core_Get_Start_Check(const EngineContext* ctx) {
  return ctx->links ? Link_Int(ctx, ctx->links->nav_start_check) : 0;
}

int Core_Get_Sol_Byte(const EngineContext* ctx) { return ctx->links ? Link_Int(ctx, ctx->links->pos_sol_byte) : 0; }

void Core_Get_Start_Position(double* lat, double* lon) {
  *lat = 0.0;
  *lon = 0.0;
  // Takes the context from Core_Get_Context because the caller passes none. The zeros above stand
  // if there is no context or link.
  const EngineContext* ctx = Core_Get_Context();
  const CoreLinks* l = ctx != nullptr ? ctx->links : nullptr;
  if (l != nullptr && l->start_position != nullptr) l->start_position(ctx, lat, lon);
}

// Counts usable SVs with any ephemeris state and any almanac state, then weighs them with the
// fix's time. Valid time of class 3 with four ephemerides gives 0; class 1 with four almanacs
// gives 1; class 0 gives 2 whatever the counts.
int Core_Get_Fix_Readiness(const EngineContext* ctx) {
  int e = 0, a = 0;
  for (int sv = 1; sv <= 32; ++sv) {
    if (!Usable(ctx, sv)) continue;
    if (Eph_State(ctx, sv) != 0) ++e;
    if (Alm_State(ctx, sv) != 0) ++a;
  }
  CoreFixView v;
  Fix_View(ctx, &v);
  if (v.time_class > 2 && v.time_valid && e > 3) return 0;
  if (v.time_class == 0 || !v.time_valid || (a < 4 && e < 4)) return 2;
  return 1;
}

int Core_Count_Eph_SVs(const EngineContext* ctx) {
  int n = 0;
  // Asks for state 1 exactly, so an SV in another non-zero state counts in Core_Get_Fix_Readiness
  // but not here.
  for (int sv = 1; sv <= 32; ++sv) n += (Eph_State(ctx, sv) == 1 && Usable(ctx, sv)) ? 1 : 0;
  return n;
}

uint32_t Core_Get_TTFF(const EngineContext* ctx, uint32_t* out) {
  const CoreLinks* l = ctx->links;
  const uint32_t t = (l && l->first_fix_tick) ? l->first_fix_tick(ctx) : 0;
  if (out) *out = t;
  return t;
}

// Tries the current fix first, then a drift restored from an earlier run, and last falls back to a
// zero offset with the widest uncertainty and the result 0.
int Core_Get_TCXO_Dopp(const EngineContext* ctx, int16_t* offset, uint16_t* uncertainty) {
  CoreFixView v;
  // Requires a first fix, good position and velocity grades and a small drift. The drift limit of
  // 5e-6 keeps the offset below about 7900 Hz, well inside 16 bits.
  if (Core_Get_TTFF(ctx, nullptr) != 0 && Fix_View(ctx, &v) && v.pos_grade >= 4 && v.vel_grade >= 4 &&
      std::fabs(v.clock_drift) < 5e-6 && v.drift_sigma < 300.0f) {
    *offset = Drift_To_Offset(v.clock_drift);
    // Three sigma, from m/s to Hz: a sigma of 10 gives 157. The limit of 300 above keeps this
    // under 4730, so the 16-bit cast loses nothing.
    const double hz = 3.0 * v.drift_sigma * kHzPerMps;
    *uncertainty = static_cast<uint16_t>(hz > 0.0 ? static_cast<uint32_t>(hz) : 0u);
    return 1;
  }
  const CoreLinks* l = ctx->links;
  double drift = 0;
  uint32_t stamp = 0;
  // A restored drift counts only with a stamp later than the no-time mark; its uncertainty is then
  // a fixed figure, not one derived from the data.
  if (l && l->restored_drift && l->restored_drift(ctx, &drift, &stamp) && stamp > kGpsSecondsNoTime) {
    *offset = Drift_To_Offset(drift);
    *uncertainty = 789;
    return 1;
  }
  *offset = 0;
  *uncertainty = 3947;
  return 0;
}

uint32_t Core_Get_TCXO_Range(const EngineContext* ctx) {
  const CoreLinks* l = ctx->links;
  // Any other oscillator figure, or a missing link, gives the narrower range.
  return (l && l->tcxo_ppb && l->tcxo_ppb(ctx) == 2500) ? 4000 : 2000;
}

// Reads the setting directly, so the result is 1 in every case; out is written without a test and
// must not be null.
int Core_Get_Sbas_Test_Flag(const EngineContext* ctx, uint32_t* out) {
  *out = ctx->settings->sbas_test_flag;
  return 1;
}

int Core_Get_Dyn_Mode(const EngineContext* ctx, uint8_t* out) {
  *out = ctx->settings->dyn_mode;
  return 1;
}
