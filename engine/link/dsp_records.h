// The engine's one instance of each baseband-link record.
#pragma once

#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"
#include "engine/link/engine_test_cmds.h"

struct EngineContext;

// Baseband-link records: the link, the report block it fills and the hand-over records.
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

// Clears the hand-over records and points the context's timing, raw-channel, subframe and
// SBAS fields at them; the link's report intake is pointed at the report block.
void Dsp_Bind_Records(EngineContext* ctx);
// Points the context's hand-over fields and the link's report intake at the records, keeping their contents.
void Dsp_Attach_Context(EngineContext* ctx);
// Start of a run: the context's hand-over fields and the report intake point at the records.
void Dsp_Init_Reports(EngineContext* ctx, int value);
DspLink* Dsp_Get_Link();
DspBootState* Dsp_Get_Boot_State();
DspCfgWords* Dsp_Get_Cfg_Words();
TstState* Dsp_Get_Test_State();
