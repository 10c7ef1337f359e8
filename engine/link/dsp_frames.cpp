#include "engine/link/dsp_frames.h"

#include <cstring>

#include "engine/base/le_bytes.h"
#include "engine/link/dsp_answer_mend.h"
#include "engine/link/dsp_chan_mend.h"
#include "engine/link/dsp_frame_mend.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_nav_partial.h"
#include "engine/link/dsp_report_heads.h"

namespace {

void Lock(DspLink* link) {
  if (link->io.lock_queue != nullptr) link->io.lock_queue(link->io.user);
}
void Unlock(DspLink* link) {
  if (link->io.unlock_queue != nullptr) link->io.unlock_queue(link->io.user);
}

// Copies n bytes starting at p inside the ring, wrapping at its end.
void CopyFromRing(const TextRing* ring, const uint8_t* p, uint8_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = *p++;
    if (p >= ring->end) p = ring->start;
  }
}

// Copies a payload into a buffer of the given size: at most the buffer, the rest of the buffer zeroed.
void CopyBounded(uint8_t* dst, uint32_t size, const uint8_t* src, uint32_t len) {
  const uint32_t n = len < size ? len : size;
  std::memcpy(dst, src, n);
  if (n < size) std::memset(dst + n, 0, size - n);
}

// A processor that runs its program scrambles all it sends, the answer to a link check too: a
// boot that asks a processor left running (after a link loss) reads its answer descrambled.
bool IsRunningLinkAnswer(const DspPacket* p, uint32_t plen) {
  if ((Dsp_Packet_Id(p) & 0xFF) != kDspAnswerChannel || plen < 2 || p->payload[1] == kDspLinkCheckMark) return false;
  uint8_t second = p->payload[1];
  Dsp_Descramble(&second, 1);
  return second == kDspLinkCheckMark;
}

void ForgetBurstCount(DspLink* link);

// The open burst's TOW count for a navigation-word report of `channel` (descrambled), or none:
// not learnt, or the channel reported since it was learnt (the report is of a burst after).
const uint32_t* BurstCount(DspLink* link, uint8_t channel) {
  if (channel < kDspChannels && ((link->burst_count_channels >> channel) & 1u) != 0) ForgetBurstCount(link);
  return link->burst_count_known != 0 ? &link->burst_count : nullptr;
}

// A navigation-word report taken (descrambled): its channel reported in the open burst, and a
// HOW that came certain gives the burst's TOW count.
void NoteBurstCount(DspLink* link, const uint8_t payload[kDspNavWordPayload]) {
  const uint8_t channel = payload[0];
  if (channel >= kDspChannels) return;
  BurstCount(link, channel);
  link->burst_count_channels = static_cast<uint16_t>(link->burst_count_channels | (1u << channel));
  if ((Dsp_Get_U16(payload + kDspNavWordMaskAt) & kDspNavWordHowFlag) != 0) return;
  link->burst_count = Dsp_Nav_Word_Count(payload);
  link->burst_count_known = 1;
}

// A subframe takes six seconds to arrive and its report comes in the first burst after it: a
// measurement report of the channel from an epoch at most this long (ms) before the burst's was
// made while the subframe was coming in.
constexpr uint32_t kChannelSvSpanMs = 4000;

// The SV that `channel` tracked while the subframe of its navigation-word report in the open
// burst came in: the SV of the channel's last measurement report, when that report's epoch lies
// before the burst's and within kChannelSvSpanMs of it. False when the burst's time or such a
// report is not known.
bool TrackedSv(const DspLink* link, uint8_t channel, DspNavChannelSv* out) {
  if (channel >= kDspChannels) return false;
  uint32_t burst = 0;
  if (link->raw.ch40_flag != 0) {
    burst = Dsp_Get_U32(link->raw.ch40 + 1);
  } else if (link->reports != nullptr && link->reports->status_flag != 0 && link->reports->ready == 0) {
    burst = link->reports->status_time;
  } else {
    return false;
  }
  const DspChanTrack& t = link->chan_tracks[channel];
  const int32_t before = static_cast<int32_t>(burst - t.time);
  if (t.valid == 0 || t.sv == 0 || before <= 0 || before > static_cast<int32_t>(kChannelSvSpanMs)) return false;
  *out = DspNavChannelSv{channel, t.sv};
  return true;
}

// Whether a frame read to its counted length came one byte short in its payload and check byte:
// its CR LF one place early; or its CR there and the next frame's byte after it (its LF lost too);
// or its LF right after the check byte (its CR lost too), unless a CR stands there (two bytes
// short).
bool OneByteShort(const uint8_t tail[3], const uint8_t* payload, uint32_t plen) {
  if (tail[0] == '\r') return true;
  return tail[0] == '\n' && payload[plen - 1] != '\r';
}

// A navigation-word report that arrived one or two bytes short (its CR LF one place early, the
// next frame's first byte where its LF belongs, or one byte short and its CR or LF lost too; or
// its CR where its check byte belongs and its LF after it) is mended when its check byte and its
// words' parity tell the one lost byte and its place (two lost bytes: when every reading of them
// is one report); failing that, the words that every reading of it gives are kept and the others
// flagged (the readings that are readings of the SV's kept reception of the subframe too, when
// any are; those of the SV its channel tracked, when its SV byte is in doubt). Its payload is then in `payload`;
// counted as mended or as read in part. One that no reading mends or reads in part before its burst's TOW count is
// known is held for it (*held); one that leaves words 3-10 in doubt otherwise is kept for the SV's next reception of
// the subframe.
bool MendShortNavWords(DspLink* link, DspPacket* desc, const uint8_t tail[3], uint8_t* payload, uint32_t plen,
                       bool* held) {
  if (plen != kDspNavWordPayload || Dsp_Packet_Id(desc) != kDspIdBase + kDspNavWordChannel) return false;
  if (Dsp_Get_Link_State(link) == kDspLinkBooting) return false;  // no reports while booting
  uint32_t lost = 0;
  if (payload[kDspNavWordPayload - 1] == '\r' && tail[0] == '\n') {
    lost = 2;
  } else if (OneByteShort(tail, payload, plen)) {
    lost = 1;
  } else {
    return false;
  }
  uint8_t check = 0;
  DspNavWordDoubt doubt{};
  DspNavKeptFrame keep{};        // the frame, when words 3-10 stay in doubt
  uint8_t channel = payload[0];  // its first byte that came
  Dsp_Descramble(&channel, 1);
  const uint32_t* count = BurstCount(link, channel);
  DspNavChannelSv tracked{};
  const bool sv_known = TrackedSv(link, channel, &tracked);
  if (lost == 1 && Dsp_Mend_Nav_Word_Frame(desc->head, payload, payload, &check, count) == 1) {
    desc->check = check;
    ++link->frames_mended;
  } else if (Dsp_Read_Nav_Word_Frame_In_Part(desc->head, payload, lost, payload, &doubt, count, &link->nav_doubts,
                                             &keep, sv_known ? &tracked : nullptr) == 1) {
    // Words in doubt between a few readings may be settled by the SV's last reception.
    Dsp_Descramble(payload, plen);
    Dsp_Settle_Nav_Doubts(&link->nav_doubts, payload, doubt);
    const uint8_t mask[2] = {payload[kDspNavWordMaskAt], payload[kDspNavWordMaskAt + 1]};
    Dsp_Scramble(payload, plen);
    desc->check = Dsp_Calc_Xor(desc, plen);
    if (mask[0] == 0 && mask[1] == 0) {
      ++link->frames_mended;
    } else {
      ++link->frames_read_in_part;
    }
  } else {
    // Before the burst's TOW count is known the report waits for it, as it came.
    if (held != nullptr && count == nullptr && link->short_nav_count < kDspShortNavFrames) {
      DspShortNavFrame& f = link->short_nav[link->short_nav_count++];
      std::memcpy(f.head, desc->head, sizeof f.head);
      std::memcpy(f.arrived, payload, sizeof f.arrived);
      std::memcpy(f.tail, tail, sizeof f.tail);
      *held = true;
      return false;
    }
    Dsp_Keep_Nav_Frame(&link->nav_doubts, keep);
    return false;
  }
  Dsp_Keep_Nav_Frame(&link->nav_doubts, keep);
  desc->cr = '\r';
  desc->lf = '\n';
  return true;
}

// An answer of the booting processor that arrived one byte short (the frame counted its length
// and took one byte more: the next frame's first, or the filler of a quiet line) is mended when
// one reading of it holds.
bool MendShortAnswer(DspLink* link, DspPacket* desc, const uint8_t tail[3], uint8_t* payload, uint32_t plen) {
  if (plen != kDspAnswerPayload || Dsp_Get_Link_State(link) != kDspLinkBooting) return false;
  uint8_t arrived[kDspAnswerFrame];
  std::memcpy(arrived, desc->head, 6);
  std::memcpy(arrived + 6, payload, kDspAnswerPayload);
  std::memcpy(arrived + 6 + kDspAnswerPayload, tail, 3);
  if (Dsp_Mend_Answer_Frame(arrived, payload) == 0) return false;
  desc->head[4] = static_cast<uint8_t>(kDspIdBase + kDspAnswerChannel);
  desc->head[5] = static_cast<uint8_t>((kDspIdBase + kDspAnswerChannel) >> 8);
  desc->check = Dsp_Calc_Xor(desc, plen);
  desc->cr = '\r';
  desc->lf = '\n';
  ++link->answers_mended;
  return true;
}

// Keeps a channel measurement frame (scrambled as received) for its burst's timing report.
void KeepChanFrame(DspLink* link, const DspPacket* desc, const uint8_t* payload, uint8_t whole) {
  DspShortChanFrame& f = link->short_chan[link->short_chan_count++];
  std::memcpy(f.head, desc->head, sizeof f.head);
  std::memcpy(f.arrived, payload, sizeof f.arrived);
  f.whole = whole;
}

// A channel measurement report that arrived one byte short (its CR or LF lost too, or not) is
// kept until its burst's timing report tells its epoch's time, which the mend needs (the report
// intake settles it).
bool HoldShortChanFrame(DspLink* link, const DspPacket* desc, const uint8_t tail[3], const uint8_t* payload,
                        uint32_t plen) {
  if (plen != kDspChanMeasPayload || !OneByteShort(tail, payload, plen)) return false;
  if (Dsp_Packet_Id(desc) != kDspIdBase + kDspChanMeasChannel) return false;
  if (Dsp_Get_Link_State(link) == kDspLinkBooting || link->short_chan_count >= kDspShortChanFrames) return false;
  KeepChanFrame(link, desc, payload, 0);
  return true;
}

// A channel measurement frame that came whole but for its CR, its LF or an id byte: kept, its
// id set right, until its burst's timing report, which takes it when it follows its channel's
// history (a frame the next burst's first byte completed is of an epoch before).
bool HoldWholeChanFrame(DspLink* link, const DspPacket* desc, const uint8_t* payload) {
  if (link->short_chan_count >= kDspShortChanFrames) return false;
  KeepChanFrame(link, desc, payload, 1);
  return true;
}

// A report whose CR or LF was lost on the line, or a byte of its id, while its payload and check
// byte came whole and the check byte holds. A lost CR or LF leaves the check byte in its place
// and the LF where the CR belongs, or the CR and then the byte that completed the counted length.
// A lost id byte leaves CR LF one place early, the id's other byte (the channel, or the id's high
// byte) and the payload's first byte in the id's place: a channel measurement or navigation-word
// report has a length of its own, which tells the channel. A check byte that is CR, or an id
// that is whole, leaves the frame to the mends of a frame one byte short. On true the frame is
// whole in desc and payload, and `filled` tells whether the quiet line's filler completed it.
bool WholeButForEnds(DspPacket* desc, const uint8_t tail[3], uint8_t* payload, uint32_t plen, bool* filled) {
  if (desc->head[0] != kDspMark0 || desc->head[1] != kDspMark1) return false;
  *filled = tail[2] == kDspQuietFill;
  const bool cr_lost = tail[0] != '\r' && tail[1] == '\n';
  const bool lf_lost = tail[1] == '\r' && tail[2] != '\n';
  if (cr_lost || lf_lost) {
    if (Dsp_Calc_Xor(desc, plen) != tail[0]) return false;
    desc->check = tail[0];
  } else {
    if (tail[0] != '\r' || tail[1] != '\n') return false;
    uint8_t channel = 0;
    if (plen == kDspChanMeasPayload) {
      channel = kDspChanMeasChannel;
    } else if (plen == kDspNavWordPayload) {
      channel = kDspNavWordChannel;
    } else {
      return false;
    }
    const uint16_t id = static_cast<uint16_t>(kDspIdBase + channel);
    const uint8_t low = static_cast<uint8_t>(id), high = static_cast<uint8_t>(id >> 8);
    if (Dsp_Packet_Id(desc) == id || (desc->head[4] != low && desc->head[4] != high)) return false;
    DspPacket whole = *desc;
    uint8_t moved[kDspMaxRxPayload];
    moved[0] = desc->head[5];
    std::memcpy(moved + 1, payload, plen - 1);
    whole.head[4] = low;
    whole.head[5] = high;
    whole.payload = moved;
    const uint8_t check = payload[plen - 1];
    if (Dsp_Calc_Xor(&whole, plen) != check) return false;
    std::memcpy(payload, moved, plen);
    std::memcpy(desc->head, whole.head, sizeof desc->head);
    desc->check = check;
  }
  desc->cr = '\r';
  desc->lf = '\n';
  return true;
}

// Such a frame is taken as it came when its lateness does no harm: a navigation-word report (it
// carries its own HOW), a channel measurement report (held for its burst's timing report), and
// the timing report that the quiet line's filler completed at its burst's end. A timing report
// that a later frame's first byte completed may be a burst late: it is dropped.
enum class EndsOutcome : uint8_t { kNotSuch, kTaken, kHeld, kDropped };

EndsOutcome TakeWholeButForEnds(DspLink* link, DspPacket* desc, const uint8_t tail[3], uint8_t* payload,
                                uint32_t plen) {
  if (Dsp_Get_Link_State(link) != kDspLinkRunning) return EndsOutcome::kNotSuch;
  bool filled = false;
  if (!WholeButForEnds(desc, tail, payload, plen, &filled)) return EndsOutcome::kNotSuch;
  const uint16_t id = Dsp_Packet_Id(desc);
  if (id == kDspIdBase + kDspChanMeasChannel && HoldWholeChanFrame(link, desc, payload)) return EndsOutcome::kHeld;
  if (id == kDspIdBase + kDspNavWordChannel || (id == kDspIdBase + kDspTimingChannel && filled)) {
    ++link->frames_ends_mended;
    return EndsOutcome::kTaken;
  }
  ++link->frames_dropped;
  return EndsOutcome::kDropped;
}

// The head byte the queued frame at `start` lost, its note taken; kDspHeadWhole when it came whole.
uint8_t TakeShortHead(DspLink* link, const uint8_t* start) {
  uint8_t lost = kDspHeadWhole;
  Lock(link);
  for (DspShortHead& h : link->short_heads) {
    if (h.start != start) continue;
    lost = h.lost;
    h = DspShortHead{};
    break;
  }
  Unlock(link);
  return lost;
}

struct SubKind {
  uint8_t kind;
  uint32_t offset;
  uint8_t size;
  uint16_t event;
};
constexpr SubKind kSubKinds[] = {
    {4, offsetof(DspSubKindBuffers, sk4), 4, 0x0001},    {5, offsetof(DspSubKindBuffers, sk5), 2, 0x0002},
    {6, offsetof(DspSubKindBuffers, sk6), 6, 0x0004},    {7, offsetof(DspSubKindBuffers, sk7), 4, 0x0008},
    {8, offsetof(DspSubKindBuffers, sk8), 4, 0x0010},    {9, offsetof(DspSubKindBuffers, sk9), 12, 0x0020},
    {10, offsetof(DspSubKindBuffers, sk10), 6, 0x0040},  {11, offsetof(DspSubKindBuffers, sk11), 6, 0x0080},
    {12, offsetof(DspSubKindBuffers, sk12), 14, 0x0100}, {13, offsetof(DspSubKindBuffers, sk13), 12, 0x1000},
    {15, offsetof(DspSubKindBuffers, sk15), 4, 0x0200},  {16, offsetof(DspSubKindBuffers, sk16), 16, 0},
};

void Acknowledge(DspLink* link, const uint8_t* ack, uint32_t length) {
  ++link->answers_read;
  if (ack[1] == kDspLinkCheckMark) {
    link->wait_bits &= static_cast<uint16_t>(~kWaitLinkCheck);
    link->link_stage = ack[0];
    link->link_held_known = length >= kDspLinkHeldPayload ? 1 : 0;
    link->link_held_bytes = length >= kDspLinkHeldPayload ? Le_Get_U32(ack + kDspAnswerPayload) : 0;
    return;
  }
  const DspAck* a = Dsp_Find_Ack(ack[0]);
  if (a == nullptr) return;
  link->wait_bits = static_cast<uint16_t>((link->wait_bits & ~a->wait_clear) | a->wait_set);
  link->event_bits = static_cast<uint16_t>(link->event_bits & ~a->event_clear);
}
}  // namespace

PqControl* Pq_Create(DspLink* link, uint8_t** array, uint16_t n) {
  PqControl* q = link->pq_free;
  if (q == nullptr) return nullptr;
  link->pq_free = q->next_free;
  *q = PqControl{};
  q->base = array;
  q->end = array + n;
  q->capacity = n;
  return q;
}

namespace {
int PushLocked(DspLink* link, PqControl* q, uint8_t* pointer, bool* stored) {
  Lock(link);
  int result = 0;
  *stored = false;
  if (q->capacity == 0 || q->count >= q->capacity) {  // a queue without slots takes nothing
    result = kPqFull;
  } else {
    q->base[q->write] = pointer;
    q->write = (q->write + 1) % q->capacity;
    ++q->count;
    *stored = true;
    if (q->count >= q->capacity) result = kPqFull;
  }
  Unlock(link);
  return result;
}
}  // namespace

int Pq_Push(DspLink* link, PqControl* q, uint8_t* pointer) {
  bool stored = false;
  return PushLocked(link, q, pointer, &stored);
}

uint8_t* Pq_Pop(DspLink* link, PqControl* q) {
  Lock(link);
  uint8_t* p = nullptr;
  if (q->count > 0 && q->capacity != 0) {
    p = q->base[q->read];
    q->read = (q->read + 1) % q->capacity;
    --q->count;
  }
  Unlock(link);
  return p;
}

int Dsp_Init_Frame_Queue(DspLink* link) {
  link->pq_record = PqControl{};
  link->pq_free = &link->pq_record;
  for (DspShortHead& h : link->short_heads) h = DspShortHead{};
  link->frame_queue = Pq_Create(link, link->frame_slots, kDspFrameQueueLen);
  return link->frame_queue != nullptr ? 0 : -1;
}

void Dsp_Queue_Frame(DspLink* link, uint8_t* frame_start, DspPort* port, uint32_t) {
  if (link->frame_queue == nullptr) return;
  bool stored = false;
  PushLocked(link, link->frame_queue, frame_start, &stored);
  if (!stored) {
    link->frames_rx_dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (port == nullptr || port->head_lost == kDspHeadWhole) return;
  // A frame that lost a head byte: noted in a free place (one whose frame was taken), or in place
  // of the oldest note, whose frame then reads as one that lost its head and is dropped.
  Lock(link);
  DspShortHead* place = &link->short_heads[0];
  for (DspShortHead& h : link->short_heads) {
    if (h.start == nullptr) {
      place = &h;
      break;
    }
  }
  if (place->start != nullptr) {
    std::memmove(&link->short_heads[0], &link->short_heads[1], sizeof link->short_heads - sizeof link->short_heads[0]);
    place = &link->short_heads[kDspShortHeads - 1];
  }
  place->start = frame_start;
  place->lost = port->head_lost;
  Unlock(link);
}

namespace {
// The open burst's TOW count is forgotten (its status or timing report, or a channel that reported
// again): the reports held for it are read again with it first, or dropped.
void ForgetBurstCount(DspLink* link) {
  const uint8_t held = link->short_nav_count;
  link->short_nav_count = 0;
  for (uint8_t i = 0; i < held; ++i) {
    DspShortNavFrame& f = link->short_nav[i];
    DspPacket desc;
    std::memcpy(desc.head, f.head, sizeof desc.head);
    desc.payload = f.arrived;
    if (link->burst_count_known == 0 ||
        !MendShortNavWords(link, &desc, f.tail, f.arrived, kDspNavWordPayload, nullptr)) {
      ++link->frames_dropped;
      continue;
    }
    Dsp_Descramble(f.arrived, kDspNavWordPayload);
    if (Dsp_Nav_Word_Report_Sound(f.arrived) == 0) {
      ++link->frames_dropped;
      continue;
    }
    NoteBurstCount(link, f.arrived);
    if (Dsp_Store_Report(link, kDspNavWordChannel, kDspNavWordPayload, f.arrived) == 0) ++link->frames_dropped;
  }
  link->burst_count_known = 0;
  link->burst_count_channels = 0;
}
}  // namespace

void Dsp_Process_Frames(DspLink* link) {
  if (link->frame_queue == nullptr) return;
  DspPort* port = nullptr;
  for (;;) {
    uint8_t* start = Pq_Pop(link, link->frame_queue);
    if (start == nullptr) break;
    if (port == nullptr) {
      for (DspPort* p : link->port_table) {
        if (p != nullptr && p->in != nullptr && Txt_Holds(p->in, start)) port = p;
      }
      if (port == nullptr) break;
    }
    TextRing* in = port->in;
    if (!Txt_Holds(in, start)) continue;
    in->read.store(start, std::memory_order_release);
    // A report that lost a mark or a length byte: its head is put back whole (its channel is in
    // the head bytes that came), and its payload is checked and mended as that of a report that
    // came with its head.
    const uint8_t head_lost = TakeShortHead(link, start);
    const uint32_t head_came = head_lost == kDspHeadWhole ? kDspHeadBytes : kDspHeadBytes - 1;
    if (Txt_Get_Count(in) < kDspFrameOverhead) continue;
    DspPacket desc;
    if (head_lost == kDspHeadWhole) {
      CopyFromRing(in, start, desc.head, kDspHeadBytes);
    } else {
      uint8_t came[kDspHeadBytes - 1];
      CopyFromRing(in, start, came, sizeof came);
      constexpr uint32_t kChannelCame = 3;  // the id's low byte, one place early
      if (Dsp_Report_Head(came[kChannelCame], desc.head) == 0) {
        ++link->frames_dropped;
        continue;
      }
    }
    const uint32_t len = Dsp_Packet_Len(&desc);
    if (len > kDspMaxFrameLen || len <= kDspFrameOverhead || Txt_Get_Count(in) + (kDspHeadBytes - head_came) < len) {
      ++link->frames_dropped;
      continue;
    }
    uint8_t payload[kDspMaxRxPayload];
    uint8_t tail[3];
    const uint32_t plen = len - kDspFrameOverhead;
    const uint8_t* p = start + head_came;
    if (p >= in->end) p -= in->end - in->start;
    CopyFromRing(in, p, payload, plen);
    p = start + head_came + plen;
    if (p >= in->end) p -= in->end - in->start;
    CopyFromRing(in, p, tail, 3);
    desc.payload = payload;
    desc.check = tail[0];
    desc.cr = tail[1];
    desc.lf = tail[2];
    if (Dsp_Check_Frame(&desc) == 0 || Dsp_Calc_Xor(&desc, plen) != desc.check) {
      const EndsOutcome ends = TakeWholeButForEnds(link, &desc, tail, payload, plen);
      if (ends == EndsOutcome::kHeld || ends == EndsOutcome::kDropped) continue;
      bool held = false;
      if (ends == EndsOutcome::kNotSuch && !MendShortNavWords(link, &desc, tail, payload, plen, &held) &&
          !MendShortAnswer(link, &desc, tail, payload, plen)) {
        if (!held && !HoldShortChanFrame(link, &desc, tail, payload, plen)) ++link->frames_dropped;
        continue;
      }
    }
    if (Dsp_Get_Link_State(link) != kDspLinkBooting || IsRunningLinkAnswer(&desc, plen)) Dsp_Descramble(payload, plen);
    // A navigation-word report whose check byte holds over bytes the line inverted in pairs.
    if (Dsp_Packet_Id(&desc) == kDspIdBase + kDspNavWordChannel && plen == kDspNavWordPayload &&
        Dsp_Get_Link_State(link) != kDspLinkBooting && Dsp_Nav_Word_Report_Sound(payload) == 0) {
      ++link->frames_dropped;
      continue;
    }
    if (Dsp_Packet_Id(&desc) == kDspIdBase + kDspNavWordChannel && plen == kDspNavWordPayload &&
        Dsp_Get_Link_State(link) != kDspLinkBooting)
      NoteBurstCount(link, payload);
    if (Dsp_Dispatch_Frame(link, port, &desc) == 0) {
      ++link->frames_dropped;
    } else if (head_lost != kDspHeadWhole) {
      ++link->frames_heads_mended;
    }
    const uint16_t free = static_cast<uint16_t>(Txt_Get_Free(in));
    if (link->room_notice == 0 && free >= link->room_threshold) {
      link->room_notice = 1;
      if (link->io.host_callback != nullptr) link->io.host_callback(link->io.engine, kHostCbInputRoom);
    } else if (link->room_notice == 1 && free < link->room_threshold) {
      link->room_notice = 0;
    }
  }
}

int Dsp_Dispatch_Frame(DspLink* link, DspPort*, const DspPacket* p) {
  const uint16_t id = Dsp_Packet_Id(p);
  if (id < kDspIdBase) return 0;
  return Dsp_Store_Report(link, static_cast<uint8_t>(id & 0xFF), Dsp_Packet_Len(p) - kDspFrameOverhead, p->payload);
}

int Dsp_Store_Report(DspLink* link, uint8_t channel, uint32_t length, const uint8_t* payload) {
  DspRawReports& r = link->raw;
  switch (channel) {
    case 20:
      CopyBounded(r.ch20, sizeof r.ch20, payload, length);
      r.ch20_flag = 1;
      return 1;
    case 29:
      CopyBounded(r.ch29, sizeof r.ch29, payload, length);
      r.ch29_flag = 1;
      Acknowledge(link, r.ch29, length);
      return 1;
    case 40:
      ForgetBurstCount(link);
      CopyBounded(r.ch40, sizeof r.ch40, payload, length);
      r.ch40_flag = 1;
      // A new burst: short frames still held belong to one whose timing report was lost.
      link->frames_dropped += link->short_chan_count;
      link->short_chan_count = 0;
      return 1;
    case 41: {
      if (length == 0 || payload[0] >= 16) return 0;
      CopyBounded(r.ch41[payload[0]], sizeof r.ch41[0], payload, length);
      r.ch41_pending = static_cast<uint16_t>(r.ch41_pending | (1u << payload[0]));
      return 1;
    }
    case 42:
      CopyBounded(r.ch42, sizeof r.ch42, payload, length);
      r.ch42_flag = 1;
      return 1;
    case 43: {
      if (length == 0 || payload[0] >= 16) return 0;
      CopyBounded(r.ch43[payload[0]], sizeof r.ch43[0], payload, length);
      r.ch43_pending = static_cast<uint16_t>(r.ch43_pending | (1u << payload[0]));
      return 1;
    }
    case kDspTimingChannel:
      ForgetBurstCount(link);
      CopyBounded(r.ch44, sizeof r.ch44, payload, length);
      r.ch44_flag = 1;
      return 1;
    case 46:
      CopyBounded(r.ch46, sizeof r.ch46, payload, length);
      r.ch46_flag = 1;
      return 1;
    case 47: {
      if (length == 0) return 0;
      for (const SubKind& k : kSubKinds) {
        if (k.kind != payload[0]) continue;
        uint8_t* buf = reinterpret_cast<uint8_t*>(&link->sub) + k.offset;
        CopyBounded(buf, k.size, payload, length);
        if (k.event != 0) {
          link->event_bits = static_cast<uint16_t>(link->event_bits | k.event);
        } else {
          ++link->sub.ready_count;
        }
        return 1;
      }
      return 0;
    }
    case 48:
      CopyBounded(r.ch48, sizeof r.ch48, payload, length);
      link->event_bits = static_cast<uint16_t>(link->event_bits | 0x0004 | 0x0008 | 0x0100 | 0x0400 | 0x0800);
      return 1;
    default:
      return 0;
  }
}

void Dsp_Clear_Raw_Reports(DspRawReports* raw) {
  uint8_t keep[sizeof raw->ch48];
  std::memcpy(keep, raw->ch48, sizeof keep);
  std::memset(raw, 0, sizeof *raw);
  std::memcpy(raw->ch48, keep, sizeof keep);
}

void Dsp_Clear_Sub_Kinds(DspSubKindBuffers* sk) {
  uint8_t keep[8];
  std::memcpy(keep, sk->sk16, 8);
  std::memset(sk, 0, sizeof *sk);
  std::memcpy(sk->sk16, keep, 8);
}
