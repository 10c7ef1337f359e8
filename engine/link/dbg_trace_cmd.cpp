/*
 * Composes trace lines for commands and closes lines and reports with a checksum. A command line
 * is built in one ring, copied to a second and handed to the trace sink. Trace lines end in a byte
 * sum, while reports, which are plain text buffers, end in an XOR.
 */
#include "engine/link/dbg_trace_cmd.h"

#include <cstdlib>

#include "engine/link/dsp_link.h"
#include "engine/link/host_services.h"
#include "engine/link/text_writer.h"

namespace {
constexpr uint32_t kTraceBuf = 128;

// Composes one line into a heap ring and hands it to the trace sink.
template <typename Compose>
void TraceLine(DspLink* link, Compose compose) {
  // If either allocation fails the line is silently dropped; freeing a null pointer below does
  // nothing.
  auto* compose_buf = static_cast<uint8_t*>(std::malloc(kTraceBuf));
  auto* out_buf = static_cast<uint8_t*>(std::malloc(kTraceBuf));
  if (compose_buf != nullptr && out_buf != nullptr) {
    TextRing ring, out;
    ring.start = compose_buf;
    out.start = out_buf;
    Txt_Init_Ring(&ring, kTraceBuf);
    Txt_Init_Ring(&out, kTraceBuf);
    compose(&ring);
    // The sink takes one pointer and a length, so the text has to lie unbroken from the read
    // position of out.
    Txt_Copy_Ring(&ring, &out);
    const uint32_t n = Txt_Get_Count(&out);
    Host_Write_Trace(link, reinterpret_cast<const char*>(out.read.load()), n);
  }
  std::free(compose_buf);
  std::free(out_buf);
}

void PutName(TextRing* ring, const char* name) {
  Txt_Put_CRLF(ring);
  Txt_Put_Char(ring, '#');
  Txt_Put_Str(ring, name);
}
}  // namespace

void Dbg_End_Line(TextRing* ring, uint8_t* start) {
  Txt_Put_Blank(ring);
  uint8_t sum = 0;
  // The end is noted after the blank and before '&', so the sum includes the blank but not its own
  // marker. "A" and a blank give 0x41 + 0x20, written as "&61".
  uint8_t* w = ring->write.load();
  for (uint8_t* p = start; p != w;) {
    sum = static_cast<uint8_t>(sum + *p);
    // The line may run past the end of the ring and go on at its start.
    if (++p >= ring->end) p = ring->start;
  }
  Txt_Put_Char(ring, '&');
  Txt_Put_Hex2(ring, sum);
  Txt_Put_CRLF(ring);
}

int Dbg_Close_Report(char* text, uint32_t capacity) {
  if (text == nullptr || capacity == 0 || text[0] == '\0') return 0;
  // The first character stays out of the XOR: "$AB" gives 0x41 ^ 0x42 = 0x03, so "*03" follows,
  // and the buffer needs 9 bytes. An existing '*' ends the scan and is overwritten.
  uint32_t i = 1;
  uint8_t x = 0;
  while (i < 250 && i < capacity && text[i] != '\0' && text[i] != '*') x = static_cast<uint8_t>(x ^ text[i++]);
  // "*", two digits, CR, LF and the terminator must fit.
  if (i + 6 > capacity) return 0;
  static constexpr char kHex[] = "0123456789ABCDEF";
  text[i] = '*';
  text[i + 1] = kHex[x >> 4];
  text[i + 2] = kHex[x & 0xF];
  text[i + 3] = '\r';
  text[i + 4] = '\n';
  text[i + 5] = '\0';
  return 1;
}

void Dsp_Trace_Comd(DspLink* link, DspPort*, const char* name, uint32_t value) {
  TraceLine(link, [&](TextRing* ring) {
    PutName(ring, "");
    // Taken after the '#', which keeps that character out of the sum.
    uint8_t* start = ring->write.load();
    Txt_Put_Str(ring, name);
    Txt_Put_Blank_UDec(ring, value);
    Dbg_End_Line(ring, start);
  });
}

void Dsp_Trace_Comd_Args(DspLink* link, DspPort*, const char* name, int count, const uint32_t* values) {
  TraceLine(link, [&](TextRing* ring) {
    PutName(ring, "");
    uint8_t* start = ring->write.load();
    Txt_Put_Str(ring, name);
    // The first value is read whatever count says, so values must hold at least one. It is written
    // in decimal, the others in hex.
    Txt_Put_Blank_UDec(ring, values[0]);
    for (int i = 1; i < count; ++i) Txt_Put_HexW8(ring, values[i]);
    Dbg_End_Line(ring, start);
  });
}
