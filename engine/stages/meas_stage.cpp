/*
 * Runs the measurement stage for one epoch on the engine's records. The entry copies what the
 * stage needs of the navigation, page and solution records into a small view, then calls the stage
 * proper with a work area that lives only for this call. What the stage leaves in that work area
 * drives the follow-up: dropped SVs lose their channel in the solution, a changed receiver time
 * may go to the NV image, and diagnostics go to the debug registers. The receiver power mode is
 * decided last, because it reads the measurements just built.
 */
#include "engine/stages/meas_stage.h"

#include <cstring>

#include "engine/store/core_settings.h"
#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_records.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/meas_power_mode.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/nav_page_store.h"
#include "engine/solution/pos_state.h"

namespace {

constexpr int kDbgMeasCode = 5;
constexpr int kDbgMismatchLow = 2;
constexpr int kDbgMismatchHigh = 3;

// Codes in the order the stage meets them: prediction checks first, then the channel loop.
constexpr int kDiagOrder[] = {kMeasDiagTiming, kMeasDiagStrongMismatch, kMeasDiagCrossCorr, kMeasDiagRange};

// The channel-use byte of every solution channel that modelled a dropped SV.
void Meas_Drop_Chan_Entries(const MeasWork* w, PosState* pos) {
  for (int c = 0; c < kNumChannels; ++c) {
    // Values outside 1-32 name no SV, and the test keeps the index sv - 1 within 0-31: SV 5 is
    // looked up at index 4.
    const uint8_t sv = pos->model_sv[c];
    if (sv >= 1 && sv <= 32 && w->sv_dropped[sv - 1] != 0) pos->chan_use[c] = 0;
  }
}

void Meas_Report_Diag(const MeasWork* w) {
  // Every set bit writes the same code register, so the table order decides which write comes
  // last. With timing and range both set, range is written after timing.
  for (const int code : kDiagOrder)
    if ((w->diag_codes & (1u << code)) != 0) Dbg_Set_Code(kDbgMeasCode, static_cast<uint8_t>(code));
  // The two words go out as a pair when either is nonzero; when both are zero the registers keep
  // their earlier values.
  if (w->diag_word2 != 0 || w->diag_word3 != 0) {
    Dbg_Set_Word(kDbgMismatchLow, w->diag_word2);
    Dbg_Set_Word(kDbgMismatchHigh, static_cast<uint16_t>(w->diag_word3));
  }
}

constexpr int kDbgFlagDutyCycle = 29;

void Meas_Set_Power_Mode(EngineSettings* settings, const RxTime* rx, const NavDataStore* nav, const ChanMeasSet* meas,
                         const SvAzElTable* az_el) {
  EngineContext* ctx = Core_Get_Context();
  MeasPowerIn in{};
  in.mode_flags = Dsp_Get_Cfg_Words()->mode_flags;
  in.op_flags_hi = ctx != nullptr && ctx->ctl != nullptr ? ctx->ctl->mode_flags_hi : 0;
  in.rx_mode = static_cast<int32_t>(settings->rx_mode);
  // The week is widened before the multiplication because a signed 32-bit product would overflow
  // from week 3551 on. Week 2000 gives 1,209,600,000 s, plus the time of week cut to whole
  // seconds.
  in.now = static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(rx->tow);
  in.nav = nav;
  in.meas = meas;
  in.elev = az_el->elev;
  MeasPowerOut out;
  Meas_Decide_Power_Mode(&in, &out);
  // A negative level means no change of mode, and a negative flag29 below likewise leaves the
  // debug flag alone.
  if (out.set_level >= 0) {
    // Core_Set_Rx_Mode works through the context, so it is used only when these settings are the
    // context's own. Other settings get just the level, and the period is dropped.
    if (ctx != nullptr && ctx->settings == settings)
      Core_Set_Rx_Mode(ctx, out.set_level, out.period);
    else
      settings->rx_mode = static_cast<uint32_t>(out.set_level);
  }
  if (out.flag29 >= 0) Dbg_Set_Flag(kDbgFlagDutyCycle, out.flag29);
}

}  // namespace

void Meas_Fill_Aux(const NavDataStore* nav, const NavPageStore* pages, const PosState* pos, MeasAux* aux) {
  // Zeroing comes first so that the part belonging to a null record stays zero; the three records
  // are tested independently.
  std::memset(aux, 0, sizeof *aux);
  if (nav != nullptr) {
    static_assert(sizeof aux->eph_state == sizeof nav->eph_state);
    static_assert(sizeof aux->alm_state == sizeof nav->alm_state);
    std::memcpy(aux->eph_state, nav->eph_state, sizeof aux->eph_state);
    std::memcpy(aux->alm_state, nav->alm_state, sizeof aux->alm_state);
  }
  if (pages != nullptr) {
    static_assert(sizeof aux->page_flag == sizeof pages->pred_selected);
    std::memcpy(aux->page_flag, pages->pred_selected, sizeof aux->page_flag);
  }
  if (pos != nullptr) {
    aux->high_noise = pos->high_noise;
    aux->condition = pos->condition_flag;
    aux->first_fix_tick = pos->first_fix_tick;
  }
}

void Meas_Build_Chan_Meas(MeasState* st, DspChanRaw* raw, SvAzElTable* az_el, NavDataStore* nav,
                          EngineSettings* settings, AcqSearchPlan* plan, RxTime* rx, ChanMeasSet* meas,
                          NavPageStore* pages, PosState* pos, SvFlagRec* flags, NvImage* nv) {
  // Only these records are required, and a null one ends the call with no output touched. The
  // others (nav, plan, pages, pos, nv) may be null and are handled below.
  if (st == nullptr || raw == nullptr || az_el == nullptr || settings == nullptr || rx == nullptr || meas == nullptr ||
      flags == nullptr)
    return;
  // Without a search plan there are no predictions.
  AcqSearchPlan no_plan;
  if (plan == nullptr) {
    std::memset(&no_plan, 0, sizeof no_plan);
    // The 0xFF fill must follow the zeroing, which would otherwise wipe it. no_plan is declared
    // outside this block so that the plan pointer stays valid through the stage call.
    std::memset(no_plan.slot_map, 0xFF, sizeof no_plan.slot_map);
    plan = &no_plan;
  }
  MeasAux aux;
  Meas_Fill_Aux(nav, pages, pos, &aux);
  MeasWork work;
  // This is the overload that takes a work area, not a recursive call.
  Meas_Build_Chan_Meas(st, &work, raw, az_el, &aux, settings, plan, rx, meas, flags);
  if (pos != nullptr) Meas_Drop_Chan_Entries(&work, pos);
  if (nv != nullptr && work.time_changed != 0 && rx->time_class > 6)
    Nv_Set_Week_TOW(nv, 1, static_cast<uint32_t>(rx->time_class), rx->tick, rx->week, rx->tow);
  Meas_Report_Diag(&work);
  Meas_Set_Power_Mode(settings, rx, nav, meas, az_el);
}
