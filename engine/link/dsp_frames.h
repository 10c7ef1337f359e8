// Received frames: the queue from reader to engine thread, the per-channel receive buffers,
// frame checks and dispatch.
#pragma once
#include <cstdint>

#include "engine/link/dsp_packet.h"

struct DspLink;
struct DspPort;

// Pointer queue with its control record.
struct PqControl {
  PqControl* next_free = nullptr;
  uint8_t** base = nullptr;
  uint8_t** end = nullptr;
  uint32_t read = 0;
  uint32_t write = 0;
  uint16_t count = 0;
  uint16_t capacity = 0;
};
constexpr uint16_t kDspFrameQueueLen = 72;
// A queued frame that lost the head byte at `lost` (a mark or a length byte): its start is that of
// the head bytes that came.
struct DspShortHead {
  uint8_t* start;
  uint8_t lost;
};
constexpr uint32_t kDspShortHeads = 8;  // such frames the queue holds at once
constexpr int kPqFull = 30;

PqControl* Pq_Create(DspLink* link, uint8_t** array, uint16_t n);
int Pq_Push(DspLink* link, PqControl* q, uint8_t* pointer);
uint8_t* Pq_Pop(DspLink* link, PqControl* q);

// Per-channel receive buffers (channels 20-48).
struct DspRawReports {
  uint8_t ch20_flag;
  uint8_t ch20[4];
  uint8_t ch29_flag;
  uint8_t ch29[6];  // an answer: code or stage, its mark, and a link check's held count
  uint8_t ch40_flag;
  uint8_t ch40[8];
  uint16_t ch41_pending;
  uint8_t ch41[16][48];
  uint8_t ch42_flag;
  uint8_t ch42[9];
  uint16_t ch43_pending;
  uint8_t ch43[16][46];
  uint8_t ch44_flag;
  uint8_t ch44[10];
  uint8_t ch46_flag;
  uint8_t ch46[35];
  uint8_t ch48[10];  // survives the per-epoch clearing
};

// Channel 47 sub-kind buffers and the ready counter.
struct DspSubKindBuffers {
  uint8_t sk4[4], sk5[2], sk6[6], sk7[4], sk8[4], sk9[12], sk10[6], sk11[6], sk12[14], sk13[12], sk15[4];
  uint8_t sk16[16];
  uint8_t ready_count;
};

// Wait bits (outstanding requests) and event bits.
enum : uint16_t {
  kWaitClock = 0x0001,
  kWaitRxCfg1 = 0x0002,
  kWaitAck2 = 0x0004,
  kWaitRxCfg2 = 0x0010,
  kWaitChunk = 0x0020,
  kWaitChunkAgain = 0x0040,
  kWaitDivisors = 0x0080,
  kWaitBaud = 0x0100,
  kWaitStart = 0x0200,
  kWaitDownloadStart = 0x0400,
  kWaitAck5 = 0x0800,
  kWaitAck27 = 0x1000,
  kWaitLinkCheck = 0x4000,
};
enum : uint16_t {
  kEvtSk4 = 0x0001,
  kEvtSk5 = 0x0002,
  kEvtSk6 = 0x0004,
  kEvtSk7 = 0x0008,
  kEvtSk8 = 0x0010,
  kEvtSk9 = 0x0020,
  kEvtSk10 = 0x0040,
  kEvtSk11 = 0x0080,
  kEvtSk12 = 0x0100,
  kEvtSk15 = 0x0200,
  kEvtSk13 = 0x1000,
  // channel 48 status block
  kEvtCh48Sbas = 0x0004,
  kEvtCh48Trace = 0x0100,
  kEvtCh48Epoch = 0x0800,
};

int Dsp_Init_Frame_Queue(DspLink* link);
void Dsp_Queue_Frame(DspLink* link, uint8_t* frame_start, DspPort* port, uint32_t length);
void Dsp_Process_Frames(DspLink* link);
int Dsp_Dispatch_Frame(DspLink* link, DspPort* port, const DspPacket* p);
int Dsp_Store_Report(DspLink* link, uint8_t channel, uint32_t length, const uint8_t* payload);
// Clears the channel buffers, keeping channel 48's block.
void Dsp_Clear_Raw_Reports(DspRawReports* raw);
// Clears the sub-kind buffers, keeping the first 8 bytes of sub-kind 16.
void Dsp_Clear_Sub_Kinds(DspSubKindBuffers* sk);
