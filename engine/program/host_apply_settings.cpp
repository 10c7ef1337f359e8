// The engine thread's handling of the settings messages 1005 and 1006.
#include <cmath>
#include <cstring>

#include "engine/store/core_settings.h"
#include "engine/base/engine_context.h"
#include "engine/store/host_info.h"
#include "engine/program/host_messages.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_file.h"
#include "engine/store/nv_settings.h"
#include "engine/stages/pos_stage.h"
#include "engine/solution/pos_state.h"

// The payload is one HostSettings record; a shorter or null one changes nothing. The differential
// mode is the only field stored and saved here, and only when Core_Set_Dgps_Mode returns 1.
void Host_Apply_Settings(const uint8_t* payload, uint16_t length) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr || payload == nullptr || length < sizeof(HostSettings)) return;
  HostSettings s;
  std::memcpy(&s, payload, sizeof s);
  NvSettings* nv = ctx->nv_settings;
  if (s.dgps_mode < 3 && Core_Set_Dgps_Mode(ctx, s.dgps_mode) == 1) {
    nv->dgps_mode = s.dgps_mode;
    // SBAS follows the mode: 2 switches it on, any other accepted mode switches it off.
    nv->sbas_on = s.dgps_mode == 2 ? 1 : 0;
    Core_Set_Sbas_On(ctx, nv->sbas_on);
    Nv_Store_Settings(ctx->nv, nv);
    Nv_Save(ctx->nv_store, ctx->nv, 1);
  }
  // These reach the live settings only; the next context reset re-applies the stored ones.
  Core_Set_Sbas_Test_Flag(ctx, s.test_mode_off == 0 ? 1 : 0);
  Core_Set_Sbas_Prn(ctx, s.sbas_prn);
  nv->option_byte = s.settings_byte;
  nv->flag_a = s.flag_a_off == 0 ? 1 : 0;
  nv->flag_b = s.flag_b_on != 0 ? 1 : 0;
}

// Nine bytes: interval in ms, datum, signed elevation mask. Each is judged by itself, so an
// interval of 100 is ignored while the datum and mask beside it still take effect.
void Host_Apply_Fix_Params(const uint8_t* payload, uint16_t length) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr || payload == nullptr || length < 9) return;
  const uint32_t interval = Le_Get_U32(payload);
  const int32_t datum = Le_Get_I32(payload + 4);
  const int8_t mask = static_cast<int8_t>(payload[8]);
  if (interval >= 200 && interval <= 10000) {
    NvFixRate* rate = ctx->fix_rate;
    rate->fix_interval = interval;
    if (Core_Set_Fix_Interval(ctx, rate->fix_interval, rate->on_time, rate->cycle_time, rate->h_limit, rate->v_limit) ==
        1) {
      Nv_Store_Fix_Rate(ctx->nv, rate);
      Nv_Save(ctx->nv_store, ctx->nv, 1);
    }
  }
  ctx->nv_settings->datum = datum;
  // The solution keeps the mask unsigned: a negative mask means "no mask".
  if (mask > -90 && mask < 90) {
    // A mask of -5 is kept as 0 and 15 as 15; at 90 degrees or beyond, either way, the previous
    // mask stays.
    const uint8_t kept = static_cast<uint8_t>(mask > 0 ? mask : 0);
    if (ctx->pos != nullptr) ctx->pos->elev_mask = kept;
    if (ctx->pos_stage != nullptr) ctx->pos_stage->env.elev_mask = kept;  // kept across a new run
  }
}
