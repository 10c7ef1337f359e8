// Acquisition assistance taken from the engine's assistance store and fix accessors.
#include "engine/store/aid_store.h"
#include "engine/store/ast_state.h"
#include "engine/store/core_getters.h"
#include "engine/store/core_report.h"
#include "engine/base/engine_context.h"
#include "engine/acq/acq_aiding.h"

namespace {

// Undoes the cast to void*: Acq_Apply_Aiding puts the engine context in env.ctx, and each callback
// gets it back here.
EngineContext* Ctx(void* c) { return static_cast<EngineContext*>(c); }

// The source is required by the getter but has no place in the callback, so it is dropped.
int Time_Aid(void* c, uint32_t tick, int16_t* week, double* tow, float* variance) {
  uint8_t source = 0;
  return Core_Get_Time_Aid(Ctx(c), tick, week, tow, variance, &source);
}

int Acq_Assist(void* c, GpsAcqAssist* out) { return Core_Get_GPS_AcqAss(Ctx(c), out); }

int Tcxo(void* c, int16_t* centre, uint16_t* accuracy) { return Core_Get_TCXO_Dopp(Ctx(c), centre, accuracy); }

// The finished text goes through "%s" so that a percent sign in it is not read as a format.
void Put_Report(void* c, const char* text) { Core_Put_Report(Ctx(c), "%s", text); }

}  // namespace

int Acq_Apply_Aiding(AcqAssState* st, AcqWork* work, AcqSearchPlan* plan, SvAzElTable* az_el) {
  EngineContext* ctx = Core_Get_Context();
  if (ctx == nullptr) return 0;
  AcqAidEnv env{};
  env.ctx = ctx;
  env.first_fix_tick = Core_Get_TTFF(ctx, nullptr);
  env.fix_readiness = Core_Get_Fix_Readiness(ctx);
  // Without an assistance store both calls stay null; Acq_Apply_Aiding_From then skips them and
  // relies on the engine's own time and the set already held in st.
  env.get_time_aid = ctx->aid != nullptr ? Time_Aid : nullptr;
  env.get_acq_assist = ctx->aid != nullptr ? Acq_Assist : nullptr;
  env.get_tcxo = Tcxo;
  env.report = Put_Report;
  return Acq_Apply_Aiding_From(&env, st, work, plan, az_el);
}

int Acq_Get_AGPS_Mode() {
  const EngineContext* ctx = Core_Get_Context();
  return ctx != nullptr && ctx->ast != nullptr ? Core_Get_AGPS_Mode(ctx) : 0;
}
