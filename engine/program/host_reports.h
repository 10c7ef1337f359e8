// Host report state: the test-report sequence of command 810, the engine's start flag and
// the per-run control values that every engine initialisation resets.
#pragma once

#include <cstdint>

struct HostReportState {
  uint16_t flags;      // 0x01 settings echo, 0x02 acquisition time, 0x04 lock time, 0x08 signal statistics
  uint8_t command_sv;  // SV given with the command
  uint8_t test_sv;
  uint8_t phase;         // 0 or 1
  uint16_t step_bits;    // 0x04: the restart of the acquisition-time test was made
  uint8_t fixed_search;  // read by the channel programme
  uint32_t reference_tick;
  int8_t stat_counter;  // -1..20
  uint8_t levels[10];
  int32_t values[10];
  uint8_t start_flag;  // set at every initialisation, cleared after the first epoch with output
};

HostReportState* Host_Report_State();

// Clears invalid flag combinations (0x04 without 0x02, 0x08 without 0x04); true when it changed them.
bool Host_Fix_Test_Flags(uint16_t* flags);
int Host_Start_Test_Report(uint16_t flags, uint8_t sv);
int Host_Reset_Test_Report();
bool Host_Test_Report_Pending();
// Handles the lowest pending flag; the flags that remain (0 when done, 0xFFFF when the
// test SV has no channel).
int Host_Put_Test_Report();
void Host_Init_Report_State();
void Host_Clear_Start_Flag();
uint8_t Host_Get_Start_Flag();
