// No-op stand-ins of the entries in epoch_stage_entries.h until their modules provide them.
#include "engine/measure/epoch_stage_entries.h"

#include "engine/host/engine_context.h"
#include "engine/measure/epoch_context.h"

// Navigation-message stage and stores (navigation-data module).
void Nav_Msg_Init_State(NavMsgState*) {}
void Nav_Run_Msg_Stage(NavMsgState*, DspSubframeSet*, SvAzElTable*, ChanMeasSet*, EngineContext*, RxTime*,
                       NavDataStore*) {}
void Nav_Clear_Store(NavDataStore*) {}
void Nav_Clear_Page_Store(NavPageStore*) {}
int Nav_Get_SV_Change_Kind(int) { return 0; }

// Satellite-state table and refresh (measurement module).
void Sv_Build_Start_Table(EngineContext*) {}
void Sv_Update_State_Table(SvRefreshState*, RxTime*, NavDataStore*, SvAzElTable*, EngineSettings*,
                           SvStateTable*) {}


// Navigation-data store view of the acquisition stage: every SV usable, no ephemeris.
void Nav_Get_Acq_Sources(const NavDataStore*, AcqSvSources* out) {
    for (int i = 0; i < 32; ++i) {
        out->usable[i] = 1;
        out->eph_state[i] = 0;
    }
    out->alm_check_mask = 0;
}

// Start-of-run restore (navigation-data module; Ctl_Restore_State and the differential store
// set-up with the engine host).
void Nav_Restore_Store(NavDataStore*) {}
void Time_Restore_From_Host(DspTiming*, NavDataStore*, RxTime*, DspChanRaw*) {}
void Sv_Reset_Az_El(SvAzElTable*) {}
void Time_Restore_Clk_Drift(RxTime*, EngineSettings*) {}
void Pos_Restore_Position(RxTime*, EngineSettings*, NavFix*) {}
void Acq_Reset_Chan_Plan(NavFix*, NavDataStore*, AcqSearchPlan*) {}
void Ctl_Restore_State(RxTime*, DspCtlState*, EngineSettings*) {}
void Nav_Restart_Page_Store(NavPageStore*) {}

// Core services (engine host, Core accessors).
void Dsp_Init_Reports(EngineContext*, int) {}
int Core_Get_Eph_Words(int, RawEphRecord*) { return 0; }
void Nav_Get_SV_States(const NavDataStore*, uint8_t*, uint8_t*, uint8_t*) {}
void Core_Get_Start_Position(double* lat, double* lon) {
    *lat = 0.0;
    *lon = 0.0;
}
