/*
 * Compares assistance data with what the receiver has found for itself and reports the differences
 * as text. Ast_Epoch is the entry for each epoch: it stores the fix summary, then runs the time,
 * position and ephemeris checks. The checks share flags in AstState, which Ast_Init raises. A
 * check whose inputs are not ready leaves its flag up and is tried again on the next call; one
 * that has reported lowers it.
 */
#include "engine/store/ast_checks.h"

#include <cmath>

#include "engine/store/aid_store.h"
#include "engine/store/ast_fix_summary.h"
#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/store/core_report.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/navmsg/sv_state.h"

namespace {

double Distance(const double a[3], const double b[3]) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Check_Time(EngineContext* ctx) {
  AstState* ast = ctx->ast;
  const RxTime* rx = ctx->rx_time;
  const TimeAidRecord* aid = ctx->time_aid;
  if (!ast->time_check || rx->time_class != 11 || aid == nullptr || aid->week <= 0) return;
  const double aided = static_cast<double>(aid->week) * kWeekSeconds + aid->tow;
  // Moves the receiver time back to the tick at which the aiding time was stamped, so both
  // describe the same instant. Ticks are milliseconds: rx tick 5000 and aid tick 2000 take 3 s
  // off. The signed cast keeps the difference right when the tick counter wraps or the aid is the
  // newer of the two.
  const double rx_at_aid =
      static_cast<double>(rx->week) * kWeekSeconds + rx->tow - static_cast<int32_t>(rx->tick - aid->tick) * 0.001;
  Core_Put_Report(ctx, "$PNVQ%03d,CHK,Time,Dif_sec,%.9f", kCoreReportNo, aided - rx_at_aid);
  ast->time_check = 0;
}

void Check_Position(EngineContext* ctx) {
  AstState* ast = ctx->ast;
  const CoreLinks* l = ctx->links;
  CoreFixView v{};
  if (!ast->pos_check || !ctx->aid->pos_input || !(l && l->fix_view && l->fix_view(ctx, &v)) || v.pos_grade != 5) {
    return;
  }
  const GeoLLH fix{v.lat, v.lon, v.height};
  const GeoLLH aided{ctx->aid->lat, ctx->aid->lon, ctx->aid->height};
  double a[3], b[3];
  // Both points go to ECEF on the same datum, so the reported figure is a straight-line distance
  // that includes the height difference.
  Geo_Conv_LLH_To_ECEF(&fix, &kWgs84Datum, a);
  Geo_Conv_LLH_To_ECEF(&aided, &kWgs84Datum, b);
  Core_Put_Report(ctx, "$PNVQ%03d,CHK,Loc,Dif_m,%.1f", kCoreReportNo, Distance(a, b));
  ast->pos_check = 0;
}

void Check_Ephemerides(EngineContext* ctx) {
  AstState* ast = ctx->ast;
  const CoreLinks* l = ctx->links;
  if (ast->eph_check_mask == 0 || !(l && l->eph_state && l->get_stored_eph)) return;
  const RxTime* rx = ctx->rx_time;
  const int week = rx->week;
  const int32_t sow = static_cast<int32_t>(rx->tow);
  for (int sv = 1; sv <= 32; ++sv) {
    const uint32_t bit = 1u << (sv - 1);
    // Needs the SV still pending, an ephemeris in the engine and a non-zero state in the low seven
    // bits of the aiding entry.
    if (!(ast->eph_check_mask & bit) || l->eph_state(ctx, sv) == 0 || (ctx->aid->eph_state[sv - 1] & 0x7F) == 0) {
      continue;
    }
    RawEphRecord aided_raw{}, stored_raw{};
    Nav_Unpack_Eph_Short(&ctx->aid->eph[sv - 1], &aided_raw);
    // A failed read leaves the SV's bit set for a later epoch.
    if (!l->get_stored_eph(ctx, sv, &stored_raw)) continue;
    SvEphemeris aided{}, stored{};
    Nav_Decode_Eph_Words(week, sow, &aided_raw, &aided);
    Nav_Decode_Eph_Words(week, sow, &stored_raw, &stored);
    SvState sa{}, sb{};
    // Both ephemerides are evaluated at the same week and second, so the difference comes from
    // their contents and not from the time.
    Sv_Calc_State(1, 0, week, sow, &aided, &sa);
    Sv_Calc_State(1, 0, week, sow, &stored, &sb);
    const double orbit = Distance(sa.pos, sb.pos);
    // A double beyond the unsigned range must not be converted; such a distance, or a NaN, is
    // reported as 4000000000.
    const unsigned orbit_m = orbit < 4e9 ? static_cast<unsigned>(orbit) : 4000000000u;
    Core_Put_Report(ctx, "$PNVQ%03d,CHK,Eph,SV,%d,WN,%d,Tow,%d,AIOD,%d,BIOD,%d,OrbD_m,%u,ClkBD_ns,%.1f", kCoreReportNo,
                    sv, week, sow, aided.iodc, stored.iodc, orbit_m, std::fabs(sa.clock_bias - sb.clock_bias) * 1e9);
    ast->eph_check_mask &= ~bit;
  }
}

}  // namespace

void Ast_Check_Reports(EngineContext* ctx) {
  const RxTime* rx = ctx->rx_time;
  if (!rx->valid || rx->time_class <= 0) return;
  Check_Time(ctx);
  Check_Position(ctx);
  Check_Ephemerides(ctx);
}

void Ast_Epoch(EngineContext* ctx) {
  // The result is ignored, so the checks run even when there was no fix to store.
  Ast_Store_Fix_Summary(ctx);
  Ast_Check_Reports(ctx);
}
