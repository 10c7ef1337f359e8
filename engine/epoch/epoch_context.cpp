/*
 * Clears, restores and flags the records an EngineContext points to. Clearing tests each record
 * pointer of the context before writing through it, whereas the restore passes the pointers
 * straight on and so needs a context whose records are already in place. The start flags are split
 * over two records, the low byte of the mode word going to the baseband configuration words and
 * the high byte to the control state.
 */
#include "engine/epoch/epoch_context.h"

#include <cstring>

#include "engine/link/dsp_link.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/stages/restore_stage.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/nav_fix.h"
#include "engine/sbas/sbas_store.h"

namespace {
// The size comes from the deduced record type, so the pointer must have the record's full type.
template <typename T>
void Zero(T* record) {
  if (record != nullptr) std::memset(record, 0, sizeof *record);
}
}  // namespace

void Epoch_Clear_Context(EngineContext* ctx) {
  DspLink* link = Dsp_Get_Link();
  Zero(ctx->timing);
  Zero(ctx->chan_raw);
  Zero(ctx->subframes);
  Zero(ctx->az_el);
  if (ctx->search_plan != nullptr) Acq_Clear_Plan(ctx->search_plan);
  Zero(ctx->rx_time);
  if (ctx->nav != nullptr) Nav_Clear_Store(ctx->nav);
  Zero(ctx->sv_flags);
  Zero(ctx->settings);
  Zero(ctx->fix);
  Zero(ctx->sv_states);
  Zero(ctx->meas);
  Zero(ctx->sbas);
  Zero(ctx->sbas_msgs);
  Zero(ctx->ctl);
  std::memset(&link->raw, 0, sizeof link->raw);
  Dsp_Clear_Reports(link);
  if (ctx->pages != nullptr) Nav_Clear_Page_Store(ctx->pages);
  // The new-data flags and the SBAS message count are part of the zeroed records above;
  // the dgps mode was cleared with the settings, so the SBAS store keeps its zero first byte.
}

void Epoch_Restore_All(EngineContext* ctx) {
  // The time restore is given this store, and the receiver time it is also given goes on to the
  // drift, position and control steps, so the order matters.
  Nav_Restore_Store(ctx->nav);
  Time_Restore_From_Host(ctx->timing, ctx->nav, ctx->rx_time, ctx->chan_raw);
  Sv_Reset_Az_El(ctx->az_el);
  Time_Restore_Clk_Drift(ctx->rx_time, ctx->settings);
  Pos_Restore_Position(ctx->rx_time, ctx->settings, ctx->fix);
  Acq_Reset_Chan_Plan(ctx->fix, ctx->nav, ctx->search_plan);
  Diff_Init_Context_Store(ctx);
  Ctl_Restore_State(ctx->rx_time, ctx->ctl, ctx->settings);
  Nav_Restart_Page_Store(ctx->pages);
}

void Epoch_Reset_Context(EngineContext* ctx) {
  Core_Reset_Context(ctx);
  Dsp_Init_Reports(ctx, 0);
}

void Epoch_Set_Start_Flags(EngineContext* ctx, uint16_t opmode) {
  if (ctx->rx_time->tick >= 100) return;
  // With opmode 0x0102 this byte becomes 0x22 and mode_flags_hi becomes 0x01.
  Dsp_Get_Cfg_Words()->mode_flags = static_cast<uint8_t>((opmode & 0xFF) | kModeStart);
  ctx->ctl->mode_flags_hi = static_cast<uint8_t>(opmode >> 8);
}
