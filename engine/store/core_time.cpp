#include "engine/store/core_time.h"

#include <cmath>

#include "engine/base/core_links.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/timegeo/rounding.h"

namespace {
constexpr double kClassBounds[12] = {0,     200000000, 20000000, 3330000, 999000, 333000,
                                     99900, 33300,     9990,     3330,    999,    250};
}  // namespace

int Core_Time_Class_Of(double us) {
  for (int c = 11; c >= 1; --c) {
    if (us <= kClassBounds[c]) return c;
  }
  return 0;
}

double Core_Time_Class_Bound(int c) { return (c >= 1 && c <= 11) ? kClassBounds[c] : INFINITY; }

int Core_Set_Time_Aid(EngineContext* ctx, int week, double tow, double unc, uint32_t tick) {
  RxTime* rx = ctx->rx_time;
  const CoreLinks* l = ctx->links;
  const int grade = (l && l->fix_pos_grade) ? l->fix_pos_grade(ctx) : 0;
  if (ctx->run_state != RunState::kNormal && ctx->run_state != RunState::kFirstEpoch) return 0;
  if (!(week > 1024 && week < kGpsWeekMaxValid) || !(tow >= 0.0 && tow < kWeekSeconds) ||
      !(unc >= 0.0 && unc <= 1000.0)) {
    return 0;
  }
  if (!(grade < 4 || rx->time_class < 11)) return 0;
  const double u = std::floor(unc * 1e6 + 0.5);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const RxTime snap = *rx;
    double tow2 = tow;
    int16_t week2 = static_cast<int16_t>(week);
    Time_Add_Sec_To_TOW(static_cast<double>(static_cast<int32_t>(snap.tick - tick)) * 0.001, &tow2, &week2);
    bool better = !snap.valid || snap.time_class == 0 ||
                  (snap.time_class < 11 && u <= Core_Time_Class_Bound(snap.time_class + 1));
    if (!better) {
      const double diff_ms = std::fabs(((week2 - snap.week) * kWeekSeconds + (tow2 - snap.tow)) * 1000.0);
      better = std::floor(diff_ms + 0.5) > (Core_Time_Class_Bound(snap.time_class) + u) / 250.0;
    }
    if (!better) return 0;
    if (rx->tick == snap.tick && rx->time_class == snap.time_class) {
      rx->valid = 1;
      rx->time_class = Core_Time_Class_Of(u);
      rx->week = week2;
      rx->tow = tow2;
      rx->clock_bias = 0.0;
      *ctx->time_aid = TimeAidRecord{static_cast<int16_t>(week), tow, static_cast<float>(unc), tick};
      return 1;
    }
  }
  return 0;
}

int64_t Time_Nearest_Week_Mod256(int32_t week_mod256, int32_t week) {
  // The page's 8-bit weeks name a week within 128 of the current one, either side.
  const int32_t diff = ((week_mod256 - week) % 256 + 256 + 128) % 256 - 128;
  return static_cast<int64_t>(week) + diff;
}

double Time_Calc_UTC_Offset(const UtcParams* utc, int week, double tow) {
  const double t = static_cast<double>(week) * kWeekSeconds + Math_Round_Double(tow);
  // Without the message's UTC parameters: the leap seconds in force at that time.
  if (utc == nullptr) return static_cast<double>(Time_Get_Leap_Seconds(t));
  const int64_t wnlsf = Time_Nearest_Week_Mod256(utc->wn_lsf, week);
  const int64_t wnt = Time_Nearest_Week_Mod256(utc->wnt, week);
  // The leap second falls at the end of day DN of week WNLSF (UTC); from the first second counted
  // with the new value on (the inserted second still counts the old one, as the table does), the
  // new value holds, whether or not a later page has brought it as delta tLS.
  const double effective = static_cast<double>(wnlsf * 7 + utc->dn) * 86400.0;
  const double leap = t >= effective + utc->dt_lsf ? utc->dt_lsf : utc->dt_ls;
  return (t - static_cast<double>(wnt) * kWeekSeconds - utc->tot * 4096.0) * utc->a1 * std::ldexp(1.0, -50) +
         utc->a0 * std::ldexp(1.0, -30) + leap;
}

bool Time_Is_Inserted_Leap_Second(const UtcParams* utc, int week, double tow) {
  const double whole = std::floor(tow);
  return std::lround(Time_Calc_UTC_Offset(utc, week, whole + 1.0)) ==
         std::lround(Time_Calc_UTC_Offset(utc, week, whole)) + 1;
}

bool Core_Get_UTC_Params(const EngineContext* ctx, UtcParams* out) {
  const CoreLinks* l = ctx->links;
  return l && l->get_utc && l->get_utc(ctx, out);
}

int Core_Get_UTC_Offset(const EngineContext* ctx, double* out) {
  UtcParams utc{};
  const bool have = Core_Get_UTC_Params(ctx, &utc);
  *out = Time_Calc_UTC_Offset(have ? &utc : nullptr, ctx->rx_time->week, ctx->rx_time->tow);
  return 1;
}
