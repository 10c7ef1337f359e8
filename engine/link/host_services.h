// Host services of the engine: the baseband port's write path and line, sleeping,
// calendar time, and the trace sink.
#pragma once
#include <cstdint>

struct DspLink;
struct DspPort;

struct HostCalTime {
  uint16_t year;  // years since 1900
  uint8_t month;  // 0-11
  uint8_t day;    // 1-31
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint16_t millisecond;
};

// Writes all bytes to the baseband port: 0, or -1 when the port is not open, a write fails,
// or the port takes nothing for too long.
int Host_Write_Dsp(DspLink* link, const uint8_t* bytes, uint32_t length);
int Host_Set_Dsp_Line(DspLink* link, uint32_t baud, int flow);
void Host_Sleep(DspLink* link, uint32_t ms);
void Host_Sleep_1ms(DspLink* link);
int Host_Write_Trace(DspLink* link, const char* text, uint32_t length);
// Output pump of both baseband ports.
void Dsp_Flush_Output(DspLink* link, DspPort* port);
