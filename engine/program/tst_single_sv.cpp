/*
 * Runs a bench test that keeps the receiver on one chosen satellite, first with a wide search and
 * then with a narrow one. A start marks the shared test state active in stage 1 and sends the
 * baseband its setup. The per-epoch step rewrites the search plan, moves to stage 0 once the
 * tracking check passes, and goes through the start again when the reference channel loses lock or
 * a restart is asked for. Reading results leaves that state alone. The context-based entry points
 * gather the engine's records and pass them to variants that tests can call with their own.
 */
#include "engine/program/tst_single_sv.h"

#include <cstring>

#include "engine/base/core_links.h"
#include "engine/base/dbg_registers.h"
#include "engine/program/dsp_chan_prog.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/link/engine_test_cmds.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/dsp_ctl_state.h"

namespace {

constexpr int kDiagSvRequest = 5;  // diagnostic code index of the SV request
constexpr uint8_t kDiagTestRequest = 99;

int16_t Ref_Doppler(const DspChanRaw* raw) { return static_cast<int16_t>(raw->meas[kTstRefChannel].doppler / 65536); }

int32_t Ref_Code_Phase(const DspChanRaw* raw) {
  const int32_t p = raw->meas[kTstRefChannel].chip_count % 1023;
  // The remainder keeps the sign of a negative count, so -1 becomes 1022 and the phase stays in
  // 0-1022.
  return p < 0 ? p + 1023 : p;
}

// Callers must have checked that sv is 1-32, because sv - 1 is used as an index.
void Reset_Plan(AcqSearchPlan* plan, SvFlagRec* flags, int sv) {
  Acq_Clear_Plan(plan);
  plan->direct[0] = static_cast<uint8_t>(sv);
  plan->direct_count = 1;
  plan->slot_map[sv - 1] = kTstPlanChannel;
  plan->doppler_centre = 0;
  plan->doppler_half = kTstWideWindow;
  if (flags != nullptr) flags->suspect[sv - 1] = 0;
}

// Replaces the slot completely, so when a step calls this more than once the last call decides
// what is searched.
void Program_Channel(const TstRecords* r, int32_t code_phase, uint16_t dwell, int16_t doppler, uint16_t window) {
  CodeTimingRec& e = r->plan->slots[kTstPlanChannel];
  e = CodeTimingRec{};
  e.tick = static_cast<int32_t>(r->raw->time);
  e.valid = 1;
  e.sv = r->test->sv;
  e.chip_count = code_phase;
  e.code_window = dwell;
  e.doppler = doppler;
  e.doppler_window = window;
  r->plan->used_slots = 1;
}

void Keep_Narrow_Result(TstState* t, int16_t doppler) {
  t->result_window = kTstNarrowWindow;
  t->result_doppler = doppler;
}

// Maps 17 to 14, leaves 1 and 2 alone, and turns both 0 and 3 into 0, which the final check counts
// as a failure.
uint8_t Result_Byte(int32_t v) {
  if (v > 2) v -= 3;
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<uint8_t>(v);
}

// One draw of the classic C library generator seeded with `seed`.
uint32_t Draw(uint32_t seed) { return ((seed * 1103515245u + 12345u) >> 16) & 0x7FFFu; }

}  // namespace

// Without a context the plan and raw pointers stay null, and the step then returns early.
TstRecords Tst_Get_Records(EngineContext* ctx) {
  TstRecords r{};
  r.link = Dsp_Get_Link();
  r.test = Dsp_Get_Test_State();
  r.cfg = Dsp_Get_Cfg_Words();
  r.requests = Dsp_Get_SV_Request_List();
  if (ctx != nullptr) {
    r.raw = ctx->chan_raw;
    r.sbas = ctx->sbas_msgs;
    r.plan = ctx->search_plan;
    r.flags = ctx->sv_flags;
    r.ctl = ctx->ctl;
  }
  return r;
}

int Tst_Start_SV_On(const TstRecords* r, int sv) {
  if (sv < 1 || sv > 32) return 0;
  TstState* t = r->test;
  t->active = 1;
  t->sv = static_cast<uint8_t>(sv);
  t->stage = 1;
  Dsp_Send_Cmd(r->link, DspGroup::kComd, {kComdTestSv, 0, static_cast<uint32_t>(sv), 0, 1});
  for (int i = 0; i < 32; ++i) {
    r->requests[i] = 1;
    Dbg_Set_Code(kDiagSvRequest, kDiagTestRequest);
  }
  // Without a control record these locals take the writes, and the values are lost on return.
  uint8_t spare_mode = 0;
  uint8_t* mode = r->ctl != nullptr ? &r->ctl->control_mode : &spare_mode;
  Dsp_Send_SV_Mask(r->link, r->requests, r->ctl != nullptr ? r->ctl->all_sv : 0, mode);
  const uint8_t geo = (r->sbas != nullptr) ? r->sbas->entries[0].prn : 0;
  Dsp_Send_Chan_Cmd2(r->link, geo);
  uint16_t spare_word = kChnlCtrlStart;
  Dsp_Set_Chnl_Ctrl(r->link, r->ctl != nullptr ? &r->ctl->chnl_word : &spare_word, 0);
  Dsp_Send_Cfg_Test(r->link, r->cfg);
  return 1;
}

int Tst_Start_SV(EngineContext* ctx, int sv) {
  const TstRecords r = Tst_Get_Records(ctx);
  return Tst_Start_SV_On(&r, sv);
}

void Tst_Step_On(const TstRecords* r) {
  TstState* t = r->test;
  if (t->active == 0 || r->plan == nullptr || r->raw == nullptr) return;
  const int sv = t->sv;
  if (sv < 1 || sv > 32) return;
  Reset_Plan(r->plan, r->flags, sv);
  if (t->stage == 0) {
    const int16_t doppler = Ref_Doppler(r->raw);
    Program_Channel(r, Ref_Code_Phase(r->raw), kTstNarrowDwell, doppler, kTstNarrowWindow);
    // A narrow test goes on only with a lock above 3 and no restart pending; otherwise control
    // falls through to the wide setup below in the same epoch.
    if (r->raw->status[kTstRefChannel].lock > 3 && t->restart == 0) {
      Keep_Narrow_Result(t, doppler);
      return;
    }
    t->restart = 0;
    Tst_Start_SV_On(r, sv);
  }
  // Also overwrites the narrow slot written above when the test has just been restarted.
  Program_Channel(r, 0, kTstWideDwell, 0, kTstWideWindow);
  if (Tst_Check_Tracking(r->raw) != 1) return;
  Dsp_Send_Cmd(r->link, DspGroup::kComd, {kComdTestSv, 0, static_cast<uint32_t>(sv), 0, 3});
  t->stage = 0;
  const int16_t doppler = Ref_Doppler(r->raw);
  // The narrowing epoch uses code phase 0; from the next step on, the reference channel's phase is
  // used.
  Program_Channel(r, 0, kTstNarrowDwell, doppler, kTstNarrowWindow);
  Keep_Narrow_Result(t, doppler);
}

void Tst_Step(EngineContext* ctx) {
  const TstRecords r = Tst_Get_Records(ctx);
  Tst_Step_On(&r);
}

int Tst_Get_Results_From(const TstState* test, const DspChanRaw* raw, const int32_t chan_result[16], uint32_t seed,
                         uint8_t out[16], int32_t* doppler) {
  // Cleared before any return, so in the wide stage bytes 9-15 stay 0 and the result is 0.
  std::memset(out, 0, 16);
  *doppler = 0;
  if (test->active == 0) return 0;
  if (test->stage != 0) {
    for (int c = 0; c <= 8; ++c) out[c] = Result_Byte(chan_result[c]);
    *doppler = raw->meas[0].doppler / 65536;
  } else {
    for (int c = 8; c < 16; ++c) out[c] = Result_Byte(chan_result[c]);
    *doppler = raw->meas[kTstRefChannel].doppler / 65536;
    int best = 8, best_count = 0;
    // Finds the most frequent value among bytes 8-14; byte 15 has no vote. The strict comparison
    // below lets the first value win a tie.
    for (int i = 8; i <= 14; ++i) {
      int n = 0;
      for (int k = 8; k <= 14; ++k) n += out[k] == out[i] ? 1 : 0;
      if (n > best_count) {
        best = i;
        best_count = n;
      }
    }
    out[7] = out[best];
    const uint32_t r = Draw(seed) % 7;
    // 6 and 7 share no factor, so the seven places are filled once each. Seed 1 draws 16838, which
    // gives r = 3 and the order 3, 2, 1, 0, 6, 5, 4.
    for (uint32_t j = 0; j <= 6; ++j) out[(r + 6 * j) % 7] = out[j + 9];
  }
  for (int i = 0; i < 16; ++i) {
    if (out[i] == 0) return 0;
  }
  return 1;
}

int Tst_Get_Results(EngineContext* ctx, uint32_t tick, uint8_t out[16], int32_t* doppler) {
  // If no fix view is available these zeros make every byte 0, so the call returns 0.
  int32_t chan[16] = {};
  const CoreLinks* l = ctx != nullptr ? ctx->links : nullptr;
  CoreFixView view{};
  if (l != nullptr && l->fix_view != nullptr && l->fix_view(ctx, &view) == 1) {
    for (int c = 0; c < 16; ++c) chan[c] = view.chan_state[c];
  }
  const DspChanRaw empty{};
  const DspChanRaw* raw = (ctx != nullptr && ctx->chan_raw != nullptr) ? ctx->chan_raw : &empty;
  return Tst_Get_Results_From(Dsp_Get_Test_State(), raw, chan, tick, out, doppler);
}
