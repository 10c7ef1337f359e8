/*
 * Sends the DSP its channel program for an epoch, and separately the SV mask. Dsp_Send_Chan_Prog
 * gathers the engine's state into a ChanProgInput, and Dsp_Send_Chan_Prog_From turns that into a
 * header, one assignment for each valid slot of the search plan, an optional SBAS assignment and
 * two search lists, in that order. Window and dwell of a slot are normally worked out by
 * Ctl_Calc_Window and Ctl_Calc_Dwell. The mask comes from request bytes in a shared engine block,
 * which callers change through Dsp_Get_SV_Request_List. Both paths note what was sent in the debug
 * record.
 */
#include "engine/program/dsp_chan_prog.h"

#include <cmath>
#include <cstring>

#include "engine/base/code_timing.h"
#include "engine/store/core_fix_getters.h"
#include "engine/store/core_getters.h"
#include "engine/trace/dbg_trace_lines.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/trace/dbg_epoch_trace.h"
#include "engine/base/engine_state.h"
#include "engine/link/engine_test_cmds.h"
#include "engine/program/host_reports.h"
#include "engine/acq/acq_search_list.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace {

// The SV request list of the mask.
struct ChanProgRecords {
  // A nonzero byte is a request; byte i becomes bit i of the recorded mask.
  uint8_t requests[32];
};

ChanProgRecords& Prog() { return *Engine_Block<ChanProgRecords>(); }

// This is 1575.42 MHz divided by the speed of light, in Hz for each m/s.
constexpr double kHzPerMps = 5.2550354685707275;  // L1 Doppler per m/s

// One channel is enough, either through all three lock figures together or through its level
// alone. Without raw data the answer is false, which lets Header_Window shrink the window.
bool Any_Strong_Channel(const DspChanRaw* raw) {
  if (raw == nullptr) return false;
  for (const DspChanStatus& s : raw->status) {
    if (s.sv == 0) continue;
    if (s.lock > 63 && s.lock_a > 149 && s.lock_b > 149) return true;
    if (s.level >= 33) return true;
  }
  return false;
}

// Halves a wide search range when no channel is strong, the readiness is 2 and the control state
// is 0 to 3, but not below 2500: 4000 gives 2500 and 6000 gives 3000. Without a control state the
// value -1 fails the test and the full range is used.
uint16_t Header_Window(const ChanProgInput* in) {
  const uint32_t range = in->plan->doppler_half;
  const int state = in->ctl != nullptr ? in->ctl->state_value : -1;
  if (!Any_Strong_Channel(in->raw) && in->fix_readiness == 2 && state >= 0 && state <= 3 && range > 2500)
    return static_cast<uint16_t>(range < 5002 ? 2500 : range / 2);
  return static_cast<uint16_t>(range);
}

}  // namespace

// SV numbers outside 1 to 32 leave first, since sv - 1 indexes both tables. An SV with an
// ephemeris source keeps the slot's own value. Any other gets at least 156, or just 15 when it
// stands at 9 degrees or lower and the level is 2 or more.
uint16_t Ctl_Calc_Dwell(const CodeTimingRec* entry, const SvStateTable* svs, const SvAzElTable* az_el,
                        const DspCtlState* ctl) {
  const int sv = entry->sv;
  if (sv < 1 || sv > 32) return entry->code_window;
  const bool from_eph = svs != nullptr && svs->sv[sv - 1].source_kind == kSvSourceEphemeris;
  if (from_eph) return entry->code_window;
  // Without a table the elevation counts as very low, so the level alone decides between the two
  // results below.
  const int elev = az_el != nullptr ? az_el->elev[sv - 1] : -99;
  const int level = ctl != nullptr ? ctl->level : 0;
  if (elev > 9 || level < 2) return entry->code_window < 156 ? 156 : entry->code_window;
  return 15;
}

// Starts from the slot's Doppler window and narrows it in up to two steps, one from the velocity
// figure and one from the clock figure. With an input missing, no recent fix or a week number of
// 1024 or less, the slot's window is returned unchanged.
uint16_t Ctl_Calc_Window(const CodeTimingRec* entry, const ChanMeasSet* meas, const DspCtlState* ctl,
                         const EngineContext* ctx) {
  uint16_t window = entry->doppler_window;
  if (ctx == nullptr || meas == nullptr || ctl == nullptr || meas->week <= 1024) return window;
  const double now = static_cast<double>(meas->week) * kWeekSeconds + meas->tow;
  const double since_fix = now - static_cast<double>(ctl->last_fix_stamp);
  // The stamp may lie up to 20 s ahead of the measurement time and less than 60 s behind it. The
  // negated form also turns away a NaN, which fails both comparisons.
  if (!(since_fix >= -20.0 && since_fix < 60.0)) return window;
  if (ctl->fix_grade != 4 && ctl->recent_fix == 0) return window;
  // Takes e Hz off the window, keeping at least 6 Hz.
  auto narrow = [&window](double hz) {
    // The cap comes before the conversion, because converting a double that does not fit uint16_t
    // is undefined. A window of 500 less 120.7 Hz becomes 380; a window of 100 less 95.2 Hz would
    // leave 5 and becomes 6.
    const double e = hz < 65535.0 ? std::trunc(hz) : 65535.0;
    window = window > e + 6.0 ? static_cast<uint16_t>(window - static_cast<uint16_t>(e)) : 6;
  };
  uint8_t dyn_mode = 0;
  Core_Get_Dyn_Mode(ctx, &dyn_mode);
  if (dyn_mode <= 4) {
    float vel[3], vel_fig = 0.0f;
    Core_Get_Fix_Velocity(ctx, vel, &vel_fig);
    // Only the excess over a third of vel_term counts. With vel_fig 10 and vel_term 6 it is 8 m/s,
    // and 8 * 3 * 5.255 takes 126 Hz off the window.
    const double x = vel_fig - ctl->vel_term / 3.0;
    if (x > 0.0) narrow(x * 3.0 * kHzPerMps);
  }
  double clock[2];
  float clock_fig[3];
  Core_Get_Fix_Clock(ctx, clock, clock_fig);
  // The excess over 30 is scaled by 1e-9 and the L1 frequency into Hz, then tripled: 10 above the
  // limit takes about 47 Hz off.
  const double y = clock_fig[2] - 30.0;
  if (y > 0.0) narrow(y * 1e-9 * kCodeL1Hz * 3.0);
  return window;
}

// The plan is required and is read without a check. A caller that does not want the record may
// pass null for sent; the scratch record then takes the copies.
void Dsp_Send_Chan_Prog_From(DspLink* link, const ChanProgInput* in, DbgChanProg* sent) {
  const AcqSearchPlan* plan = in->plan;
  DbgChanProg scratch;
  DbgChanProg* rec = sent != nullptr ? sent : &scratch;
  *rec = DbgChanProg{};
  uint8_t l0[32], l1[32];
  int n0 = 0, n1 = 0;
  if (in->fixed_search != 0) {
    if (in->fixed_sv >= 1 && in->fixed_sv <= 32) l1[n1++] = in->fixed_sv;
  } else {
    // The counts are limited because the local lists hold 32 entries and the copies below rely on
    // it.
    n0 = in->n0 < 0 ? 0 : (in->n0 > 32 ? 32 : in->n0);
    n1 = in->n1 < 0 ? 0 : (in->n1 > 32 ? 32 : in->n1);
    std::memcpy(l0, in->list0, static_cast<size_t>(n0));
    std::memcpy(l1, in->list1, static_cast<size_t>(n1));
    // The missing SVs go behind those already listed, so the chosen order stays in front: 5, 9
    // becomes 5, 9, 1, 2, 3, 4, 6 and so on.
    if (in->ctl != nullptr && in->ctl->all_sv != 0) {
      for (int sv = 1; sv <= 32 && n1 < 32; ++sv) {
        bool have = false;
        for (int k = 0; k < n1; ++k) have = have || l1[k] == sv;
        if (!have) l1[n1++] = static_cast<uint8_t>(sv);
      }
    }
    // At level 2 or more a second list with a single entry is sent empty. A fixed search does not
    // come through here and keeps its one SV.
    if (in->ctl != nullptr && in->ctl->level > 1 && n1 == 1) n1 = 0;
  }

  const uint16_t window = Header_Window(in);
  const SbasGeoSel* geo = in->geo;
  const bool geo_sel = geo != nullptr && geo->prn >= 120 && geo->prn <= 138;
  DspChanHeader h{};
  h.freq_offset = plan->doppler_centre;
  h.window = window;
  int active = 0;
  // Each valid slot overwrites the time fields, so the header carries those of the last valid
  // slot, or zeros when there is none.
  for (int c = 0; c < kAcqSlots; ++c) {
    const CodeTimingRec& e = plan->slots[c];
    if (e.valid == 0) continue;
    ++active;
    h.time = static_cast<uint32_t>(e.tick);
    h.value20 = static_cast<uint32_t>(e.period_count);
  }
  h.active_count = static_cast<uint8_t>(in->testing != 0 ? plan->used_slots : active + (geo_sel ? 1 : 0));
  Dsp_Send_Chan_Header(link, &h);
  rec->header = h;

  const bool all_late = in->ctl != nullptr && in->ctl->all_sv != 0 && in->ctl->time_value > 240000;
  // Set when neither bit 0 nor bit 7 of the mode flags is on, or when the solution flag is off.
  const bool no_solution = (in->mode_flags & 0x81) == 0 || in->solution_flag == 0;
  for (int c = 0; c < kAcqSlots; ++c) {
    const CodeTimingRec& e = plan->slots[c];
    if (e.valid == 0) continue;
    DspChanAssign a{};
    a.sv = e.sv;
    a.code_phase = static_cast<uint32_t>(e.chip_count);
    a.doppler = e.doppler;
    // Testing comes first and sends the plan's own numbers untouched. Next, a long search over all
    // SVs uses the header's window with a fixed dwell, and otherwise both values are worked out
    // for the slot.
    if (in->testing != 0) {
      a.window = e.doppler_window;
      a.dwell = e.code_window;
    } else if (all_late) {
      a.window = window;
      a.dwell = 512;
    } else {
      a.window = Ctl_Calc_Window(&e, in->meas, in->ctl, in->ctx);
      a.dwell = Ctl_Calc_Dwell(&e, in->svs, in->az_el, in->ctl);
    }
    // Bit 7 tells whether there is ephemeris state and the low seven bits hold the confidence: 5
    // with ephemeris is 0x85. The mask keeps a large confidence from spilling into bit 7.
    a.mode = static_cast<uint8_t>((e.eph_state != 0 ? 0x80 : 0) + (e.confidence & 0x7F));
    a.flags = no_solution ? 1 : 0;
    Dsp_Send_Chan_Assign(link, &a);
    // The record is indexed by plan slot, so gaps left by invalid slots stay visible.
    rec->active[c] = 1;
    rec->entries[c] = a;
  }
  if (geo_sel && geo->geometry_done != 0) {
    DspChanAssign a{};
    a.sv = geo->prn;
    a.code_phase = static_cast<uint32_t>(geo->code_phase);
    a.doppler = geo->doppler;
    a.window = geo->window;
    a.dwell = static_cast<uint16_t>(geo->dwell);
    a.mode = geo->live != 0 ? 0x80 : 0;
    Dsp_Send_Chan_Assign(link, &a);
  }
  Dsp_Send_Search_List(link, 0, l0, static_cast<uint8_t>(n0), geo_sel ? geo->prn : 0);
  Dsp_Send_Search_List(link, 1, l1, static_cast<uint8_t>(n1), 0);
  std::memcpy(rec->lists[0], l0, static_cast<size_t>(n0));
  std::memcpy(rec->lists[1], l1, static_cast<size_t>(n1));
  rec->list_count[0] = static_cast<uint8_t>(n0);
  rec->list_count[1] = static_cast<uint8_t>(n1);
}

void Dsp_Send_Chan_Prog(EngineContext* ctx) {
  if (ctx == nullptr || ctx->search_plan == nullptr) return;
  const TstState* test = Dsp_Get_Test_State();
  const HostReportState* rep = Host_Report_State();
  ChanProgInput in{};
  in.ctx = ctx;
  in.plan = ctx->search_plan;
  in.geo = ctx->sbas_geo_sel;
  in.meas = ctx->meas;
  in.raw = ctx->chan_raw;
  in.svs = ctx->sv_states;
  in.az_el = ctx->az_el;
  in.ctl = ctx->ctl;
  in.fixed_search = rep->fixed_search;
  in.fixed_sv = rep->test_sv;
  in.testing = test->active;
  in.mode_flags = Dsp_Get_Cfg_Words()->mode_flags;
  in.solution_flag = ctx->settings != nullptr ? ctx->settings->solution_flag : 0;
  in.fix_readiness = Core_Get_Fix_Readiness(ctx);
  // In a fixed search the lists stay empty from the initialisation above, and the sender uses
  // fixed_sv instead.
  if (in.fixed_search == 0)
    Acq_Build_Search_List(ctx->rx_time, ctx->sv_states, ctx->meas, ctx->ctl, ctx->search_plan, in.list0, &in.n0,
                          in.list1, &in.n1);
  DbgSentRecord* sent = Dbg_Get_Sent_Record();
  Dsp_Send_Chan_Prog_From(Dsp_Get_Link(), &in, &sent->prog);
  sent->prog_sent = 1;
}

// Hands out the live array and not a copy: what a caller writes here goes into the next mask.
uint8_t* Dsp_Get_SV_Request_List() { return Prog().requests; }

void Epoch_Send_SV_Mask(EngineContext* ctx) {
  if (ctx == nullptr || ctx->ctl == nullptr) return;
  uint32_t mask = 0;
  for (int i = 0; i < 32; ++i) {
    if (Prog().requests[i] != 0) mask |= 1u << i;
  }
  // A negative result is recorded as not sent, with mask 0. Otherwise the record holds the bits
  // collected above: requests in bytes 0 and 4 give 0x11.
  const int64_t sent = Dsp_Send_SV_Mask(Dsp_Get_Link(), Prog().requests, ctx->ctl->all_sv, &ctx->ctl->control_mode);
  DbgSentRecord* record = Dbg_Get_Sent_Record();
  record->mask_sent = sent >= 0 ? 1 : 0;
  record->mask = sent >= 0 ? mask : 0;
}
