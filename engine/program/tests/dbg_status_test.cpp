/*
 * Checks that the debug registers mirror the engine's state. One test binds hand-filled records to
 * a context, runs the status fill and reads flags, codes, words and values back; the other passes
 * vehicle reports through the epoch step and compares the setting, flag 16 and the remaining event
 * bits. The registers are shared between calls, so both clear them before the code under test
 * runs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"
#include "engine/program/epoch_driver.h"
#include "engine/base/engine_context.h"
#include "engine/program/host_stage_entries.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"

namespace {

TEST(DbgStatus, StatusValuesComeFromTheRecords) {
  EngineContext ctx;
  std::memset(&ctx, 0, sizeof ctx);
  RxTime rx{};
  rx.new_data = 1;
  rx.clock_rate = 2.5e-9;
  PosState pos;
  std::memset(&pos, 0, sizeof pos);
  pos.first_fix_tick = 1234;
  pos.reset.flag = 1;
  pos.reset.reason = PosResetReason::kRangeResidualLarge;
  pos.dyn_mode = 4;
  pos.low_count = 8;
  NavFix fix;
  std::memset(&fix, 0, sizeof fix);
  fix.acc[NAV_ACC_HORIZ] = 3.5f;
  DspSbasMsgSet sbas{};
  // The count of 3 takes in one entry that is not valid, so a reading copied from it would give 3,
  // not the 1 expected in values 4 and 5.
  sbas.count = 3;
  sbas.entries[0].valid = 1;
  sbas.entries[1].valid = 1;
  sbas.entries[1].error = 1;
  ctx.rx_time = &rx;
  ctx.pos = &pos;
  ctx.fix = &fix;
  ctx.sbas_msgs = &sbas;
  Dbg_Clear();
  Dbg_Fill_Status(&ctx);
  EXPECT_EQ(Dbg_Get_Flag(0), 1);
  EXPECT_EQ(Dbg_Get_Flag(1), 0);  // no navigation store bound
  EXPECT_EQ(Dbg_Get_Flag(2), 1);
  EXPECT_EQ(Dbg_Get_Flag(3), 1);
  EXPECT_EQ(Dbg_Get_Flag(5), 1);
  EXPECT_EQ(Dbg_Get_Flag(23), 1);
  EXPECT_EQ(Dbg_Get_Code(0), 63);
  EXPECT_EQ(Dbg_Get_Code(2), 4);
  EXPECT_EQ(Dbg_Get_Word(0), 13094);
  // The clock rate is scaled by 1e10: 2.5e-9 reads 25.
  EXPECT_FLOAT_EQ(Dbg_Get_Value(1), 25.0f);
  EXPECT_FLOAT_EQ(Dbg_Get_Value(4), 1.0f);
  EXPECT_FLOAT_EQ(Dbg_Get_Value(5), 1.0f);
  EXPECT_FLOAT_EQ(Dbg_Get_Value(6), 3.5f);
}

TEST(DbgStatus, VehicleReportSetsDiagnosticFlag16) {
  // Bit 0x0800 is consumed only together with byte 9 = 1: 0x0801 leaves 0x0001, while byte 9 = 0
  // leaves 0x0800 standing.
  struct Case {
    const char* name;
    uint16_t event_bits;
    uint8_t byte9;
    uint8_t vehicle;
    uint16_t bits_after;
  } cases[] = {
      {"report with byte 9 = 1", 0x0801, 1, 1, 0x0001},
      {"report with byte 9 = 0", 0x0800, 0, 0, 0x0800},
      {"byte 9 = 1 without the event bit", 0x0000, 1, 0, 0x0000},
  };
  for (const Case& c : cases) {
    DspLink link;
    EngineSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.vehicle_flag = 1;  // last epoch's value does not carry over
    link.event_bits = c.event_bits;
    link.raw.ch48[9] = c.byte9;
    Dbg_Clear();
    // Starts at 1 so that the rows expecting 0 pass only if the call itself writes the 0.
    Dbg_Set_Flag(16, 1);
    Epoch_Take_Vehicle_Flag(&settings, &link);
    EXPECT_EQ(settings.vehicle_flag, c.vehicle) << c.name;
    EXPECT_EQ(Dbg_Get_Flag(16), c.vehicle) << c.name;
    EXPECT_EQ(link.event_bits, c.bits_after) << c.name;
  }
}

}  // namespace
