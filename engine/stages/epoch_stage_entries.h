// Entry points of the epoch stages and Core services that the epoch steps call; each module
// provides its own (tests of the epoch steps link doubles of them instead).
#pragma once
#include <cstdint>

#include "engine/acq/acq_stage.h"
#include "engine/link/dsp_records.h"

struct AcqAssState;
struct AcqSearchPlan;
struct ChanMeasSet;
struct DspChanRaw;
struct DspCtlState;
struct DspSubframeSet;
struct DspTiming;
struct EngineContext;
struct EngineSettings;
struct MeasState;
struct NavDataStore;
struct NavFix;
struct NavMsgState;
struct NavPageStore;
struct PosState;
struct RawEphRecord;
struct RxTime;
struct SbasStore;
struct SvAzElTable;
struct SvFlagRec;
struct SvRefreshState;
struct SvStateTable;

// Navigation-message stage and store.
void Nav_Msg_Init_State(NavMsgState* st);
void Nav_Msg_Keep_Words(NavMsgState* st);  // a restart that sees the same sky
void Nav_Run_Msg_Stage(NavMsgState* st, DspSubframeSet* subframes, SvAzElTable* az_el, ChanMeasSet* meas,
                       EngineContext* ctx, RxTime* rx, NavDataStore* nav);
void Nav_Clear_Store(NavDataStore* nav);  // whole record to zero, new-data flag included
void Nav_Clear_Page_Store(NavPageStore* pages);
int Nav_Get_SV_Change_Kind(int sv);

// Satellite states and their refresh.
// The start table: Sv_Build_State_Table with the navigation-data store's source view.
void Sv_Build_Start_Table(EngineContext* ctx);
void Sv_Update_State_Table(SvRefreshState* refresh, RxTime* rx, NavDataStore* nav, SvAzElTable* az_el,
                           EngineSettings* settings, SvStateTable* table);

// Position solution: Pos_Init_State and Pos_Run_Epoch with the engine's views.
void Pos_Init_Stage(EngineContext* ctx);
void Pos_Run_Stage(EngineContext* ctx);

// Acquisition assistance and search plan: acq_stage.h.

// Start-of-run restore (the others: restore_stage.h).
void Nav_Restore_Store(NavDataStore* nav);
void Sv_Reset_Az_El(SvAzElTable* az_el);
void Diff_Init_Context_Store(EngineContext* ctx);
void Nav_Restart_Page_Store(NavPageStore* pages);

// Core services.
void Core_Reset_Context(EngineContext* ctx);
// 0 fix, 1 data for a fix, 2 no fix and little data.
int Core_Get_Fix_Readiness(const EngineContext* ctx);
// Stored broadcast ephemeris of an SV (1-32): 1 with the record, else 0.
int Core_Get_Eph_Words(int sv, RawEphRecord* out);
