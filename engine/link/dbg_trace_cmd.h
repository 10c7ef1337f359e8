// Trace lines of the commands sent to the baseband and the closing of trace lines and reports.
#pragma once
#include <cstdint>

#include "engine/link/text_ring.h"

struct DspLink;
struct DspPort;

// Closes a trace line begun at start (the position after '#'): blank, '&', sum, CR LF.
void Dbg_End_Line(TextRing* ring, uint8_t* start);
// Closes a report text: "*", XOR, CR LF and a zero; capacity is the text buffer size. 1, or 0.
int Dbg_Close_Report(char* text, uint32_t capacity);
void Dsp_Trace_Comd(DspLink* link, DspPort* port, const char* name, uint32_t value);
void Dsp_Trace_Comd_Args(DspLink* link, DspPort* port, const char* name, int count, const uint32_t* values);
