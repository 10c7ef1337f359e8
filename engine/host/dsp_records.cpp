/*
 * Holds the baseband-link records in one static object and points the context and the link at
 * them. Binding clears the hand-over records first, while attaching keeps their contents.
 */
#include "engine/host/dsp_records.h"

#include <cstring>

#include "engine/host/engine_context.h"

namespace {

struct DspRecords {
  DspLink link;
  DspReportBlock reports;
  DspTiming timing;
  DspChanRaw chan_raw;
  DspSubframeSet subframes;
  DspSbasMsgSet sbas;
  DspBootState boot;
  DspCfgWords cfg;
  TstState test;
};

DspRecords g_dsp;

}  // namespace

// The link and the boot state aren't cleared here and keep what they held. The clearing comes
// before the attach, so the context is pointed at empty records.
void Dsp_Bind_Records(EngineContext* ctx) {
  std::memset(&g_dsp.reports, 0, sizeof g_dsp.reports);
  std::memset(&g_dsp.timing, 0, sizeof g_dsp.timing);
  std::memset(&g_dsp.chan_raw, 0, sizeof g_dsp.chan_raw);
  std::memset(&g_dsp.subframes, 0, sizeof g_dsp.subframes);
  std::memset(&g_dsp.sbas, 0, sizeof g_dsp.sbas);
  g_dsp.cfg = DspCfgWords{};
  g_dsp.test = TstState{};
  Dsp_Attach_Context(ctx);
}

void Dsp_Attach_Context(EngineContext* ctx) {
  ctx->timing = &g_dsp.timing;
  ctx->chan_raw = &g_dsp.chan_raw;
  ctx->subframes = &g_dsp.subframes;
  ctx->sbas_msgs = &g_dsp.sbas;
  Dsp_Set_Report_Block(&g_dsp.link, &g_dsp.reports);
}

DspLink* Dsp_Get_Link() { return &g_dsp.link; }
DspBootState* Dsp_Get_Boot_State() { return &g_dsp.boot; }
DspCfgWords* Dsp_Get_Cfg_Words() { return &g_dsp.cfg; }
TstState* Dsp_Get_Test_State() { return &g_dsp.test; }
