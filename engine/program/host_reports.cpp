/*
 * Runs a staged receiver test and writes its results as text sentences to the host.
 * Host_Start_Test_Report stores the request in one shared state record, and Host_Handle_Frame then
 * calls Host_Put_Test_Report once per epoch with output while flags are pending. A call works on
 * the lowest pending stage only, and a finished stage clears its flag and restarts the reference
 * tick for the next. The same record holds the start flag, so resets and engine initialisations
 * each carry over selected fields.
 */
#include "engine/program/host_reports.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ce/kernel.h"
#include "engine/store/aid_messages.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/base/engine_state.h"
#include "engine/program/host_commands.h"
#include "engine/program/host_epoch.h"
#include "engine/program/host_fix_view.h"

namespace {

HostReportState& Reports() { return *Engine_Block<HostReportState>(); }

void WriteReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void WriteReport(const char* fmt, ...) {
  char text[260];
  va_list ap;
  va_start(ap, fmt);
  // The text is cut eight bytes short of the buffer, leaving room for Dbg_Close_Report to finish
  // the sentence in place.
  std::vsnprintf(text, sizeof text - 8, fmt, ap);
  va_end(ap);
  Dbg_Close_Report(text, sizeof text);
  Host_Write_Report(text, std::strlen(text));
}

// Unsigned subtraction keeps the span right when the tick counter wraps; fractions of a second are
// dropped.
uint32_t SecondsSince(uint32_t tick) { return (ce::GetTickCount() - tick) / 1000; }

}  // namespace

HostReportState* Host_Report_State() { return &Reports(); }

bool Host_Fix_Test_Flags(uint16_t* flags) {
  const uint16_t before = *flags;
  // The order matters: 0x0C loses 0x04 here and then 0x08 below, giving 0. Tested the other way
  // round, 0x08 would be left alone.
  if ((*flags & 0x04) && !(*flags & 0x02)) *flags &= static_cast<uint16_t>(~0x04);
  if ((*flags & 0x08) && !(*flags & 0x04)) *flags &= static_cast<uint16_t>(~0x08);
  return *flags != before;
}

int Host_Reset_Test_Report() {
  HostReportState* r = Host_Report_State();
  // The start flag belongs to the engine's initialisation, not to the test, so it outlives the
  // reset.
  const uint8_t start = r->start_flag;
  std::memset(r, 0, sizeof *r);
  r->start_flag = start;
  Dsp_Get_Test_State()->active = 0;
  return 1;
}

int Host_Start_Test_Report(uint16_t flags, uint8_t sv) {
  // Comes before the checks, so a rejected request also ends a test already running.
  Host_Reset_Test_Report();
  flags &= 0x0F;
  if (Host_Fix_Test_Flags(&flags) || sv == 0 || sv > 32) return 0;
  HostReportState* r = Host_Report_State();
  r->flags = flags;
  r->command_sv = sv;
  r->reference_tick = ce::GetTickCount();
  return 1;
}

bool Host_Test_Report_Pending() { return Host_Report_State()->flags != 0; }

int Host_Put_Test_Report() {
  HostReportState* r = Host_Report_State();
  HostFixView fix;
  Host_Get_Fix_View(&fix);
  const uint32_t now = ce::GetTickCount();
  if (r->flags & 0x01) {
    const std::string v = Host_Version_Sentence();
    Host_Write_Report(v.data(), v.size());
    WriteReport("$PNVQ514,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0);
    WriteReport("$PNVQ500,%d,%d,%d,%.1f,%.1f", static_cast<int>(fix.fix_interval_ms), static_cast<int>(fix.on_time_ms),
                static_cast<int>(fix.cycle_time_ms), static_cast<double>(fix.h_limit),
                static_cast<double>(fix.v_limit));
    r->flags &= static_cast<uint16_t>(~0x01);
    r->reference_tick = now;
  } else if (r->flags & 0x02) {
    if (r->phase == 0) {
      if (!(r->step_bits & 0x04)) {
        // Noted before the restart, which keeps step_bits; otherwise every later call would
        // restart the engine again.
        r->step_bits |= 0x04;
        InitEngine(3, nullptr);
      } else {
        // Copied only after the restart, since Host_Init_Report_State clears test_sv but keeps
        // command_sv.
        r->test_sv = r->command_sv;
        r->fixed_search = 1;
        r->phase = 1;
      }
    } else {
      const int ch = Host_Fix_Find_Tracking(&fix, r->test_sv);
      if (ch >= 0) {
        WriteReport("$PNVQ%03d,%d,%d", 813, r->test_sv, static_cast<int>(SecondsSince(r->reference_tick)));
        r->flags &= static_cast<uint16_t>(~0x02);
        r->reference_tick = now;
        // The signal statistics stage relies on finding phase 0 to clear its buffers.
        r->phase = 0;
      }
    }
  } else if (r->flags & 0x04) {
    const int ch = Host_Fix_Find_Channel(&fix, r->test_sv);
    // Not zero, so the caller does not reset the test; the flag stays set and the next epoch tries
    // again.
    if (ch < 0) return 0xFFFF;
    if (fix.chan_lock[ch] != 0) {
      WriteReport("$PNVQ%03d,%d,%d", 814, r->test_sv, static_cast<int>(SecondsSince(r->reference_tick)));
      r->flags &= static_cast<uint16_t>(~0x04);
      r->reference_tick = now;
    }
  } else if (r->flags & 0x08) {
    const int ch = Host_Fix_Find_Channel(&fix, r->test_sv);
    if (ch < 0) return 0xFFFF;
    if (r->phase == 0) {
      r->stat_counter = -1;
      std::memset(r->levels, 0, sizeof r->levels);
      std::memset(r->values, 0, sizeof r->values);
      r->phase = 1;
    }
    // Starting from -1, the first call makes this 0. Calls at 5 to 14 fill slots 0 to 9, and the
    // one at 14 also writes the report.
    if (r->stat_counter < 20) ++r->stat_counter;
    if (r->stat_counter == 5) {
      const uint32_t v[3] = {kComdDoppler, static_cast<uint32_t>(ch), 400};
      Dsp_Send_Comd_Args(Dsp_Get_Link(), nullptr, "COMD", 3, v);
    }
    // An epoch that fails this test leaves its slot at zero, and that zero still counts in the
    // averages.
    if (r->stat_counter >= 5 && fix.chan_state[ch] > 3) {
      const int i = (r->stat_counter - 5) % 10;
      r->values[i] = fix.chan_value[ch];
      const int level = fix.chan_level[ch] - 3;
      r->levels[i] = static_cast<uint8_t>(level > 0 ? level : 0);
    }
    if (r->stat_counter > 13) {
      double a = 0;
      // Ten values give nine steps between neighbours, hence the division by 9.
      for (int i = 0; i < 9; ++i) a += std::fabs(static_cast<double>(r->values[i + 1]) - r->values[i]);
      a /= 9.0;
      double m = 0;
      for (uint8_t l : r->levels) m += l;
      m /= 10.0;
      double s = 0;
      // Spread over all ten slots: five levels of 42 and five of 44 give mean 43 and deviation 1,
      // written as 4300 and 100.
      for (uint8_t l : r->levels) s += (l - m) * (l - m);
      s = std::sqrt(s / 10.0);
      WriteReport("$PNVQ%03d,%d,%d,%d,%d,%d,%d,%d", 815, r->test_sv, static_cast<int>(SecondsSince(r->reference_tick)),
                  static_cast<int>(Dsp_Get_Status15(Dsp_Get_Link()) * 0.015625 * 100),
                  static_cast<int>(r->values[9] * 10.416666666666666), static_cast<int>(a * 10.416666666666666),
                  static_cast<int>(m * 100), static_cast<int>(s * 100));
      r->flags &= static_cast<uint16_t>(~0x08);
      r->reference_tick = now;
      r->phase = 0;
    }
  }
  // Reached in the same call that finishes the last stage; the 0 returned then makes the caller
  // reset the record.
  if (r->flags == 0) {
    WriteReport("$PNVQ%03d", 812);
    ce::Sleep(20);
  }
  return r->flags;
}

void Host_Init_Report_State() {
  HostReportState* r = Host_Report_State();
  uint16_t pending = r->flags;
  // Ends a test caught past its acquisition stage: 0x0E stays whole, but 0x0C becomes 0.
  Host_Fix_Test_Flags(&pending);
  const uint8_t command_sv = r->command_sv;
  const uint16_t step_bits = r->step_bits;
  std::memset(r, 0, sizeof *r);
  r->flags = pending;
  r->command_sv = command_sv;
  r->step_bits = step_bits;  // the acquisition-time test survives the restart it triggers
  *Dsp_Get_Cfg_Words() = DspCfgWords{};
  r->start_flag = 1;
}

void Host_Clear_Start_Flag() { Host_Report_State()->start_flag = 0; }
uint8_t Host_Get_Start_Flag() { return Host_Report_State()->start_flag; }
