// No-op stand-ins of the entries in epoch_stage_entries.h until their modules provide them.
#include "engine/measure/epoch_stage_entries.h"

#include "engine/host/engine_context.h"
#include "engine/measure/epoch_context.h"


// Start-of-run restore (navigation-data module; Ctl_Restore_State and the differential store
// set-up with the engine host).
void Time_Restore_From_Host(DspTiming*, NavDataStore*, RxTime*, DspChanRaw*) {}
void Time_Restore_Clk_Drift(RxTime*, EngineSettings*) {}
void Pos_Restore_Position(RxTime*, EngineSettings*, NavFix*) {}
void Acq_Reset_Chan_Plan(NavFix*, NavDataStore*, AcqSearchPlan*) {}
void Ctl_Restore_State(RxTime*, DspCtlState*, EngineSettings*) {}

// Core services (engine host, Core accessors).
void Dsp_Init_Reports(EngineContext*, int) {}
void Nav_Get_SV_States(const NavDataStore*, uint8_t*, uint8_t*, uint8_t*) {}
int Dsp_Get_Sent_Chan_Prog(DbgChanProg*) { return 0; }
int Dsp_Get_Sent_SV_Mask(uint32_t*) { return 0; }
void Core_Get_Start_Position(double* lat, double* lon) {
    *lat = 0.0;
    *lon = 0.0;
}
