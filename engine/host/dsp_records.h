// The engine's one instance of each baseband-link record.
#pragma once

#include "engine/host/dsp_boot.h"
#include "engine/host/dsp_control.h"
#include "engine/host/dsp_link.h"
#include "engine/host/engine_test_cmds.h"

struct EngineContext;

// Clears the hand-over records and points the context's timing, raw-channel, subframe and
// SBAS fields at them; the link's report intake is pointed at the report block.
void Dsp_Bind_Records(EngineContext* ctx);
// Points the context's hand-over fields and the link's report intake at the records, keeping their contents.
void Dsp_Attach_Context(EngineContext* ctx);
DspLink* Dsp_Get_Link();
DspBootState* Dsp_Get_Boot_State();
DspCfgWords* Dsp_Get_Cfg_Words();
TstState* Dsp_Get_Test_State();
