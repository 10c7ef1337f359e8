/*
 * Keeps the link's records in one block fetched from the engine, hands out pointers into it, and
 * wires the hand-over records into the context and the report block into the link.
 */
#include "engine/link/dsp_records.h"

#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/base/engine_state.h"

namespace {

DspRecords& Dsp() { return *Engine_Block<DspRecords>(); }

}  // namespace

// Binding leaves the link and boot records as they are and resets the other seven.
void Dsp_Bind_Records(EngineContext* ctx) {
  std::memset(&Dsp().reports, 0, sizeof Dsp().reports);
  std::memset(&Dsp().timing, 0, sizeof Dsp().timing);
  std::memset(&Dsp().chan_raw, 0, sizeof Dsp().chan_raw);
  std::memset(&Dsp().subframes, 0, sizeof Dsp().subframes);
  std::memset(&Dsp().sbas, 0, sizeof Dsp().sbas);
  Dsp().cfg = DspCfgWords{};
  Dsp().test = TstState{};
  Dsp_Attach_Context(ctx);
}

void Dsp_Attach_Context(EngineContext* ctx) {
  ctx->timing = &Dsp().timing;
  ctx->chan_raw = &Dsp().chan_raw;
  ctx->subframes = &Dsp().subframes;
  ctx->sbas_msgs = &Dsp().sbas;
  Dsp_Set_Report_Block(&Dsp().link, &Dsp().reports);
}

DspLink* Dsp_Get_Link() { return &Dsp().link; }
DspBootState* Dsp_Get_Boot_State() { return &Dsp().boot; }
DspCfgWords* Dsp_Get_Cfg_Words() { return &Dsp().cfg; }
TstState* Dsp_Get_Test_State() { return &Dsp().test; }
