/*
 * Replaces the stage entries for the tests. Stage and reset entries append their own name to one
 * shared call list, which the tests compare with the expected order. The getters add nothing to
 * that list and answer from values that a test sets through Stubs(). All of it lives in one global
 * object, so Reset_Stubs has to run between tests or calls and values carry over.
 */
#include "engine/epoch/tests/stage_stubs.h"

#include <algorithm>

#include "engine/base/engine_context.h"
#include "engine/store/core_getters.h"
#include "engine/epoch/epoch_context.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/stages/restore_stage.h"
#include "engine/stages/meas_stage.h"
#include "engine/base/nav_records.h"

namespace {
StageStubs g_stubs;
void Call(const char* name) { g_stubs.calls.emplace_back(name); }
// Copies at most 32 entries, so the caller's buffer needs room for 32; a longer list is cut and
// the count returned is the cut one.
int CopyList(const std::vector<uint8_t>& v, uint8_t* out) {
  const size_t n = std::min<size_t>(v.size(), 32);
  std::copy_n(v.begin(), n, out);
  return static_cast<int>(n);
}
}  // namespace

StageStubs& Stubs() { return g_stubs; }
// Assigns a fresh object in place: the lists become empty and readiness goes back to 2, while a
// reference obtained from Stubs() stays valid.
void Reset_Stubs() { g_stubs = StageStubs{}; }

// The recorded text must match the function name exactly, as the tests compare strings. The
// arguments are unnamed and unread, so no record changes here.
void Nav_Msg_Init_State(NavMsgState*) { Call("Nav_Msg_Init_State"); }
void Nav_Msg_Keep_Words(NavMsgState*) { Call("Nav_Msg_Keep_Words"); }
void Nav_Run_Msg_Stage(NavMsgState*, DspSubframeSet*, SvAzElTable*, ChanMeasSet*, EngineContext*, RxTime*,
                       NavDataStore*) {
  Call("Nav_Run_Msg_Stage");
}
void Nav_Clear_Store(NavDataStore*) { Call("Nav_Clear_Store"); }
void Nav_Clear_Page_Store(NavPageStore*) { Call("Nav_Clear_Page_Store"); }
// The array starts at SV 1, hence sv - 1; a number outside 1 to 32 gives 0.
int Nav_Get_SV_Change_Kind(int sv) { return sv >= 1 && sv <= 32 ? g_stubs.change_kind[sv - 1] : 0; }
void Meas_Init_State(MeasState*) { Call("Meas_Init_State"); }
void Meas_Build_Chan_Meas(MeasState*, DspChanRaw*, SvAzElTable*, NavDataStore*, EngineSettings*, AcqSearchPlan*,
                          RxTime*, ChanMeasSet*, NavPageStore*, PosState*, SvFlagRec*, NvImage*) {
  Call("Meas_Build_Chan_Meas");
}
void Sv_Build_Start_Table(EngineContext*) { Call("Sv_Build_Start_Table"); }
void Sv_Update_State_Table(SvRefreshState*, RxTime*, NavDataStore*, SvAzElTable*, EngineSettings*, SvStateTable*) {
  Call("Sv_Update_State_Table");
}
void Pos_Init_Stage(EngineContext*) { Call("Pos_Init_Stage"); }
void Pos_Run_Stage(EngineContext*) { Call("Pos_Run_Stage"); }
void Acq_Init_State(AcqAssState*) { Call("Acq_Init_State"); }
void Acq_Run_Stage(AcqAssState*, EngineSettings*, NavFix*, SvFlagRec*, NavDataStore*, SvStateTable*, ChanMeasSet*,
                   AcqSearchPlan*, PosState*, DspCtlState*, DspChanRaw*, SvAzElTable*) {
  Call("Acq_Run_Stage");
}
void Acq_Reset_Plan(AcqAssState*, EngineSettings*, NavDataStore*, AcqSearchPlan*, SvAzElTable*) {
  Call("Acq_Reset_Plan");
}
void Acq_Clear_Plan(AcqSearchPlan*) { Call("Acq_Clear_Plan"); }
// Returns the number of SVs copied and doesn't record the call, so reading a list leaves the
// expected order of stages unchanged.
int Acq_Get_Direct_List(const AcqSearchPlan*, uint8_t* svs) { return CopyList(g_stubs.direct, svs); }
int Acq_Get_Candidate_List(const AcqSearchPlan*, uint8_t* svs) { return CopyList(g_stubs.candidate, svs); }
int Acq_Get_Code_Timing(const AcqSearchPlan*, int sv, int16_t* predicted, uint16_t* tolerance) {
  // The timing arrays have 33 entries and are indexed by the SV number itself, leaving entry 0
  // unused. On a return of 0 both outputs stay as the caller had them.
  if (sv < 1 || sv > 32 || !g_stubs.timing_valid[sv]) return 0;
  *predicted = g_stubs.predicted[sv];
  *tolerance = g_stubs.tolerance[sv];
  return 1;
}
void Nav_Restore_Store(NavDataStore*) { Call("Nav_Restore_Store"); }
void Time_Restore_From_Host(DspTiming*, NavDataStore*, RxTime*, DspChanRaw*) { Call("Time_Restore_From_Host"); }
void Sv_Reset_Az_El(SvAzElTable*) { Call("Sv_Reset_Az_El"); }
void Time_Restore_Clk_Drift(RxTime*, EngineSettings*) { Call("Time_Restore_Clk_Drift"); }
void Pos_Restore_Position(RxTime*, EngineSettings*, NavFix*) { Call("Pos_Restore_Position"); }
void Acq_Reset_Chan_Plan(NavFix*, NavDataStore*, AcqSearchPlan*) { Call("Acq_Reset_Chan_Plan"); }
void Ctl_Restore_State(RxTime*, DspCtlState*, EngineSettings*) { Call("Ctl_Restore_State"); }
void Nav_Restart_Page_Store(NavPageStore*) { Call("Nav_Restart_Page_Store"); }
// Does more than record: it sets the wait state and clears the context's records, because the test
// of Epoch_Reset_Context checks those effects.
void Core_Reset_Context(EngineContext* ctx) {
  Call("Core_Reset_Context");
  ctx->run_state = RunState::kWaitFirst;
  Epoch_Clear_Context(ctx);
}
void Dsp_Init_Reports(EngineContext*, int) { Call("Dsp_Init_Reports"); }
int Core_Get_Fix_Readiness(const EngineContext*) { return g_stubs.readiness; }
int Core_Get_Eph_Words(int sv, RawEphRecord* out) {
  // Only state 1 yields a record. For other states and for SVs out of range, the output is left
  // untouched.
  if (sv < 1 || sv > 32 || g_stubs.eph_state[sv - 1] != 1) return 0;
  out->gps_seconds = 1300000000;
  // Puts the SV and the word index into each word, so a swapped SV or word shows: SV 5, word 3
  // gives 0xAB000503.
  for (int i = 0; i < 24; ++i) out->eph.words[i] = static_cast<uint32_t>(0xAB000000 | sv << 8 | i);
  return 1;
}
// Fills 32 entries in each output, entry 0 being SV 1, so all three buffers need that size.
void Nav_Get_SV_States(const NavDataStore*, uint8_t* eph_state, uint8_t* eph_age, uint8_t* alm_state) {
  std::copy_n(g_stubs.eph_state, 32, eph_state);
  std::copy_n(g_stubs.eph_age, 32, eph_age);
  std::copy_n(g_stubs.alm_state, 32, alm_state);
}
void Core_Get_Start_Position(double* lat, double* lon) {
  *lat = g_stubs.start_lat;
  *lon = g_stubs.start_lon;
}
