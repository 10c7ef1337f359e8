/*
 * Turns command words and data blocks into frames, puts them in port 1's output ring and runs that
 * port's output hook to send them. Short commands are queued whole and pumped once, while long
 * blocks and idle fill go through the ring in pieces, each drained before the next. Success is
 * judged by the link's write failure counter, which the hook shares with this code. The payload
 * scrambling used on reports is separate: the sending functions do not apply it.
 */
#include "engine/link/dsp_packet.h"

#include "engine/link/dsp_link.h"
#include "engine/link/host_services.h"

uint16_t Dsp_Calc_Frame_Len(uint32_t payload_len) { return static_cast<uint16_t>(payload_len + kDspFrameOverhead); }

// The two marks are left out. Because this is an XOR, any one covered byte equals the XOR of all
// the others and the check byte.
uint8_t Dsp_Calc_Xor(const DspPacket* p, uint32_t payload_len) {
  uint8_t x = static_cast<uint8_t>(p->head[2] ^ p->head[3] ^ p->head[4] ^ p->head[5]);
  for (uint32_t i = 0; i < payload_len; ++i) x = static_cast<uint8_t>(x ^ p->payload[i]);
  return x;
}

void Dsp_Build_Packet(DspPacket* p, uint16_t id, const uint8_t* payload, uint32_t payload_len) {
  const uint16_t len = Dsp_Calc_Frame_Len(payload_len);
  p->head[0] = kDspMark0;
  p->head[1] = kDspMark1;
  p->head[2] = static_cast<uint8_t>(len);
  p->head[3] = static_cast<uint8_t>(len >> 8);
  p->head[4] = static_cast<uint8_t>(id);
  p->head[5] = static_cast<uint8_t>(id >> 8);
  // Only the pointer is kept, so the payload must stay alive and unchanged until the packet is
  // queued.
  p->payload = payload;
  // Must follow the head bytes, since the length and id enter the XOR.
  p->check = Dsp_Calc_Xor(p, payload_len);
  p->cr = '\r';
  p->lf = '\n';
}

void Dsp_Queue_Packet(TextRing* ring, const DspPacket* p, uint32_t payload_len) {
  Txt_Put_Block(ring, p->head, 6);
  if (payload_len > 0) Txt_Put_Block(ring, p->payload, payload_len);
  const uint8_t tail[3] = {p->check, p->cr, p->lf};
  Txt_Put_Block(ring, tail, 3);
}

std::vector<uint8_t> Dsp_Frame_Bytes(uint16_t id, const uint8_t* payload, uint32_t payload_len) {
  DspPacket p;
  Dsp_Build_Packet(&p, id, payload, payload_len);
  std::vector<uint8_t> out;
  out.reserve(payload_len + kDspFrameOverhead);
  for (uint8_t b : p.head) out.push_back(b);
  for (uint32_t i = 0; i < payload_len; ++i) out.push_back(payload[i]);
  out.push_back(p.check);
  out.push_back(p.cr);
  out.push_back(p.lf);
  return out;
}

// Tests only the marks and the CR LF; the length and check byte are not compared here.
int Dsp_Check_Frame(const DspPacket* p) {
  return (p->head[0] == kDspMark0 && p->head[1] == kDspMark1 && p->cr == '\r' && p->lf == '\n') ? 1 : 0;
}

void Dsp_Descramble(uint8_t* payload, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = payload[i];
    // For example 0x08 rotates to 0x01, and XOR 0x59 gives 0x58.
    payload[i] = static_cast<uint8_t>((((b >> 3) | (b << 5)) & 0xFF) ^ 0x59);
  }
}

void Dsp_Scramble(uint8_t* payload, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    // Undoes the steps in reverse order, XOR first and then rotate left 3: 0x58 becomes 0x01, then
    // 0x08.
    const uint8_t x = static_cast<uint8_t>(payload[i] ^ 0x59);
    payload[i] = static_cast<uint8_t>(((x << 3) | (x >> 5)) & 0xFF);
  }
}

namespace {
// Pumps port 1 and reports whether its output ring drained.
int Pump(DspLink* link) {
  DspPort* port = Dsp_Get_Port(link, 1);
  // The hook returns nothing, so a failed write shows only as a change in this counter.
  const uint32_t failures = link->write_failures;
  port->output_cb(link, port);
  return link->write_failures == failures ? 0 : -1;
}
}  // namespace

int Dsp_Send_Words(DspLink* link, DspGroup group, uint32_t n, const uint16_t* words) {
  // At most 511 words (1022 bytes) pass; a longer list is refused before anything is queued.
  if (2 * n >= 1023) return -1;
  uint8_t payload[1024];
  for (uint32_t i = 0; i < n; ++i) {
    // Words travel low byte first: 0x1234 goes out as 0x34, 0x12.
    payload[2 * i] = static_cast<uint8_t>(words[i]);
    payload[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  DspPacket p;
  Dsp_Build_Packet(&p, static_cast<uint16_t>(kDspIdBase + static_cast<uint8_t>(group)), payload, 2 * n);
  DspPort* port = Dsp_Get_Port(link, 1);
  Dsp_Queue_Packet(port->out, &p, 2 * n);
  return Pump(link);
}

int Dsp_Send_Cmd(DspLink* link, DspGroup group, std::initializer_list<uint32_t> values) {
  if (values.size() > 16) return -1;
  uint16_t words[16];
  uint32_t n = 0;
  // Values are cut to their low 16 bits.
  for (uint32_t v : values) words[n++] = static_cast<uint16_t>(v);
  return Dsp_Send_Words(link, group, n, words);
}

int Dsp_Send_Block(DspLink* link, DspGroup group, uint32_t n_words, const uint8_t* data) {
  const uint32_t len = 2 * n_words;
  DspPacket p;
  // The check byte is computed over the whole block up front, so data must not change while the
  // pieces go out.
  Dsp_Build_Packet(&p, static_cast<uint16_t>(kDspIdBase + static_cast<uint8_t>(group)), data, len);
  // The length field holds 16 bits; a chunk is at most 2048 bytes.
  DspPort* port = Dsp_Get_Port(link, 1);
  TextRing* out = port->out;
  Txt_Put_Block(out, p.head, 6);
  // An empty ring is required as well as no failure, because a hook that sends nothing leaves the
  // counter unchanged.
  if (Pump(link) != 0 || !Txt_Is_Empty(out)) return -1;
  uint32_t done = 0;
  while (done < len) {
    uint32_t piece = len - done;
    // A 2048-byte block goes as 1023, 1023 and 2 bytes, all inside one frame.
    if (piece >= 1024) piece = 1023;
    Txt_Put_Block(out, data + done, piece);
    if (Pump(link) != 0 || !Txt_Is_Empty(out)) return -1;
    done += piece;
  }
  const uint8_t tail[3] = {p.check, p.cr, p.lf};
  Txt_Put_Block(out, tail, 3);
  return Pump(link);
}

int Dsp_Send_Fill(DspLink* link, uint32_t n) {
  static constexpr uint8_t kIdle = 0xFF;
  uint8_t fill[64];
  for (uint8_t& b : fill) b = kIdle;
  DspPort* port = Dsp_Get_Port(link, 1);
  while (n > 0) {
    // 2057 bytes, for instance, go as 32 pieces of 64 and one of 9.
    const uint32_t piece = n < sizeof fill ? n : static_cast<uint32_t>(sizeof fill);
    Txt_Put_Block(port->out, fill, piece);
    if (Pump(link) != 0 || !Txt_Is_Empty(port->out)) return -1;
    n -= piece;
  }
  return 0;
}
