// The per-epoch channel programme (groups 1, 2, 3) and the SV mask (group 4).
#pragma once
#include <cstdint>

struct AcqSearchPlan;
struct ChanMeasSet;
struct CodeTimingRec;
struct DspChanRaw;
struct DspCtlState;
struct DspLink;
struct EngineContext;
struct SbasGeoSel;
struct SvAzElTable;
struct SvStateTable;

// What the programme is built from besides the plan.
struct ChanProgInput {
  const EngineContext* ctx;  // fix and settings for the windows; may be null
  const AcqSearchPlan* plan;
  const SbasGeoSel* geo;     // may be null
  const ChanMeasSet* meas;   // may be null
  const DspChanRaw* raw;     // may be null
  const SvStateTable* svs;   // may be null
  const SvAzElTable* az_el;  // may be null
  const DspCtlState* ctl;
  uint8_t fixed_search;  // search only fixed_sv
  uint8_t fixed_sv;
  uint8_t testing;        // a single-SV test runs
  uint8_t mode_flags;     // engine mode flags (0x01, 0x80)
  uint8_t solution_flag;  // settings
  int fix_readiness;
  // The search lists of the epoch (Acq_Build_Search_List): 0 direct, 1 candidates.
  uint8_t list0[32];
  uint8_t list1[32];
  int n0;
  int n1;
};

uint16_t Ctl_Calc_Dwell(const CodeTimingRec* entry, const SvStateTable* svs, const SvAzElTable* az_el,
                        const DspCtlState* ctl);
// The entry's Doppler window, narrowed by the fix's velocity and drift accuracies while
// a recent fix holds (ctx gives the fix and the dynamic mode; null: the entry's window).
uint16_t Ctl_Calc_Window(const CodeTimingRec* entry, const ChanMeasSet* meas, const DspCtlState* ctl,
                         const EngineContext* ctx);
// Sends groups 1, 2 (one per active entry and a selected GEO) and 3 (lists 0 and 1).
// The entries and lists sent go into *sent when it is given.
struct DbgChanProg;
void Dsp_Send_Chan_Prog_From(DspLink* link, const ChanProgInput* in, DbgChanProg* sent = nullptr);
void Dsp_Send_Chan_Prog(EngineContext* ctx);

// The engine's SV request list for the mask (32 bytes, SV n at n - 1).
uint8_t* Dsp_Get_SV_Request_List();
void Epoch_Send_SV_Mask(EngineContext* ctx);
// The programme and the requested SV mask last sent by the two senders above are kept for the
// trace: Dsp_Get_Sent_Chan_Prog and Dsp_Get_Sent_SV_Mask (dbg_epoch_trace.h).
