/*
 * Checks new values and stores them in the live ctx->settings, one setter per value. Some setters
 * also pass the change on through hooks in ctx->links; the table and each hook may be null, and
 * the hook is then skipped. Core_Reset_Context runs its first reset hooks and then feeds the
 * stored NvSettings through the same setters, so stored values meet the same range checks as new
 * ones.
 */
#include "engine/store/core_settings.h"

#include <cstring>

#include "engine/store/ast_state.h"
#include "engine/base/core_links.h"
#include "engine/store/nv_records.h"
#include "engine/store/nv_settings.h"

namespace {

// Bytes per second that 115200 bit/s carries.
constexpr double kLinkBytesPerSecond = 11520.0;
// Per-sentence byte allowance added to each output-rate divider, in field order.
constexpr uint32_t kRateBytes[7] = {59, 74, 40, 75, 64, 257, 49};

const CoreLinks* Links(const EngineContext* ctx) { return ctx->links; }

}  // namespace

int Core_Set_Dgps_Mode(EngineContext* ctx, int32_t mode) {
  if (mode < 0 || mode > 3) return 0;
  const uint32_t interval = ctx->fix_rate ? ctx->fix_rate->fix_interval : 0;
  // Modes 1 to 3 need a fix interval of at least 200. A missing fix_rate record counts as interval
  // 0, which leaves only mode 0.
  if (mode >= 1 && interval < 200) return 0;
  EngineSettings* s = ctx->settings;
  // Repeating the current mode returns before the hooks, so it does not reset the RTCM ring again.
  if (s->dgps_mode == mode) return 1;
  const CoreLinks* l = Links(ctx);
  if (mode == 1 && l && l->rtcm_ring_reset) l->rtcm_ring_reset(ctx);
  s->dgps_mode = mode;
  if (l && l->diff_init_store) l->diff_init_store(ctx, mode);
  return 1;
}

int Core_Set_Sbas_On(EngineContext* ctx, int flag) {
  EngineSettings* s = ctx->settings;
  const uint8_t on = flag ? 1 : 0;
  // Only the change from off to on clears the GEO selection, so the old flag must be read before
  // it is overwritten.
  if (on && !s->sbas_on && Links(ctx) && Links(ctx)->sbas_clear_geo_sel) Links(ctx)->sbas_clear_geo_sel(ctx);
  s->sbas_on = on;
  return 1;
}

int Core_Set_Output_Rates(EngineContext* ctx, const uint8_t rates[7]) {
  std::memcpy(ctx->settings->output_rates, rates, sizeof ctx->settings->output_rates);
  return 1;
}

int Core_Set_Option_Byte(EngineContext* ctx, uint8_t value) {
  ctx->settings->option_byte = value;
  return 1;
}

int Core_Set_Flag_A(EngineContext* ctx, int32_t value) {
  if (value != 0 && value != 1) return 0;
  ctx->settings->flag_a = static_cast<uint32_t>(value);
  return 1;
}

int Core_Set_Flag_B(EngineContext* ctx, int32_t value) {
  if (value != 0 && value != 1) return 0;
  ctx->settings->flag_b = static_cast<uint32_t>(value);
  return 1;
}

int Core_Set_Sbas_Prn(EngineContext* ctx, int32_t prn) {
  if (prn != 0 && (prn < 120 || prn > 138)) return 0;
  ctx->settings->sbas_prn = static_cast<uint8_t>(prn);
  return 1;
}

int Core_Set_Sbas_Test_Flag(EngineContext* ctx, int32_t value) {
  if (value != 0 && value != 1) return 0;
  ctx->settings->sbas_test_flag = static_cast<uint32_t>(value);
  return 1;
}

int Core_Set_Rx_Mode(EngineContext* ctx, int32_t level, uint32_t period) {
  if (level < 0 || level > 5) return 0;
  // The hook sees just 0 for level 0 and 1 for levels 1 to 5; the full level is kept in the
  // settings.
  if (Links(ctx) && Links(ctx)->dsp_send_cfg) Links(ctx)->dsp_send_cfg(ctx, level == 0 ? 0 : 1, period);
  ctx->settings->rx_mode = static_cast<uint32_t>(level);
  return 1;
}

int Core_Set_Byte9(EngineContext* ctx, uint8_t value) {
  ctx->settings->byte9 = value;
  return 1;
}

int Core_Set_Datum(EngineContext* ctx, int32_t datum) {
  if (datum < 0 || datum > 222) return 0;
  // Datum 3 is the user datum, accepted only while the store can supply its values; they are read
  // here just as a check.
  if (datum == 3) {
    double user[5];
    if (ctx->nv == nullptr || !Nv_Get_User_Datum(ctx->nv, user)) return 0;
  }
  ctx->settings->datum = static_cast<uint32_t>(datum);
  return 1;
}

int Core_Set_SV_Disable(EngineContext* ctx, const uint8_t disable[32]) {
  std::memcpy(ctx->settings->sv_disable, disable, sizeof ctx->settings->sv_disable);
  // The usable mask comes from the hook, so without the hook the stored mask is left alone.
  if (Links(ctx) && Links(ctx)->apply_sv_disable) {
    uint8_t usable[32] = {};
    Links(ctx)->apply_sv_disable(ctx, disable, usable);
    if (ctx->nv) Nv_Set_SV_Usable(ctx->nv, usable);
  }
  return 1;
}

int Core_Set_Fix_Interval(EngineContext* ctx, uint32_t a, uint32_t on, uint32_t cycle, float h_limit, float v_limit) {
  // An interval of 0 has no output load to speak of and would divide by zero.
  if (a == 0) return 0;
  if (!(on == 0 || on >= a)) return 0;
  if (!(cycle == 0 || (cycle >= a && cycle >= on))) return 0;
  // Written as negated comparisons because a NaN fails every >= test.
  if (!(h_limit >= 0.0f) || !(v_limit >= 0.0f)) return 0;  // NaN refused too
  const EngineSettings* s = ctx->settings;
  uint32_t sum = 0;
  for (int i = 0; i < 7; ++i) {
    const uint32_t r = s->output_rates[i];
    // A divider of 0 is skipped, which also avoids dividing by it. With all seven dividers at 1
    // the sum is 625: an interval of 100 gives 6250 bytes per second and passes, 50 gives 12500
    // and is refused.
    if (r != 0) sum += (r + kRateBytes[i]) / r;
  }
  if (1000.0 / a * sum >= kLinkBytesPerSecond) return 0;
  EngineSettings* w = ctx->settings;
  w->fix_interval = a;
  w->on_time = on;
  w->cycle_time = cycle;
  w->h_limit = h_limit;
  w->v_limit = v_limit;
  return 1;
}

void Core_Reset_Context(EngineContext* ctx) {
  ctx->run_state = RunState::kWaitFirst;
  Core_Set_Context(ctx);
  const CoreLinks* l = Links(ctx);
  if (l && l->epoch_clear_context) l->epoch_clear_context(ctx);
  if (l && l->dsp_reset_cfg_words) l->dsp_reset_cfg_words(ctx);
  // nv_settings must be set before a reset. The setters' results are ignored, so a refused stored
  // value leaves the live one as it was.
  const NvSettings& n = *ctx->nv_settings;
  Core_Set_Dgps_Mode(ctx, n.dgps_mode);
  Core_Set_Sbas_On(ctx, n.sbas_on);
  Core_Set_Output_Rates(ctx, n.output_rates);
  Core_Set_Option_Byte(ctx, n.option_byte);
  Core_Set_Flag_A(ctx, n.flag_a);
  Core_Set_Flag_B(ctx, n.flag_b);
  Core_Set_Sbas_Prn(ctx, n.sbas_prn);
  Core_Set_Sbas_Test_Flag(ctx, n.sbas_test_flag);
  Core_Set_Rx_Mode(ctx, n.rx_mode, 200);
  Core_Set_Datum(ctx, n.datum);
  Core_Set_Byte9(ctx, n.byte9);
  if (l && l->clear_step_request) l->clear_step_request(ctx);
  // Cleared here as well, since Core_Set_Sbas_On does it only when SBAS was off before.
  if (l && l->sbas_clear_geo_sel) l->sbas_clear_geo_sel(ctx);
  Ast_Init(ctx->ast);
}
