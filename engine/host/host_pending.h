// Entry points of engine stages that the host drives and that other modules provide.
// Each one has a stand-in in host_pending.cpp until its module is in the build.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct EngineContext;

// Run states and epoch steps.
void Epoch_Request_Start(EngineContext* ctx);
void Epoch_Step_Run_State(EngineContext* ctx);
void Epoch_Run_First(EngineContext* ctx);
void Epoch_Run_Restart(EngineContext* ctx);
void Epoch_Run_Nav_Msg(EngineContext* ctx);
void Epoch_Run_Meas(EngineContext* ctx);
void Epoch_Run_Visibility(EngineContext* ctx);
void Epoch_Run_Sbas(EngineContext* ctx);
void Epoch_Run_Pos(EngineContext* ctx);
void Epoch_Run_AcqAss(EngineContext* ctx);
void Epoch_Reset_Context(EngineContext* ctx);
void Epoch_Set_Start_Flags(EngineContext* ctx);
void Time_Init_Week_Rollover(EngineContext* ctx);
void Ctl_Update_Comd25(EngineContext* ctx);
void Ctl_Update_Comd26(EngineContext* ctx);
void Ctl_Update_Comd27(EngineContext* ctx);
void Ctl_Update_Chnl_Ctrl(EngineContext* ctx);
void Sbas_Run_Geo_Sel(EngineContext* ctx);

// Navigation data.
void Nav_Sync_Page_Time(EngineContext* ctx);
void Nav_Clear_Store();
void Nav_Reset_Masks(EngineContext* ctx);
void Nav_Clear_Change_Word(EngineContext* ctx);

// Channel programme of the next epoch.
void Dsp_Send_Chan_Prog(EngineContext* ctx);
void Epoch_Send_SV_Mask(EngineContext* ctx);

// Core accessors.
int Time_Get_Fix_Time(const EngineContext* ctx, int* week, double* tow, double* uncertainty, uint32_t* tick);
int Core_Is_Output_Allowed(const EngineContext* ctx);
int Core_Get_Dyn_Mode(const EngineContext* ctx);
int Core_Get_Pos_Grade(const EngineContext* ctx);
int Core_Set_Fix_Interval(EngineContext* ctx, uint32_t interval, uint32_t on_time, uint32_t cycle, float h_limit,
                          float v_limit);
void Core_Clear_Aid_Store(EngineContext* ctx);
uint8_t Core_Get_Comd21_Request(EngineContext* ctx);

// Assistance and trace.
void Ast_Epoch(EngineContext* ctx);
void Ast_Refresh(EngineContext* ctx);
void Dbg_Clear();
void Dbg_Fill_Status(EngineContext* ctx);
void Dbg_Write_Epoch_Trace(EngineContext* ctx);
void Tst_Step(EngineContext* ctx);

// Host pieces of other modules.
struct NvFileOps;
struct DspLink;
struct TstState;
const NvFileOps* Nv_Device_File_Ops();
int Tst_Start_SV(DspLink* link, TstState* test, int sv);
ce::DWORD OrbThread(ce::LPVOID parameter);
void Orb_Wake_Thread();
