// Entry points of the epoch stages and Core services that the epoch steps call and that
// their modules do not provide yet. Each has a no-op stand-in in epoch_stage_pending.cpp;
// an entry leaves this header when its module provides it.
#pragma once
#include <cstdint>

#include "engine/measure/acq_stage.h"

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
void Nav_Run_Msg_Stage(NavMsgState* st, DspSubframeSet* subframes, SvAzElTable* az_el, ChanMeasSet* meas,
                       EngineContext* ctx, RxTime* rx, NavDataStore* nav);
void Nav_Clear_Store(NavDataStore* nav);       // whole record to zero, new-data flag included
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

// Start-of-run restore.
void Nav_Restore_Store(NavDataStore* nav);
void Time_Restore_From_Host(DspTiming* timing, NavDataStore* nav, RxTime* rx, DspChanRaw* raw);
void Sv_Reset_Az_El(SvAzElTable* az_el);
void Time_Restore_Clk_Drift(RxTime* rx, EngineSettings* settings);
void Pos_Restore_Position(RxTime* rx, EngineSettings* settings, NavFix* fix);
void Acq_Reset_Chan_Plan(NavFix* fix, NavDataStore* nav, AcqSearchPlan* plan);
void Diff_Init_Context_Store(EngineContext* ctx);
void Ctl_Restore_State(RxTime* rx, DspCtlState* ctl, EngineSettings* settings);
void Nav_Restart_Page_Store(NavPageStore* pages);

// Core services.
void Core_Reset_Context(EngineContext* ctx);
void Dsp_Init_Reports(EngineContext* ctx, int value);
// 0 fix, 1 data for a fix, 2 no fix and little data.
int Core_Get_Fix_Readiness(const EngineContext* ctx);
// Configured start position ("Lat", "Lon"), radians.
void Core_Get_Start_Position(double* lat, double* lon);
// Stored broadcast ephemeris of an SV (1-32): 1 with the record, else 0.
int Core_Get_Eph_Words(int sv, RawEphRecord* out);
// Per-SV ephemeris state (0 none, 1 broadcast, 2 extended), extended-ephemeris age (hours)
// and almanac state of the navigation-data store.
void Nav_Get_SV_States(const NavDataStore* nav, uint8_t eph_state[32], uint8_t eph_age[32], uint8_t alm_state[32]);
// The channel programme last sent (Dsp_Send_Chan_Prog): header, active entries and the
// two search lists; 0 when none was sent.
struct DbgChanProg;
int Dsp_Get_Sent_Chan_Prog(DbgChanProg* out);
// SV mask last sent this epoch (Dsp_Send_SV_Mask); 0 when none.
int Dsp_Get_Sent_SV_Mask(uint32_t* mask);
