#include "engine/link/dsp_port.h"

#include <cstring>

#include "engine/link/dsp_frames.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_report_heads.h"
#include "engine/link/host_services.h"

void Core_Null_Hook(DspLink*, DspPort*) {}

int Dsp_Init_Port_Table(DspLink* link) {
  link->rings[0].start = link->port0_in;
  link->rings[1].start = link->port0_out;
  link->rings[2].start = link->port1_in;
  link->rings[3].start = link->port1_out;
  Txt_Init_Ring(&link->rings[0], kDspPort0InSize);
  Txt_Init_Ring(&link->rings[1], kDspPort0OutSize);
  Txt_Init_Ring(&link->rings[2], kDspPort1InSize);
  Txt_Init_Ring(&link->rings[3], kDspPort1OutSize);
  for (int i = 0; i < 2; ++i) {
    DspPort* p = &link->ports[i];
    *p = DspPort{};
    p->in = &link->rings[2 * i];
    p->out = &link->rings[2 * i + 1];
    p->output_cb = Core_Null_Hook;
    p->input_cb = Core_Null_Hook;
    link->port_table[i] = p;
  }
  return 0;
}

int Dsp_Set_Port_IO(DspLink* link, int index, DspPortHook output_cb, DspPortHook input_cb, uint32_t tag) {
  DspPort* p = Dsp_Get_Port(link, index);
  if (p == nullptr) return -1;
  p->output_cb = output_cb != nullptr ? output_cb : Core_Null_Hook;
  p->input_cb = input_cb != nullptr ? input_cb : Core_Null_Hook;
  p->tag = tag;
  return index;
}

DspPort* Dsp_Get_Port(DspLink* link, int index) {
  return (index == 0 || index == 1) ? link->port_table[index] : nullptr;
}

int Dsp_Get_Port_Index(const DspLink* link, const DspPort* port) {
  if (port != nullptr && port == link->port_table[0]) return 0;
  if (port != nullptr && port == link->port_table[1]) return 1;
  return 255;
}

DspPort* Dsp_Find_Port(DspLink* link, uint32_t mask) {
  for (DspPort* p : link->port_table) {
    if (p != nullptr && (p->flags & mask) != 0) return p;
  }
  return nullptr;
}

void Dsp_Clear_Port_IO(DspLink* link) {
  for (DspPort* p : link->port_table) {
    if (p == nullptr) continue;
    p->output_cb = Core_Null_Hook;
    p->input_cb = Core_Null_Hook;
  }
}

void Dsp_Set_Port_Framing(DspPort* port, const uint8_t start_pattern[8], const uint8_t end_pattern[4],
                          DspFrameHandler handler) {
  if (port == nullptr) return;
  std::memcpy(port->start_pattern, start_pattern, 8);
  std::memcpy(port->end_pattern, end_pattern, 4);
  port->frame_start = nullptr;
  port->match_pos = 0;
  port->head_lost = kDspHeadWhole;
  port->short_begin = nullptr;
  port->handler = handler;
}

int Dsp_Init_Ports(DspLink* link) {
  Dsp_Init_Port_Table(link);
  static constexpr uint8_t kStart0[8] = {'$'};
  static constexpr uint8_t kStart1[8] = {kDspMark0, kDspMark1};
  static constexpr uint8_t kEnd[4] = {'\r', '\n'};
  Dsp_Set_Port_IO(link, 0, Dsp_Flush_Output, nullptr, kDspPort0Tag);
  link->ports[0].flags = kDspPort0Flags;
  Dsp_Set_Port_Framing(&link->ports[0], kStart0, kEnd, nullptr);
  Dsp_Set_Port_IO(link, 1, Dsp_Flush_Output, nullptr, kDspPort1Tag);
  link->ports[1].flags = kDspPort1Flags;
  Dsp_Set_Port_Framing(&link->ports[1], kStart1, kEnd, Dsp_Queue_Frame);
  return 0;
}

namespace {

uint8_t* RingNext(const TextRing* ring, uint8_t* p) {
  ++p;
  return p >= ring->end ? ring->start : p;
}

// n bytes before p inside the ring, wrapping at its start.
uint8_t* RingBack(const TextRing* ring, uint8_t* p, uint32_t n) {
  p -= n;
  if (p < ring->start) p += ring->end - ring->start;
  return p;
}

// A report with a length of its own whose head lost a mark or a length byte: the five head bytes
// that came, ending at the byte just past `after`, and the byte before them tell it. Returns its
// channel (0: none) with the lost place in *lost and the frame's length in *length.
uint8_t ShortHeadLost(const TextRing* ring, uint8_t* after, uint32_t* lost, uint32_t* length) {
  constexpr uint8_t kIdHigh = static_cast<uint8_t>(kDspIdBase >> 8);  // the last head byte of every report
  if (*RingBack(ring, after, 1) != kIdHigh) return 0;
  uint8_t came[kDspHeadBytes];  // the byte before them, then the five
  const uint8_t* p = RingBack(ring, after, kDspHeadBytes);
  for (uint32_t i = 0; i < kDspHeadBytes; ++i) {
    came[i] = *p;
    p = p + 1 >= ring->end ? ring->start : p + 1;
  }
  const uint8_t channel = Dsp_Short_Head_Channel(came[0], came + 1, lost);
  if (channel == 0) return 0;
  uint8_t head[kDspHeadBytes];
  *length = Dsp_Report_Head(channel, head);
  return channel;
}

// One byte of a port's stream; `after` is the ring position just past it. On the length-framed
// port a frame whose counted length does not end in CR LF lost (or gained) bytes on the line, so
// it ran into the next frame: the hunt for a start goes back to the byte after its start
// (*rescan), and the frame that began inside it is still found. Returns 1 when a length-framed
// frame was completed.
int ParseAt(DspLink* link, DspPort* port, uint8_t byte, uint8_t* after, uint8_t** rescan) {
  TextRing* in = port->in;
  if (port->frame_start == nullptr) {
    if ((port->flags & 7) == 7) {
      uint32_t lost = 0, length = 0;
      if (ShortHeadLost(in, after, &lost, &length) != 0 &&
          RingBack(in, after, kDspHeadBytes - 1) != port->short_begin) {
        // Counted on as if its head had come whole: the frame layer puts the lost byte back.
        port->frame_start = RingBack(in, after, kDspHeadBytes - 1);
        port->len_lo = static_cast<uint8_t>(length);
        port->len_hi = static_cast<uint8_t>(length >> 8);
        port->match_pos = kDspHeadBytes;
        port->head_lost = static_cast<uint8_t>(lost);
        port->short_begin = port->frame_start;
        return 0;
      }
    }
    const uint8_t want = port->start_pattern[port->match_pos];
    if (want == 0 || want == byte) {
      if (port->match_pos + 1 < 8 && port->start_pattern[port->match_pos + 1] != 0) {
        ++port->match_pos;
        return 0;
      }
      port->frame_start = RingBack(in, after, port->match_pos + 1);
      port->match_pos = 0;
      return 0;
    }
    // A first pattern byte that breaks a partial match starts a new one.
    port->match_pos = (port->match_pos > 0 && byte == port->start_pattern[0]) ? 1 : 0;
    return 0;
  }
  if ((port->flags & 7) == 7) {
    ++port->match_pos;
    if (port->match_pos == 1) {
      port->len_lo = byte;
      return 0;
    }
    if (port->match_pos == 2) {
      if (byte > 1) {  // 512 bytes or more: abandon
        *rescan = RingNext(in, port->frame_start);
        port->frame_start = nullptr;
        port->match_pos = 0;
        return 0;
      }
      port->len_hi = byte;
      port->match_pos = 4;
      return 0;
    }
    const uint32_t length = port->len_lo + 256u * port->len_hi;
    if (port->match_pos < length) return 0;
    uint8_t* start = port->frame_start;
    port->frame_start = nullptr;
    port->match_pos = 0;
    if (byte != '\n' || *RingBack(in, after, 2) != '\r') *rescan = RingNext(in, start);
    if (port->head_lost == kDspHeadWhole) port->short_begin = nullptr;
    port->handler(link, start, port, length);
    port->head_lost = kDspHeadWhole;
    return 1;
  }
  const uint8_t want = port->end_pattern[port->match_pos];
  if (want != 0 && want != byte) {
    port->match_pos = 0;
    return 0;
  }
  if (port->match_pos + 1 < 4 && port->end_pattern[port->match_pos + 1] != 0) {
    ++port->match_pos;
    return 0;
  }
  uint8_t* start = port->frame_start;
  in->read.store(in->write.load(std::memory_order_relaxed), std::memory_order_release);
  port->frame_start = nullptr;
  port->match_pos = 0;
  port->handler(link, start, port, 0);
  return 0;
}

}  // namespace

int Dsp_Parse_Byte(DspLink* link, DspPort* port, uint8_t byte) {
  if (port->handler == nullptr) return 0;
  TextRing* in = port->in;
  uint8_t* const end = in->write.load(std::memory_order_relaxed);
  uint8_t* rescan = nullptr;
  int completed = ParseAt(link, port, byte, end, &rescan);
  // Each rescan starts past the start of the frame that asked for it: the loop ends.
  while (rescan != nullptr) {
    uint8_t* p = rescan;
    rescan = nullptr;
    while (p != end && rescan == nullptr) {
      const uint8_t b = *p;
      p = RingNext(in, p);
      completed |= ParseAt(link, port, b, p, &rescan);
    }
  }
  return completed;
}

int Dsp_Rx_Bytes(DspLink* link, const uint8_t* bytes, uint32_t count, uint32_t* taken) {
  *taken = 0;
  const uint16_t state = Dsp_Get_Link_State(link);
  if (state == kDspLinkBootFailed) {
    *taken = count;
    return 0;
  }
  DspPort* port = Dsp_Get_Port(link, 1);
  if (port == nullptr || port->in == nullptr) return -1;
  TextRing* in = port->in;
  const uint32_t free = Txt_Get_Free(in);
  if (free == 0) {
    const uint32_t waiting = link->io.message_count != nullptr ? link->io.message_count(link->io.engine) : 0;
    if (waiting == 0) in->read.store(in->write.load(std::memory_order_acquire), std::memory_order_release);
    return 0;
  }
  const uint32_t n = count < free ? count : free;
  if (n != 0) {
    link->line_busy = 1;
    link->line_quiet = 0;
  }
  int completed = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Txt_Put_Char(in, bytes[i]);
    completed |= Dsp_Parse_Byte(link, port, bytes[i]);
  }
  *taken = n;
  const uint16_t now = Dsp_Get_Link_State(link);
  if (completed != 0 && (now == kDspLinkRunning || now == kDspLinkWaking) && link->io.post_message != nullptr) {
    link->io.post_message(link->io.engine, Msg_Code(EngineMsgId::kDspFrame), nullptr, 0);
  }
  return 0;
}

void Dsp_Line_Quiet(DspLink* link) {
  if (link->line_busy == 0) return;
  link->line_busy = 0;
  const uint16_t state = Dsp_Get_Link_State(link);
  if (state != kDspLinkRunning && state != kDspLinkBooting) return;
  DspPort* port = Dsp_Get_Port(link, 1);
  if (port == nullptr || port->in == nullptr || port->handler == nullptr) return;
  TextRing* in = port->in;
  if (port->frame_start != nullptr && (port->flags & 7) == 7 && port->match_pos >= 4) {
    const uint32_t length = port->len_lo + 256u * port->len_hi;
    const uint32_t missing = length > port->match_pos ? length - port->match_pos : 0;
    if (missing >= 1 && missing <= kDspQuietFillMax && Txt_Get_Free(in) >= missing) {
      for (uint32_t i = 0; i < missing; ++i) {
        Txt_Put_Char(in, kDspQuietFill);
        Dsp_Parse_Byte(link, port, kDspQuietFill);
      }
    }
  }
  if (state != kDspLinkRunning) return;
  link->line_quiet = 1;
  if (link->io.post_message != nullptr)
    link->io.post_message(link->io.engine, Msg_Code(EngineMsgId::kDspQuiet), nullptr, 0);
}

uint32_t Dsp_Reader_Wait_Ms(const DspLink* link) {
  if (Dsp_Get_Link_State(link) != kDspLinkBooting) return kDspReadWaitMs;
  const uint32_t baud = link->line_baud.load(std::memory_order_acquire);
  return baud != 0 && baud <= kDspBootQuietMaxBaud ? kDspBootQuietMs : kDspReadWaitMs;
}
