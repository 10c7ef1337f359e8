// The diagnostic values of the status sentence, set after each epoch with output.
#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/program/host_stage_entries.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"

// Each source may be null. Flags 0, 1, 2 and 4 are then written as false, while the registers fed
// from pos and fix, and value 1, are not written by this call and keep what they held.
void Dbg_Fill_Status(EngineContext* ctx) {
  const RxTime* rx = ctx->rx_time;
  const PosState* pos = ctx->pos;
  const NavFix* fix = ctx->fix;
  int sbas_ok = 0, sbas_bad = 0;
  if (ctx->sbas_msgs != nullptr) {
    // The loop is bounded by the table size as well as by the reported count, so a count that is
    // too large cannot read past the entries. Entries not marked valid count neither as good nor
    // as bad.
    for (int i = 0; i < ctx->sbas_msgs->count && i < kDspSbasEntries; ++i) {
      if (ctx->sbas_msgs->entries[i].valid == 0) continue;
      if (ctx->sbas_msgs->entries[i].error == 0) {
        ++sbas_ok;
      } else {
        ++sbas_bad;
      }
    }
  }
  Dbg_Set_Flag(0, rx != nullptr && rx->new_data != 0);
  Dbg_Set_Flag(1, ctx->nav != nullptr && ctx->nav->iono_valid != 0);
  Dbg_Set_Flag(2, sbas_ok > 0);
  Dbg_Set_Flag(4, ctx->ctl != nullptr && ctx->ctl->comd26_on != 0);
  if (pos != nullptr) {
    Dbg_Set_Flag(3, pos->first_fix_tick != 0);
    Dbg_Set_Flag(5, pos->reset.flag != 0);
    Dbg_Set_Flag(7, pos->start_byte != 0);
    Dbg_Set_Flag(8, pos->pos_hold != 0);
    Dbg_Set_Flag(9, pos->stats_hold != 0);
    // The flag is raised from a count of 8 upwards.
    Dbg_Set_Flag(23, pos->low_count > 7);
    Dbg_Set_Code(0, Reset_Code(pos->reset.reason));
    Dbg_Set_Code(2, pos->dyn_mode);
  }
  Dbg_Set_Word(0, 13094);
  // The rate is scaled by 1e10 before it is narrowed to float: a clock_rate of 1e-9 shows as 10.
  if (rx != nullptr) Dbg_Set_Value(1, static_cast<float>(rx->clock_rate * 10000000000.0));
  Dbg_Set_Value(4, static_cast<float>(sbas_ok));
  Dbg_Set_Value(5, static_cast<float>(sbas_bad));
  if (fix != nullptr) {
    Dbg_Set_Value(6, fix->acc[NAV_ACC_HORIZ]);
    Dbg_Set_Value(7, fix->pos_sigma[2]);
    Dbg_Set_Value(8, fix->acc[NAV_ACC_3D]);
    Dbg_Set_Value(9, fix->acc[NAV_ACC_SPEED]);
    Dbg_Set_Value(10, fix->pos_sigma[0]);
    Dbg_Set_Value(11, fix->pos_sigma[1]);
    Dbg_Set_Value(12, fix->acc[NAV_ACC_CLK]);
    Dbg_Set_Value(13, fix->acc[NAV_ACC_TIME]);
  }
}
