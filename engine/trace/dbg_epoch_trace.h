// The per-epoch diagnostic trace handed to the host trace sink.
#pragma once
#include <cstdint>

struct EngineContext;
struct DbgChanProg;

// What the trace remembers between epochs.
struct DbgTraceState {
  uint8_t traced;          // 1 after the first trace
  uint32_t raw_time;       // channel-report time of the last trace
  uint32_t subframe_time;  // subframe time of the last trace
  uint8_t eph_sv;          // SV of the last "PNVQ710," sentence, 0 none
};

constexpr uint32_t kDbgTraceBuf = 2560;

DbgTraceState* Dbg_Get_Trace_State();

// The channel programme and the requested SV mask last sent to the baseband; their sender
// (the program's channel programme) keeps them here for the trace.
struct DbgSentRecord;
DbgSentRecord* Dbg_Get_Sent_Record();
// The programme and mask last sent; 0 when none.
int Dsp_Get_Sent_Chan_Prog(DbgChanProg* out);
int Dsp_Get_Sent_SV_Mask(uint32_t* mask);
// Composes the epoch's lines and sentences and hands them block by block to Host_Write_Trace.
void Dbg_Write_Epoch_Trace(EngineContext* ctx);
