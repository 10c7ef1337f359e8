// The write path to the baseband port and the output pump.
#include "engine/link/dsp_link.h"
#include "engine/link/host_services.h"

// Loops because the port may take only part of the bytes in one call. A port error ends the write
// at once with -1, even when earlier bytes have already gone out.
int Host_Write_Dsp(DspLink* link, const uint8_t* bytes, uint32_t length) {
  if (length == 0) return 0;
  if (link->io.write_port == nullptr) return -1;
  uint32_t idle = 0;
  while (length > 0) {
    uint32_t written = 0;
    if (link->io.write_port(link->io.user, bytes, length, &written) != 0) return -1;
    // Keeps the subtraction below from wrapping if the port reports more than it was offered.
    if (written > length) written = length;
    if (written == 0) {
      // A port that keeps taking nothing is treated as failed instead of spinning for ever.
      if (++idle >= kDspWriteMaxIdle) return -1;
      Host_Sleep(link, 0);
      continue;
    }
    // Only an unbroken run of empty writes counts towards the limit.
    idle = 0;
    bytes += written;
    length -= written;
  }
  return 0;
}

int Host_Set_Dsp_Line(DspLink* link, uint32_t baud, int flow) {
  if (link->io.set_line == nullptr) return -1;
  // Stored before the port is asked, so the new rate stays recorded even if set_line fails;
  // Dsp_Reader_Wait_Ms picks its wait from it.
  link->line_baud.store(baud, std::memory_order_release);
  return link->io.set_line(link->io.user, baud, flow);
}

void Host_Sleep(DspLink* link, uint32_t ms) {
  if (link->io.sleep_ms != nullptr) link->io.sleep_ms(link->io.user, ms);
}

void Host_Sleep_1ms(DspLink* link) { Host_Sleep(link, 1); }

int Host_Write_Trace(DspLink* link, const char* text, uint32_t length) {
  if (link->io.write_trace != nullptr) link->io.write_trace(link->io.engine, text, length);
  return 0;
}

void Dsp_Flush_Output(DspLink* link, DspPort* port) {
  TextRing* out = port->out;
  if (Txt_Is_Empty(out)) return;
  // Port 0's output is discarded unsent: read simply catches up with write.
  if (Dsp_Get_Port_Index(link, port) == 0) {
    out->read.store(out->write.load(std::memory_order_acquire), std::memory_order_release);
    return;
  }
  uint32_t failures = 0;
  for (;;) {
    uint8_t* r = out->read.load(std::memory_order_acquire);
    uint8_t* w = out->write.load(std::memory_order_acquire);
    if (r == w) break;
    // A write must be contiguous, so wrapped data takes two passes: in a 100-byte ring with r at
    // 90 and w at 10, ten bytes go, then ten more.
    const uint32_t stretch = static_cast<uint32_t>(w > r ? w - r : out->end - r);
    if (Host_Write_Dsp(link, r, stretch) != 0) {
      // Bounded retries: a port that keeps failing drops what is queued and reports the error.
      if (++failures >= kDspWriteMaxRetries) {
        ++link->write_failures;
        break;
      }
      continue;
    }
    r += stretch;
    if (r >= out->end) r = out->start;
    out->read.store(r, std::memory_order_release);
  }
  out->read.store(out->start, std::memory_order_relaxed);
  out->write.store(out->start, std::memory_order_release);
}
