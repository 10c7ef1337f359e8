// The two baseband link ports, their rings and the frame parser.
#pragma once
#include <cstdint>

#include "engine/link/text_ring.h"

struct DspLink;
struct DspPort;

// Output pump / input hook of a port.
using DspPortHook = void (*)(DspLink* link, DspPort* port);
// Frame handler: called with the frame's first byte (its 0x04) inside the input ring.
using DspFrameHandler = void (*)(DspLink* link, uint8_t* frame_start, DspPort* port, uint32_t length);

constexpr uint32_t kDspPort0Tag = 0x4240;
constexpr uint32_t kDspPort1Tag = 0x4220;
constexpr uint32_t kDspPort0Flags = 0x10006;
constexpr uint32_t kDspPort1Flags = 0x7;
constexpr uint32_t kDspPortFlagChnlTrace = 0x40000;  // port takes a copy of the "CHNLCTRL" line
constexpr uint32_t kDspPort0InSize = 4;
constexpr uint32_t kDspPort0OutSize = 4;
constexpr uint32_t kDspPort1InSize = 2048;
constexpr uint32_t kDspPort1OutSize = 1024;
// Filler that completes a frame cut short at a quiet line: no frame starts with it.
constexpr uint8_t kDspQuietFill = 0x00;
constexpr uint32_t kDspQuietFillMax = 2;  // bytes a short frame may lack and still be mended
// The reader's wait for a byte before it takes the line for quiet: a burst of reports has ended.
constexpr uint32_t kDspReadWaitMs = 50;
// Its wait while the processor boots: its answers come as single frames within milliseconds of
// each command, and at the slowest line (38400 bit/s) a frame's bytes follow each other within a
// third of a millisecond. An answer that lost a byte is completed and mended this long after its
// last byte came. Only up to kDspBootQuietMaxBaud: above it a link check's answer comes as soon as
// the mend, and the reader keeps its usual wait.
constexpr uint32_t kDspBootQuietMs = 4;
constexpr uint32_t kDspBootQuietMaxBaud = 230400;
constexpr uint8_t kDspHeadWhole = 0xFF;  // a frame that came with its whole head

struct DspPort {
  TextRing* in = nullptr;   // bytes received from the baseband
  TextRing* out = nullptr;  // bytes waiting to be sent
  DspPortHook output_cb = nullptr;
  DspPortHook input_cb = nullptr;
  uint32_t tag = 0;
  uint32_t flags = 0;
  // Frame parser state (reader thread only).
  uint8_t start_pattern[8] = {};
  uint8_t end_pattern[4] = {};
  uint8_t* frame_start = nullptr;  // null while hunting for a start
  uint32_t match_pos = 0;
  DspFrameHandler handler = nullptr;
  uint8_t len_lo = 0;
  uint8_t len_hi = 0;
  // The place (0-3) of the head byte that the frame being counted lost on the line, or
  // kDspHeadWhole; the handler reads it.
  uint8_t head_lost = kDspHeadWhole;
  // Where the last frame found by a head that lost a byte began: a rescan of that frame, when it
  // ran into the next, does not find it again (cleared by a frame found by its marks).
  uint8_t* short_begin = nullptr;
};

// No-op port hook.
void Core_Null_Hook(DspLink* link, DspPort* port);

int Dsp_Init_Port_Table(DspLink* link);
int Dsp_Set_Port_IO(DspLink* link, int index, DspPortHook output_cb, DspPortHook input_cb, uint32_t tag);
DspPort* Dsp_Get_Port(DspLink* link, int index);
int Dsp_Get_Port_Index(const DspLink* link, const DspPort* port);
DspPort* Dsp_Find_Port(DspLink* link, uint32_t mask);
void Dsp_Clear_Port_IO(DspLink* link);
void Dsp_Set_Port_Framing(DspPort* port, const uint8_t start_pattern[8], const uint8_t end_pattern[4],
                          DspFrameHandler handler);
int Dsp_Init_Ports(DspLink* link);

// One parser step for a byte already stored in the port's input ring; 1 when it completed a binary frame. A
// binary frame that does not end in CR LF sends the hunt for a start back to the byte after its start.
int Dsp_Parse_Byte(DspLink* link, DspPort* port, uint8_t byte);

// Reader path: stores received bytes in port 1's input ring and parses them; *taken gets the
// count taken. Posts one message 101 when a frame completed in link state 0 or 5. 0, or -1.
int Dsp_Rx_Bytes(DspLink* link, const uint8_t* bytes, uint32_t count, uint32_t* taken);

// Reader path, when a read waited in vain after bytes had come: the line fell quiet at the end of
// a burst. A length-framed frame still one or two bytes short of its counted length lost them on
// the line and is completed with filler (kDspQuietFill), as the next burst's first bytes would
// complete it a second later (while the processor boots too: its answers); then, with the link
// running, line_quiet is set and one message 102 posted. Once per quiet spell; call under the
// packet-queue mutex.
void Dsp_Line_Quiet(DspLink* link);
// The reader's wait for a byte (ms) before it takes the line for quiet: kDspBootQuietMs while the
// processor boots on a line up to kDspBootQuietMaxBaud, kDspReadWaitMs otherwise.
uint32_t Dsp_Reader_Wait_Ms(const DspLink* link);
