/*
 * Hands out the aiding data held in an AidStore: time, clock drift, position, ephemeris, almanac,
 * ionosphere, UTC and acquisition assistance. Age is judged when a getter is called, in ms ticks
 * or GPS seconds, and several getters clear the flag of an entry found too old, so a read can
 * change the store. Aided time is carried forward from its tick, with its variance growing by the
 * aided drift, the stored clock or the oscillator range.
 */
#include "engine/store/aid_store.h"

#include <cstring>

#include <cmath>

#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/store/core_report.h"
#include "engine/base/engine_context.h"
#include "engine/navmsg/eph_words.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navmsg/nav_subframe.h"

namespace {
constexpr int64_t kFourteenDays = 1209600;
constexpr int64_t kTwentySixWeeks = 15724800;
// 74 hours in seconds.
constexpr int64_t kEphSpan = 266400;
constexpr int32_t kTimeAidLife = 3500;  // ms
constexpr int32_t kDriftLife = 60000;   // ms

// Signed difference of two ms ticks.
int32_t Tick_Diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// A set with no stamp is dated 900 s before the first known time, so its fourteen days start then.
// While time is unknown, an unstamped set stays flagged but is not handed out.
int Take_Param(uint8_t* flag, int32_t* stamp, int64_t t) {
  if (*flag && *stamp == 0 && t > kGpsSecondsNoTime) *stamp = static_cast<int32_t>(t - 900);
  if (t > kGpsSecondsNoTime && t - *stamp > kFourteenDays) *flag = 0;
  return (*flag && *stamp > kGpsSecondsNoTime) ? 1 : 0;
}
}  // namespace

void Core_Clear_Aid_Store(AidStore* aid) { std::memset(aid, 0, sizeof *aid); }

int Core_Get_Iono_Aid(AidStore* aid, int64_t t, IonoParams* out) {
  if (!Take_Param(&aid->iono_input, &aid->iono.gps_seconds, t)) return 0;
  *out = aid->iono;
  return 1;
}

int Core_Get_UTC_Aid(AidStore* aid, int64_t t, UtcParams* out) {
  if (!Take_Param(&aid->utc_input, &aid->utc.gps_seconds, t)) return 0;
  *out = aid->utc;
  return 1;
}

int Core_Get_Alm_Aid(AidStore* aid, int sv, int64_t t, RawAlmRecord* out) {
  if (sv < 1 || sv > 32) return 0;
  uint8_t& state = aid->alm_state[sv - 1];
  PackedAlm packed;
  std::memcpy(packed.bytes, aid->alm[sv - 1], sizeof packed.bytes);
  RawAlmRecord rec{};
  Nav_Unpack_Alm_Words(&packed, &rec);
  // Expiry needs a known time; with t unknown the slot keeps its state.
  if (state && t > kGpsSecondsNoTime && t - rec.gps_seconds > kTwentySixWeeks) state = 0;
  if (!state) return 0;
  *out = rec;
  // A record dated 50 s or more after t is refused but stays in the store for a later call; t == 0
  // skips that test.
  return (rec.gps_seconds > kGpsSecondsNoTime && (t == 0 || rec.gps_seconds < t + 50)) ? 1 : 0;
}

void Core_Stamp_Time_Aid(AidStore* aid, uint32_t timing_tick) {
  if (aid->time_valid && aid->time_tow != 0.0) aid->time_tick = timing_tick;
}

void Core_Keep_Stored_Clock(AidStore* aid, double drift, float sigma) {
  aid->stored_clock = 1;
  aid->stored_drift = drift;
  aid->stored_deviation = sigma;
}

int Core_Propagate_Time_Aid(EngineContext* ctx, uint32_t tick, int16_t* week, double* tow, float* variance,
                            uint8_t* source) {
  AidStore* aid = ctx->aid;
  if (!aid->time_valid) return 0;
  // The signed difference survives counter wrap: tick 5 against 0xFFFFFFFB gives 10 ms. A tick
  // before the stamp gives a negative d, which passes the age test and moves the time backwards.
  const int32_t d = Tick_Diff(tick, aid->time_tick);
  if (d > kTimeAidLife) {
    aid->time_valid = 0;
    aid->time_companion = 0;
    return 0;
  }
  const float dt = static_cast<float>(d) * 0.001f;
  float var = aid->time_variance;
  // Best knowledge first: the aided drift variance, then a third of the stored deviation, then a
  // third of the TCXO range. With a range of 3000 and dt = 2 s, the last adds (2e-6 s)^2 = 4e-12.
  if (aid->drift_valid) {
    const float g = (1.0f - static_cast<float>(aid->drift)) * dt;
    var += aid->drift_variance * g * g;
  } else if (aid->stored_clock) {
    const float g = (1.0f - static_cast<float>(aid->stored_drift)) * dt * aid->stored_deviation / 3.0f;
    var += g * g;
  } else {
    const float g = static_cast<float>(Core_Get_TCXO_Range(ctx)) * 1e-9f / 3.0f * dt;
    var += g * g;
  }
  double t = aid->time_tow;
  int16_t w = aid->time_week;
  Time_Add_Sec_To_TOW(static_cast<double>(dt), &t, &w);
  *week = w;
  *tow = t;
  *variance = var;
  *source = aid->time_source;
  return 1;
}

int Core_Get_Time_Aid(EngineContext* ctx, uint32_t tick, int16_t* week, double* tow, float* variance, uint8_t* source) {
  // 1.44 on the variance widens the sigma by 1.2.
  if (!Core_Propagate_Time_Aid(ctx, tick, week, tow, variance, source)) return 0;
  *variance *= 1.44f;
  return 1;
}

int Core_Get_Clk_Drift(EngineContext* ctx, uint32_t tick, uint32_t* drift_tick, double* drift, float* variance,
                       uint8_t* source) {
  AidStore* aid = ctx->aid;
  if (!aid->drift_valid || Tick_Diff(tick, aid->drift_tick) > kDriftLife) {
    aid->drift_valid = 0;
    return 0;
  }
  *drift_tick = aid->drift_tick;
  *drift = aid->drift;
  *variance = aid->drift_variance + 1.111e-15f;
  *source = aid->drift_source;
  return 1;
}

int Core_Get_Pos_LLH(EngineContext* ctx, uint32_t tick, AidPosOut* out) {
  AidStore* aid = ctx->aid;
  if (aid->pos_valid || aid->pos_alternate) {
    const int32_t age = Tick_Diff(tick, aid->pos_tick);
    // Sources 0 and 1 last 3 minutes, source 2 lasts 10; a higher source number does not expire
    // here.
    const bool expired = aid->pos_source == 2 ? age > 600000 : (aid->pos_source <= 1 && age > 180000);
    if (expired) {
      aid->pos_valid = 0;
      aid->pos_alternate = 0;
    }
  }
  if (!aid->pos_valid && !aid->pos_alternate) return 0;
  out->tick = aid->pos_tick;
  out->lat = aid->lat;
  out->lon = aid->lon;
  out->height = aid->height;
  // The reported sigma is at least 8000 m horizontally and 500 m vertically, however good the
  // input claims to be.
  const float h = aid->pos_variance[0] > 64000000.0f ? aid->pos_variance[0] : 64000000.0f;
  out->variance[0] = h;
  out->variance[1] = h;
  out->variance[2] = 0.0f;
  out->vert_variance = aid->vert_variance > 250000.0f ? aid->vert_variance : 250000.0f;
  out->alternate = aid->pos_alternate;
  out->source = aid->pos_source;
  // With only the alternate flag set, out is filled although the result is 0.
  return aid->pos_valid ? 1 : 0;
}

int Core_Get_Eph_Aid(EngineContext* ctx, int sv, int64_t t, RawEphRecord* out) {
  if (sv < 1 || sv > 32) return 0;
  AidStore* aid = ctx->aid;
  uint8_t& state = aid->eph_state[sv - 1];
  if (state == 0) return 0;
  RawEphRecord rec{};
  Nav_Unpack_Eph_Short(&aid->eph[sv - 1], &rec);
  rec.eph.words[Eph_Word_Index(1, 7)] = aid->eph_tgd_word[sv - 1];
  const int64_t rec_time = rec.gps_seconds;
  if (t > kGpsSecondsNoTime && t - rec_time > kEphSpan) state = 0;
  if (state == 0 || (state & 0x80)) return 0;

  const int64_t week10 = (rec.eph.words[Eph_Word_Index(1, 3)] >> 14) & 0x3FF;
  const int64_t toc = static_cast<int64_t>(rec.eph.words[Eph_Word_Index(1, 8)] & 0xFFFF) * 16;
  const int64_t full_toc = (week10 + 1024) * kSecondsPerWeek + toc;
  int64_t dt = full_toc - rec_time;
  // The 10-bit week is taken nearest to the record time, in either direction
  // (weeks from 2048 on lie whole rollovers after week10 + 1024).
  if (rec_time > kGpsSecondsNoTime && dt > 618105600) {
    // 618105600 s is 1022 weeks. A dt of -1024 weeks gets one rollover added in the branch below
    // and becomes 0.
    dt -= kGpsRolloverSeconds * (1 + (dt - 618105601) / kGpsRolloverSeconds);
  } else if (rec_time > kGpsSecondsNoTime && dt < -618105600) {
    dt += kGpsRolloverSeconds * (1 + (-dt - 618105601) / kGpsRolloverSeconds);
  }
  // Clock time and record time may lie on either side of a week boundary. With toc = 0 and a
  // record 597600 s into the numbered week, dt is -597600 and becomes 7200.
  if (dt < -kEphSpan && toc < kEphSpan) dt += kSecondsPerWeek;
  if (dt > kEphSpan && toc > 338400) dt -= kSecondsPerWeek;

  int result = 0;
  const bool in_window = t == 0 || (rec_time > t - kEphSpan && rec_time < t + 21600);
  if (rec_time > kGpsSecondsNoTime && in_window && dt >= -266399 && dt <= 266399) {
    result = ((state & 0x02) && !(state & 0x01)) ? 2 : 1;
  }
  const CoreLinks* l = ctx->links;
  // The clock adjustment edits the local copy before the age check, so out receives the adjusted
  // record only if that check lets it through.
  if (result == 2) {
    if (l && l->adjust_eph_clock) l->adjust_eph_clock(ctx, sv, &rec);
    if (l && l->eph_age_check && l->eph_age_check(ctx, sv, rec_time + dt)) result = 0;
  }
  // Marked even when the record was refused, so a second call returns 0 until the state is written
  // anew.
  state |= 0x80;
  if (result != 0) *out = rec;
  return result;
}

int Core_Get_GPS_AcqAss(EngineContext* ctx, GpsAcqAssist* out) {
  *out = GpsAcqAssist{};
  const AcqAssistSet& set = ctx->aid->acq;
  if (set.count <= 3 || set.status == 1) return 0;
  out->status = set.status;
  if (set.rx_time > kGpsSecondsNoTime) {
    int64_t age = static_cast<int64_t>(set.rx_time) - kGpsSecondsNoTime - static_cast<int64_t>(set.tow);
    // Folds the age into half a week either side of zero, so a tow just before the week's end
    // compares properly with a reception just after it. Only ages above 60 s are refused; negative
    // ones pass.
    age %= kSecondsPerWeek;
    if (age < 0) age += kSecondsPerWeek;
    if (age > 302400) age -= kSecondsPerWeek;
    if (age > 60) {
      Core_Put_Report(ctx, "$PNVQ%03d,ACQASS,time-out,age,%d", kCoreReportNo, static_cast<int>(age));
      return 0;
    }
  }
  // Cuts the time down to a multiple of 80 ms, the span of four data bits; tow = 100.05 gives
  // 100.00 and delta = -0.05.
  const double quantised = std::trunc(set.tow * 12.5) * 0.08;
  const double delta = quantised - set.tow;
  out->tow = quantised;
  const int n = set.count > 11 ? 11 : set.count;
  if (set.angles) {
    for (int i = 0; i < n; ++i) {
      out->sv[i] = set.sv[i];
      out->azimuth[i] = set.azimuth[i];
      out->elevation[i] = set.elevation[i];
    }
    out->count = static_cast<uint8_t>(n);
    out->angles = 1;
  }
  for (int i = 0; i < n; ++i) {
    out->dopp0[i] = set.dopp0[i];
    out->dopp1[i] = set.dopp1[i];
    out->dopp_half_width[i] = set.dopp_half_width[i];
    out->code_window[i] = set.code_window[i];
    // Moves the code phase by delta at the Doppler-corrected chip rate. With zero Doppler, delta =
    // -0.05 and code phase 100, u = -51150 - 100 + 1023 = -50227, q = -50 and u becomes 923,
    // giving phase 100 again.
    int64_t u = std::llround((1023000.0 + set.dopp0[i] * 6.494664600626787e-4) * delta);
    // The added 1023 keeps the whole-millisecond count in q from dropping by one for a nonzero
    // phase.
    if (set.code_phase[i] > 0) u = u - set.code_phase[i] + 1023;
    const int64_t q = u >= 0 ? u / 1023 : -((-u + 1022) / 1023);  // floor
    u -= 1023 * q;
    out->code_phase[i] = static_cast<uint16_t>(u == 0 ? 0 : 1023 - u);
    // Continuing with q = -50, 10 ms and bit 3: w = -50 + 10 + 60 = 20, so ms 0 of bit 1.
    int64_t w = q + set.int_code_phase[i] + 20 * static_cast<int64_t>(set.bit_number[i]);
    // One week in ms is a whole multiple of 80, so adding it leaves the position in the 80 ms span
    // unchanged.
    if (w < 0) w += 604800000;
    w %= 80;
    if (w < 0) w += 80;
    out->ms_in_bit[i] = static_cast<uint8_t>(w % 20);
    out->bit_in_80ms[i] = static_cast<uint8_t>(w / 20);
  }
  return 1;
}
