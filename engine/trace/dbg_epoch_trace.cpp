/*
 * Writes one epoch's diagnostic text to the host. Dbg_Write_Epoch_Trace sets up two text rings and
 * then runs the report lines, the sentences and the orbit lines in that order; each adds text
 * through Room, and Flush passes the collected block to Host_Write_Trace. DbgTraceState carries
 * over from epoch to epoch which report times were already traced and which satellite's ephemeris
 * words went out last.
 */
#include "engine/trace/dbg_epoch_trace.h"

#include <cstdlib>
#include <cstring>

#include "engine/store/aid_store.h"
#include "engine/trace/dbg_trace_lines.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/base/engine_state.h"
#include "engine/link/host_services.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/stages/restore_stage.h"

namespace {

DbgTraceState& Trace() { return *Engine_Block<DbgTraceState>(); }
DbgSentRecord& Sent() { return *Engine_Block<DbgSentRecord>(); }

// Longest line or sentence the trace writes (an "RMCH" line is about 150 characters).
constexpr uint32_t kRoomPerLine = 320;

struct TraceRings {
  DspLink* link;
  TextRing compose;
  TextRing collect;
};

// Moves the composed text into the collect ring, sends it as one block and re-initialises both
// rings for the next one. With nothing composed, the host is not called.
void Flush(TraceRings* t) {
  Txt_Copy_Ring(&t->compose, &t->collect);
  const uint32_t n = Txt_Get_Count(&t->collect);
  if (n != 0) Host_Write_Trace(t->link, reinterpret_cast<const char*>(t->collect.read.load()), n);
  Txt_Init_Ring(&t->compose, kDbgTraceBuf);
  Txt_Init_Ring(&t->collect, kDbgTraceBuf);
}

// Flushes early when the next line might not fit: the rings never wrap onto unsent text.
TextRing* Room(TraceRings* t) {
  // kDbgTraceBuf is 2560 bytes, so 320 are kept in reserve. Call this once for every line, since
  // the check covers a single line only.
  if (Txt_Get_Free(&t->compose) < kRoomPerLine) Flush(t);
  return &t->compose;
}

// The mask as Dsp_Send_SV_Mask would send it now.
bool KeptMask(const DspCtlState* ctl, uint32_t* mask) {
  if (Dsp_Get_Sent_SV_Mask(mask) == 0) return false;
  int bits = 0;
  // Each pass clears the lowest set bit, so the loop runs once per satellite: 1011 becomes 1010,
  // 1000, then 0, giving 3.
  for (uint32_t m = *mask; m != 0; m &= m - 1) ++bits;
  // all_sv takes precedence over control_mode. A mask reduced to 0 still returns true and is
  // traced as 0; only a mask that was never sent returns false.
  if (ctl != nullptr && ctl->all_sv != 0) {
    if (bits < 2) *mask = 0;
  } else if (ctl != nullptr && ctl->control_mode != 0) {
    *mask = 0;
  }
  return true;
}

void ReportLines(TraceRings* t, EngineContext* ctx) {
  const DspChanRaw* raw = ctx->chan_raw;
  // Until the first trace is complete the stored time means nothing, so the line is written
  // regardless; later, a report with an unchanged time is not repeated.
  if (Trace().traced == 0 || raw->time != Trace().raw_time) {
    Dbg_Put_DBRM(Room(t), raw);
    Trace().raw_time = raw->time;
  }
  if (ctx->sbas_msgs->count != 0) Dbg_Put_DBWA(Room(t), ctx->sbas_msgs);
  Flush(t);

  const DspSubframeSet* sf = ctx->subframes;
  if (Trace().traced == 0 || sf->time != Trace().subframe_time) {
    Dbg_Put_DBSF(Room(t), sf);
    Trace().subframe_time = sf->time;
  }
  Dbg_Put_DBTT(Room(t), ctx->timing);
  auto* prog = static_cast<DbgChanProg*>(std::calloc(1, sizeof(DbgChanProg)));
  if (prog != nullptr && Dsp_Get_Sent_Chan_Prog(prog) != 0) Dbg_Put_DBAA(Room(t), prog, ctx->sbas_geo_sel);
  std::free(prog);
  uint32_t mask = 0;
  if (KeptMask(ctx->ctl, &mask)) Dbg_Put_DBCR(Room(t), mask);
  if ((t->link->event_bits & kEvtCh48Trace) != 0) {
    Dbg_Put_DSPTP(Room(t), t->link->raw.ch48);
    // Clearing the bit keeps the same event from being traced again next epoch; the other event
    // bits stay as they are.
    t->link->event_bits = static_cast<uint16_t>(t->link->event_bits & ~kEvtCh48Trace);
  }
  Flush(t);
}

void Sentences(TraceRings* t, EngineContext* ctx, const DbgNavStates* nav) {
  // The search resumes after the satellite used last, so successive epochs rotate through them:
  // after 7 it starts at 8, after 32 at 1.
  const int from = Trace().eph_sv >= 32 ? 1 : Trace().eph_sv + 1;
  const int sv = Dbg_Next_Eph_SV(nav->eph_state, from);
  RawEphRecord eph;
  if (sv != 0 && Core_Get_Eph_Words(sv, &eph) == 1) Dbg_Put_PNVQ710(Room(t), sv, &eph);
  // Advances even when the words could not be read, so that one satellite cannot hold up the
  // rotation. With none found, the old position is kept.
  if (sv != 0) Trace().eph_sv = static_cast<uint8_t>(sv);
  Dbg_Put_PNVQDBG(Room(t), ctx->timing->tick);
  Dbg_Put_PNVQDB2(Room(t));
  Dbg_Put_PNVQEPH(Room(t), nav);
  Dbg_Put_PNVQALM(Room(t), nav);
  uint8_t kinds[32];
  for (int i = 0; i < 32; ++i) kinds[i] = static_cast<uint8_t>(Nav_Get_SV_Change_Kind(i + 1));
  Dbg_Put_MMAN(Room(t), kinds);
}

void OrbitLines(TraceRings* t, EngineContext* ctx, const DbgNavStates* nav) {
  static constexpr int kGroups[3][2] = {{1, 16}, {17, 25}, {26, 32}};
  const AidStore* aid = ctx->aid;
  for (const auto& g : kGroups) {
    // Each group of satellites starts a fresh block. The first flush also sends the pending
    // sentences, which is why it comes before the null check; the caller's final flush sends the
    // last group.
    Flush(t);
    if (aid == nullptr) continue;
    for (int sv = g[0]; sv <= g[1]; ++sv) Dbg_Put_DORB(Room(t), sv, sv, aid->eph_state, aid->eph, nav);
  }
}

}  // namespace

DbgTraceState* Dbg_Get_Trace_State() { return &Trace(); }

DbgSentRecord* Dbg_Get_Sent_Record() { return &Sent(); }

int Dsp_Get_Sent_Chan_Prog(DbgChanProg* out) {
  if (out == nullptr || Sent().prog_sent == 0) return 0;
  *out = Sent().prog;
  return 1;
}

int Dsp_Get_Sent_SV_Mask(uint32_t* mask) {
  if (mask == nullptr || Sent().mask_sent == 0) return 0;
  *mask = Sent().mask;
  return 1;
}

void Dbg_Write_Epoch_Trace(EngineContext* ctx) {
  auto* compose_buf = static_cast<uint8_t*>(std::malloc(kDbgTraceBuf));
  auto* collect_buf = static_cast<uint8_t*>(std::malloc(kDbgTraceBuf));
  // If either buffer is missing the epoch goes untraced and the remembered state stays unchanged;
  // the frees below accept null.
  if (compose_buf != nullptr && collect_buf != nullptr) {
    TraceRings t;
    t.link = Dsp_Get_Link();
    t.compose.start = compose_buf;
    t.collect.start = collect_buf;
    Txt_Init_Ring(&t.compose, kDbgTraceBuf);
    Txt_Init_Ring(&t.collect, kDbgTraceBuf);
    DbgNavStates nav;
    std::memset(&nav, 0, sizeof nav);
    Nav_Get_SV_States(ctx->nav, nav.eph_state, nav.eph_age, nav.alm_state);
    ReportLines(&t, ctx);
    Sentences(&t, ctx, &nav);
    OrbitLines(&t, ctx, &nav);
    Flush(&t);
    // Set last, because ReportLines reads it to recognise the first trace.
    Trace().traced = 1;
  }
  std::free(compose_buf);
  std::free(collect_buf);
}
