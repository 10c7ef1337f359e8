/*
 * Connects the position solution to the engine's aiding data, NV image, settings and reports
 * through a table of function pointers. The aiding and NV wrappers first check that their record
 * exists, then adapt the arguments; those that fetch data reduce the status to 1 or 0.
 * Pos_Fill_Host_Links enters the wrappers in the table, which must be done before the solution
 * calls through it.
 */
#include "engine/store/aid_store.h"
#include "engine/store/core_getters.h"
#include "engine/store/core_report.h"
#include "engine/store/core_settings.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/store/nv_records.h"
#include "engine/stages/pos_stage.h"

namespace {

int GetPosAid(EngineContext* ctx, uint32_t tick, PosLlhAid* out) {
  if (!ctx->aid) return 0;
  AidPosOut a{};
  // Any status other than 1 counts as no aid, and the caller's record is then left unwritten.
  if (Core_Get_Pos_LLH(ctx, tick, &a) != 1) return 0;
  out->tick = a.tick;
  out->lat = a.lat;
  out->lon = a.lon;
  out->height = a.height;
  out->var_north = a.variance[0];
  out->var_east = a.variance[1];
  out->var_ne = a.variance[2];
  out->var_height = a.vert_variance;
  out->height_valid = a.alternate;  // the byte after the vertical variance
  out->source = a.source;
  return 1;
}

int GetClkDrift(EngineContext* ctx, uint32_t* tick, double* drift, float* var, uint8_t* src) {
  if (!ctx->aid) return 0;
  // The present tick is taken from the DSP here; the caller's tick pointer is passed on
  // separately.
  return Core_Get_Clk_Drift(ctx, Dsp_Get_Tick(ctx), tick, drift, var, src) == 1 ? 1 : 0;
}

int GetTimeAid(EngineContext* ctx, uint32_t tick, int16_t* week, double* tow, float* var, uint8_t* src) {
  if (!ctx->aid) return 0;
  return Core_Get_Time_Aid(ctx, tick, week, tow, var, src) == 1 ? 1 : 0;
}

int NvGetPos(EngineContext* ctx, uint32_t* stamp, double* lat, double* lon, double* height) {
  if (!ctx->nv) return 0;
  // The getter requires a place for the source byte, but the solution's link has no use for it, so
  // it is dropped.
  uint8_t source = 0;
  return Nv_Get_Pos_LLH(ctx->nv, &source, stamp, lat, lon, height) == 1 ? 1 : 0;
}

void NvInvalidatePos(EngineContext* ctx) {
  if (ctx->nv) Nv_Invalidate(ctx->nv, nvl::kPosition);
}

void NvSetWeekTow(EngineContext* ctx, int valid, int32_t time_class, uint32_t tick, int week, double tow) {
  // Class 0 and below is not stored, which also protects the cast: -1 would become 4294967295.
  if (ctx->nv && time_class > 0) Nv_Set_Week_TOW(ctx->nv, valid, static_cast<uint32_t>(time_class), tick, week, tow);
}

void NvSetFixTime(EngineContext* ctx, int week, double tow, uint32_t tick, double bias, double drift) {
  // The NV call takes bias before tick, the reverse of this link's order. Both convert implicitly,
  // so a swap would still compile.
  if (ctx->nv) Nv_Set_Fix_Time(ctx->nv, week, tow, 11, bias, tick, drift);
}

void NvSetSvList(EngineContext* ctx, int week, double tow, const uint8_t levels[32], const uint8_t flags[32]) {
  if (ctx->nv) Nv_Set_SV_List(ctx->nv, week, tow, levels, flags);
}

void NvSetLastFix(EngineContext* ctx, const PosStoredFix* fix) {
  if (!ctx->nv) return;
  // Fields of the NV record that are not copied below stay at their initial values.
  NvLastFix f{};
  f.stamp = fix->stamp;
  f.speed = fix->speed;
  for (int k = 0; k < 3; ++k) f.velocity[k] = fix->vel[k];
  f.drift = fix->drift;
  Nv_Set_Last_Fix(ctx->nv, 1, &f);
}

void NvSetClkDrift(EngineContext* ctx, uint32_t stamp, double drift) {
  if (ctx->nv) Nv_Set_Clk_Drift(ctx->nv, 1, stamp, drift);
}

void NvSetPosLlh(EngineContext* ctx, uint32_t stamp, double lat, double lon, double height) {
  if (ctx->nv) Nv_Set_Pos_LLH(ctx->nv, 1, 0, stamp, lat, lon, height);
}

void SetRxMode(EngineContext* ctx, int level, int period_ms) {
  // A negative period drops the whole request, level included; cast to unsigned, -1 would become a
  // period of 4294967295 ms.
  if (ctx->settings && period_ms >= 0) Core_Set_Rx_Mode(ctx, level, static_cast<uint32_t>(period_ms));
}

// The context is ignored, since the link and configuration words are reached through global
// getters.
void SendScreenBit(EngineContext*, int on) { Dsp_Send_Screen_Bits(Dsp_Get_Link(), Dsp_Get_Cfg_Words(), 0x0001, on); }

int FixReadiness(EngineContext* ctx) { return Core_Get_Fix_Readiness(ctx); }

int CountEphSvs(EngineContext* ctx) { return Core_Count_Eph_SVs(ctx); }

// The text is passed as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void Report(EngineContext* ctx, const char* text) { Core_Put_Report(ctx, "%s", text); }

}  // namespace

void Pos_Fill_Host_Links(CoreLinks* out) {
  // Only the members assigned here change, and the table pointer must not be null.
  out->get_pos_aid = GetPosAid;
  out->get_clk_drift = GetClkDrift;
  out->get_time_aid = GetTimeAid;
  out->nv_get_pos = NvGetPos;
  out->nv_invalidate_pos = NvInvalidatePos;
  out->nv_set_week_tow = NvSetWeekTow;
  out->nv_set_fix_time = NvSetFixTime;
  out->nv_set_sv_list = NvSetSvList;
  out->nv_set_last_fix = NvSetLastFix;
  out->nv_set_clk_drift = NvSetClkDrift;
  out->nv_set_pos_llh = NvSetPosLlh;
  out->set_rx_mode = SetRxMode;
  out->send_screen_bit = SendScreenBit;
  out->fix_readiness = FixReadiness;
  out->count_eph_svs = CountEphSvs;
  out->report = Report;
}
