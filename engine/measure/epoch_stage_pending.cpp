// No-op stand-ins of the entries in epoch_stage_entries.h until their modules provide them.
#include "engine/measure/epoch_stage_entries.h"

#include "engine/host/engine_context.h"
#include "engine/measure/epoch_context.h"


// Start-of-run restore (navigation-data module; Ctl_Restore_State and the differential store
// set-up with the engine host).
void Time_Restore_From_Host(DspTiming*, NavDataStore*, RxTime*, DspChanRaw*) {}
void Time_Restore_Clk_Drift(RxTime*, EngineSettings* s) { s->clock_drift_sigma = 2e-6f; }
void Pos_Restore_Position(RxTime*, EngineSettings*, NavFix*) {}
void Acq_Reset_Chan_Plan(NavFix*, NavDataStore*, AcqSearchPlan*) {}
void Ctl_Restore_State(RxTime*, DspCtlState*, EngineSettings*) {}

// Core services (engine host, Core accessors).
void Nav_Get_SV_States(const NavDataStore*, uint8_t*, uint8_t*, uint8_t*) {}
void Core_Get_Start_Position(double* lat, double* lon) {
    *lat = 0.0;
    *lon = 0.0;
}
