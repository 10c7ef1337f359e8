// Stand-ins for engine stages that are not in the build yet: each does nothing, so the
// engine runs its epochs and reports no fix.
#include "engine/host/host_pending.h"

#include "engine/host/dsp_control.h"
#include "engine/host/dsp_records.h"
#include "engine/host/dsp_reports.h"
#include "engine/host/engine_context.h"

void Epoch_Request_Start(EngineContext* ctx) { ctx->run_state = 3; }
void Epoch_Step_Run_State(EngineContext* ctx) {
  // The report hand-over of states 2, 4 and 5 (no periodic mode).
  DspLink* link = Dsp_Get_Link();
  const int s = ctx->run_state;
  if (s != 2 && s != 4 && s != 5) return;
  const bool taken = Dsp_Take_Reports(link, ctx->timing, ctx->chan_raw, ctx->sbas_msgs, ctx->subframes) == 1;
  if (taken) {
    if (s == 2) ctx->run_state = 3;
    if (s == 4) ctx->run_state = 5;
  } else {
    if (s == 5) ctx->run_state = 4;
    Dsp_Send_Comd2(link);
  }
}
void Epoch_Run_First(EngineContext*) {}
void Epoch_Run_Restart(EngineContext*) {}
void Epoch_Run_Nav_Msg(EngineContext*) {}
void Epoch_Run_Meas(EngineContext*) {}
void Epoch_Run_Visibility(EngineContext*) {}
void Epoch_Run_Sbas(EngineContext*) {}
void Epoch_Run_Pos(EngineContext*) {}
void Epoch_Run_AcqAss(EngineContext*) {}
void Epoch_Reset_Context(EngineContext* ctx) { ctx->run_state = 2; }
void Epoch_Set_Start_Flags(EngineContext*) {}
void Time_Init_Week_Rollover(EngineContext*) {}
void Ctl_Update_Comd25(EngineContext*) {}
void Ctl_Update_Comd26(EngineContext*) {}
void Ctl_Update_Comd27(EngineContext*) {}
void Ctl_Update_Chnl_Ctrl(EngineContext*) {}
void Sbas_Run_Geo_Sel(EngineContext*) {}
void Nav_Sync_Page_Time(EngineContext*) {}
void Nav_Clear_Store() {}
void Nav_Reset_Masks(EngineContext*) {}
void Nav_Clear_Change_Word(EngineContext*) {}
void Dsp_Send_Chan_Prog(EngineContext*) {}
void Epoch_Send_SV_Mask(EngineContext*) {}
void Dbg_Clear() {}
void Dbg_Fill_Status(EngineContext*) {}
void Dbg_Write_Epoch_Trace(EngineContext*) {}
void Tst_Step(EngineContext*) {}

int Tst_Start_SV(DspLink*, TstState*, int) { return 0; }
