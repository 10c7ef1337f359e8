/*
 * Gives the engine's core access to the fix record and the solution state through a table of
 * function pointers, so callers need only the table and the context. Each accessor checks its
 * record's pointer first and answers 0, or does nothing, when it is null. One entry writes: it
 * moves the stored solution to an outside position and asks the filter for a reset.
 * Pos_Fill_Core_Links has to run before the entries it sets are called.
 */
#include "engine/solution/pos_core_links.h"

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_state.h"

namespace {

int FixPosGrade(const EngineContext* ctx) { return ctx->fix ? ctx->fix->pos_grade : 0; }

int FixValid(const EngineContext* ctx) { return ctx->fix ? ctx->fix->valid : 0; }

int FixRawTime(const EngineContext* ctx, int16_t* week, double* tow, uint32_t* tick) {
  // On 0 the three outputs are left untouched, so the caller must test the result before using
  // them.
  if (!ctx->fix) return 0;
  *week = ctx->fix->sol.week;
  *tow = ctx->fix->sol.tow;
  *tick = ctx->fix->sol.tick;
  return 1;
}

uint32_t FirstFixTick(const EngineContext* ctx) { return ctx->pos ? ctx->pos->first_fix_tick : 0; }

// Places the solution at an outside position and asks the filter for a reset (reason 26).
void SeedPosition(EngineContext* ctx, double lat, double lon, double height) {
  if (!ctx->fix) return;
  PosSolution& sol = ctx->fix->sol;
  const GeoLLH llh{lat, lon, height};
  // Only the ECEF position is set from outside; the geodetic and local values are derived from it
  // next, so this order matters. The stored ECEF velocity and the time stay as they were.
  Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, sol.pos);
  Pos_Derive_LLH_Vel(&sol);
  // Without a solution state the position is still moved, but no reset is requested.
  if (ctx->pos) {
    ctx->pos->reset.reason = PosResetReason::kSeededPosition;
    ctx->pos->reset.flag = 1;
  }
}

int FixView(const EngineContext* ctx, CoreFixView* out) {
  const NavFix* f = ctx->fix;
  if (!f) return 0;
  const PosSolution& p = f->sol;
  out->pos_grade = f->pos_grade;
  out->vel_grade = f->vel_grade;
  // Position and time validity both carry the record's single valid byte.
  out->pos_valid = f->valid;
  out->time_valid = f->valid;
  out->time_class = p.time_class;
  out->week = p.week;
  out->tow = p.tow;
  out->tick = p.tick;
  out->clock_bias = p.clk_bias;
  out->clock_drift = p.clk_drift;
  out->time_error = f->acc[NAV_ACC_TIME];
  out->drift_sigma = f->acc[NAV_ACC_DRIFT];
  out->lat = p.lat;
  out->lon = p.lon;
  out->height = p.hgt;
  for (int i = 0; i < 3; ++i) out->vel_ecef[i] = p.vel[i];
  out->out_speed = f->out_speed;
  out->heading = p.heading;
  out->hdop = f->dop[NAV_DOP_H];
  out->gdop = f->dop[NAV_DOP_G];
  for (int i = 0; i < 4; ++i) out->summary_acc[i] = f->acc[i];
  int used = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) used += f->chan_used[ch] ? 1 : 0;
  out->sv_count = used;
  out->three_sv_count = f->three_sv_count;
  out->geometry_byte = f->geometry_byte;
  out->start_check_state = f->start_check_state;
  out->start_check_result = f->start_check_result;
  // Copies at most 16 channels; with fewer in the engine, the remaining entries keep what the
  // caller had in them.
  for (int ch = 0; ch < 16 && ch < kNumChannels; ++ch) {
    out->chan_sv[ch] = f->chan_sv[ch];
    out->chan_state[ch] = f->chan_state[ch];
  }
  return 1;
}

// Set by the cluster exclusion; the host's fix grading is lenient while it is set.
int FixedGeometry(const EngineContext* ctx) { return ctx->pos ? ctx->pos->fixed_geometry : 0; }

// The solution's elevation mask, degrees.
int ElevMask(const EngineContext* ctx) { return ctx->pos ? ctx->pos->elev_mask : 0; }

}  // namespace

void Pos_Fill_Core_Links(CoreLinks* links) {
  links->fix_pos_grade = FixPosGrade;
  links->fix_valid = FixValid;
  links->fix_raw_time = FixRawTime;
  links->first_fix_tick = FirstFixTick;
  links->seed_position = SeedPosition;
  links->fix_view = FixView;
  links->pos_fixed_geometry = FixedGeometry;
  links->pos_elev_mask = ElevMask;
}
