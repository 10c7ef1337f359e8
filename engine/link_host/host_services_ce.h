// Host services of the engine on the platform layer: named mutex slots, the baseband
// port's write path and line settings, sleeping, calendar time and text conversion.
#pragma once
#include <cstdint>

#include "ce/types.h"
#include "engine/link/dsp_link.h"
#include "engine/link/host_services.h"

constexpr int kHostMutexBinQ = 0;    // "NVQ_MUTEX_BIN_Q"
constexpr int kHostMutexMsgCnt = 1;  // "NVQ_MUTEX_MSG_CNT"
constexpr int kHostMutexSlots = 3;   // slot 2 "NVQ_MUTEX_RESERVE_2"

struct HostServices {
  ce::HANDLE dsp_port = ce::INVALID_HANDLE_VALUE;  // the baseband port, opened by the start-up
  ce::HANDLE mutex[kHostMutexSlots] = {};
};

int Host_Create_Mutex(HostServices* host, int slot);
// True when the slot holds a mutex.
bool Host_Has_Mutex(const HostServices* host, int slot);
void Host_Lock_Mutex(HostServices* host, int slot);
void Host_Unlock_Mutex(HostServices* host, int slot);
int Host_Close_Mutex(HostServices* host, int slot);

// Fills the platform operations of a link record: port writes and line settings on
// host->dsp_port, sleeping and the tick on the device clock, the frame queue under
// "NVQ_MUTEX_BIN_Q". The caller adds the engine's message posting, message count, host
// callback and trace sink.
DspHostIo Host_Dsp_Io(HostServices* host);

// Calendar record: the usual broken-down time, nine 32-bit fields.
struct HostCalRecord {
  int32_t second, minute, hour, day, month, year, weekday, yearday, daylight;
};

int Host_Get_UTC_Time(HostCalTime* out, uint32_t* word);
// The platform's UTC clock as Unix seconds and milliseconds; 1, or 0 when it cannot be read.
int Host_Get_UTC_Seconds(int64_t* seconds, double* millis);
void Host_Split_Time(int64_t seconds, HostCalRecord* out);
void Host_Local_Time(int64_t seconds, HostCalRecord* out);
int64_t Host_Make_Time(const HostCalRecord* local);

// Text conversion: 1, or 0 without converting when the result (terminator included) needs
// more than the capacity. Narrow text is taken as Latin-1; characters outside ASCII become '?'
// on the way back.
int Host_To_Wide(const char* text, char16_t* out, uint32_t capacity);
int Host_To_Narrow(const char16_t* text, char* out, uint32_t capacity);

// Closes a report text and passes it to the trace sink.
int Dbg_Put_Report(DspLink* link, const char* text);
