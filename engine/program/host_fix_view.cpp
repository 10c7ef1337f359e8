#include <cmath>
#include <cstring>

#include "engine/store/core_getters.h"
#include "engine/store/core_time.h"
#include "engine/base/engine_context.h"
#include "engine/program/host_fix_view.h"
#include "engine/program/host_state.h"
#include "engine/store/nv_records.h"
#include "engine/base/engine_constants.h"
#include "engine/solution/nav_fix.h"

namespace {

uint32_t AccuracyWord(float v) {
  if (!(v > 0)) return 0;
  return v >= 4.0e9f ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// The engine moves an epoch back onto the grid once it drifted 3 ms off it.
constexpr int64_t kStampSnapMs = 10;
// The longest a fix's course is carried on to its stamp: the position follows the velocity, but
// the course would follow the car's turn, which one epoch does not know. A car in a bend at 20
// deg/s turns 5 deg in this time.
constexpr double kCourseCarryMaxS = 0.25;

}  // namespace

namespace {

// A grid of whole intervals within the second (or of whole seconds for longer intervals).
int64_t StampGridMs(uint32_t interval_ms) {
  return interval_ms == 0 || interval_ms >= 1000 || 1000 % interval_ms != 0 ? 1000 : interval_ms;
}

}  // namespace

void Host_Epoch_Stamp(uint32_t interval_ms, int16_t* week, double* tow) {
  if (!std::isfinite(*tow)) return;
  const int64_t week_ms = static_cast<int64_t>(kWeekSeconds) * 1000;
  int64_t ms = std::llround(*tow * 1000.0);
  int16_t w = *week;
  const auto carry = [&] {
    while (ms >= week_ms) {
      ms -= week_ms;
      ++w;
    }
    while (ms < 0) {
      ms += week_ms;
      --w;
    }
  };
  carry();
  const int64_t grid = StampGridMs(interval_ms);
  const int64_t nearest = (ms + grid / 2) / grid * grid;
  if (std::llabs(ms - nearest) <= kStampSnapMs) ms = nearest;
  carry();
  *week = w;
  *tow = static_cast<double>(ms) / 1000.0;
}

void Host_Stamp_Utc(const HostUtcRule& rule, int32_t week, double tow, double* utc_offset, int64_t* leap_second) {
  // The whole second the stamp reads (to the millisecond, as it is printed): all of it is
  // counted with one value, the inserted second with the old one.
  const double whole = std::floor(std::round(tow * 1000.0) / 1000.0);
  const UtcParams* page = rule.page_known ? &rule.page : nullptr;
  *utc_offset = Time_Calc_UTC_Offset(page, week, whole);
  *leap_second = Time_Is_Inserted_Leap_Second(page, week, whole)
                     ? static_cast<int64_t>(week) * kSecondsPerWeek + static_cast<int64_t>(whole)
                     : 0;
}

void Host_Stamp_On_Grid(uint32_t interval_ms, HostFixView* v) {
  if (!v->time_valid || !std::isfinite(v->tow)) return;
  int16_t week = static_cast<int16_t>(v->week);
  double tow = v->tow;
  Host_Epoch_Stamp(interval_ms, &week, &tow);
  const int64_t grid = StampGridMs(interval_ms);
  const int64_t ms = std::llround(tow * 1000.0);
  const int64_t off = ms % grid;
  const double dt = off == 0 ? 0.0 : static_cast<double>(grid - off) / 1000.0;
  if (off != 0) {
    tow = static_cast<double>(ms + grid - off) / 1000.0;
    Host_Epoch_Stamp(interval_ms, &week, &tow);
  }
  v->week = week;
  v->tow = tow;
  Host_Stamp_Utc(v->utc, v->week, v->tow, &v->utc_offset, &v->leap_second);
  if (off == 0) return;
  // A course from more than a moment before its stamp is withheld (the first fix in a bend at 18
  // deg/s, 0.57 s before the second it was stamped with, read 28 deg behind the car).
  if (dt > kCourseCarryMaxS) v->course = std::nanf("");
  // The position carried on along the velocity (north, east, down) for dt.
  const double n = v->vel_ned[0] * dt, e = v->vel_ned[1] * dt, d = v->vel_ned[2] * dt;
  if (!std::isfinite(n) || !std::isfinite(e) || !std::isfinite(d)) return;
  const double sp = std::sin(v->lat), cp = std::cos(v->lat), sl = std::sin(v->lon), cl = std::cos(v->lon);
  double ecef[3] = {v->ecef[0] - sp * cl * n - sl * e - cp * cl * d, v->ecef[1] - sp * sl * n + cl * e - cp * sl * d,
                    v->ecef[2] + cp * n - sp * d};
  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(ecef, &kWgs84Datum, &llh);
  if (!std::isfinite(llh.lat) || !std::isfinite(llh.lon) || !std::isfinite(llh.height)) return;
  std::memcpy(v->ecef, ecef, sizeof ecef);
  v->lat = llh.lat;
  v->lon = llh.lon;
  v->height = llh.height;
}

void Host_Get_Fix_View(HostFixView* view) {
  std::memset(view, 0, sizeof *view);
  view->pdop = view->hdop = view->vdop = view->fourth_dop = 99.99f;
  view->utc_offset = 18.0;
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr || ctx->settings == nullptr) return;
  const EngineSettings* s = ctx->settings;
  view->datum = s->datum;
  double user[5];
  if (ctx->nv != nullptr && Nv_Get_User_Datum(ctx->nv, user) == 1) {
    view->user_datum = GeoUserDatum{1, user[0], user[1], user[2], user[3], user[4]};
  }
  view->dgps_mode = static_cast<uint8_t>(s->dgps_mode);
  view->fix_interval_ms = s->fix_interval;
  view->on_time_ms = s->on_time;
  view->cycle_time_ms = s->cycle_time;
  view->h_limit = s->h_limit;
  view->v_limit = s->v_limit;
  view->opmode = Host_State()->engine_config.engine.opmode_flags;

  int16_t week = 0;
  double tow = 0;
  uint32_t tick = 0;
  if (Time_Get_Fix_Time(ctx, &week, &tow, nullptr, &tick) == 1) {
    view->tick = tick;
    // A week counted from 0 is no date: the time stays out until the receiver knows its week.
    if (Time_Get_Week_Known(ctx) == 1) {
      view->time_valid = true;
      view->time_class = static_cast<uint8_t>(ctx->rx_time->time_class);
      Host_Epoch_Stamp(s->fix_interval, &week, &tow);
      view->week = week;
      view->tow = tow;
    }
  }
  view->utc.page_known = Core_Get_UTC_Params(ctx, &view->utc.page);
  double offset = 18.0;
  if (view->time_valid) {
    // The fix's own stamp, not the receiver's time now: a second apart, they may lie either side
    // of a leap second.
    Host_Stamp_Utc(view->utc, view->week, view->tow, &offset, &view->leap_second);
  } else {
    Core_Get_UTC_Offset(ctx, &offset);
  }
  if (std::isfinite(offset)) view->utc_offset = offset;

  view->ttff = Core_Get_TTFF(ctx, nullptr);
  view->store_start_check = static_cast<uint8_t>(Core_Get_Start_Check(ctx));
  view->low_acc_flag = Core_Get_Low_Acc_Flag(ctx) != 0;

  CoreSvView sv{};
  Core_Get_SV_View(ctx, &sv);
  for (int i = 0; i < kHostFixChannels; ++i) {
    if (sv.sv[i] == 0) continue;
    view->view_sv[view->view_count] = sv.sv[i];
    view->view_elev[view->view_count] = sv.elev[i];
    view->view_azim[view->view_count] = static_cast<uint16_t>(sv.azim[i] < 0 ? sv.azim[i] + 360 : sv.azim[i]);
    ++view->view_count;
  }

  const NavFix* fix = ctx->fix;
  if (fix == nullptr) return;
  view->pos_grade = fix->start_unconfirmed ? 0 : fix->pos_grade;
  view->differential = fix->differential != 0;
  view->start_check_state = fix->start_check_state;
  view->start_check_result = fix->start_check_result;
  view->three_sv_count = fix->three_sv_count;
  view->h_acc = fix->acc[NAV_ACC_HORIZ];
  view->v_acc = fix->acc[NAV_ACC_VERT];
  const PosSolution& p = fix->sol;
  view->lat = p.lat;
  view->lon = p.lon;
  view->height = p.hgt;
  view->geoid_sep = p.geoid_sep;
  std::memcpy(view->ecef, p.pos, sizeof view->ecef);
  view->clock_bias = p.clk_bias;
  view->clock_drift = p.clk_drift;
  // A fix whose velocity the epoch's rates contradicted publishes neither speed nor course.
  view->speed = fix->motion_unknown ? std::nanf("") : fix->out_speed;
  view->vertical_speed = static_cast<float>(-p.vel_ned[2]);
  view->course = fix->motion_unknown ? std::nanf("") : p.heading;
  for (int k = 0; k < 3; ++k) view->vel_ned[k] = static_cast<float>(p.vel_ned[k]);
  view->pdop = fix->dop[NAV_DOP_P];
  view->hdop = fix->dop[NAV_DOP_H];
  view->vdop = fix->dop[NAV_DOP_V];
  view->fourth_dop = fix->dop[NAV_DOP_G];
  for (int i = 0; i < 6; ++i) view->accuracy[i] = AccuracyWord(fix->acc[i]);
  view->diff_age = fix->corr_age;
  view->diff_station = static_cast<uint16_t>(fix->station);
  for (int ch = 0; ch < kHostFixChannels && ch < kNumChannels; ++ch) {
    view->chan_sv[ch] = fix->chan_sv[ch];
    view->chan_used[ch] = fix->chan_used[ch];
    view->chan_state[ch] = fix->chan_state[ch];
    view->chan_level[ch] = fix->smooth_level[ch];
    view->chan_lock[ch] = fix->chan_lock[ch];
    view->chan_value[ch] = static_cast<int32_t>(fix->range_resid[ch] * 1000.0f);
  }
}
