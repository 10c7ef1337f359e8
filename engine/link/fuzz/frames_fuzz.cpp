// Fuzz target: received bytes through the reader path, frame processing, report intake and hand-over.
// The input describes frames whose check bytes are computed (and payloads scrambled as the baseband
// sends them), so report intake sees the input. Layout:
//   byte 0  link state (bits 0-1), raw mode (bit 2: the rest goes to the line as it is),
//           broken check byte in the first frame (bit 3), the line falls quiet after each
//           piece (bit 4), the host offers its clock, 100 ms a piece (bit 5)
//   byte 1  piece size of the feed
//   then frames: a channel selector, a payload length and the payload (as the engine reads it)
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/link/dsp_link.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_port.h"

namespace {
struct Host {
  uint32_t posts = 0;
  uint32_t now_ms = 0;
};

// The report channels first; the last entries take any frame ID.
uint16_t FrameId(uint8_t selector, uint8_t extra) {
  static constexpr uint8_t kChannels[12] = {20, 29, 40, 41, 42, 43, 44, 46, 47, 48, 47, 41};
  const uint32_t pick = selector & 15u;
  if (pick < 12) return static_cast<uint16_t>(kDspIdBase | kChannels[pick]);
  return static_cast<uint16_t>((selector << 8) | extra);
}

std::vector<uint8_t> LineBytes(const uint8_t* data, size_t size, bool scramble, bool break_first) {
  std::vector<uint8_t> line;
  size_t off = 0;
  bool first = true;
  while (off + 2 <= size) {
    const uint8_t selector = data[off];
    const size_t want = data[off + 1] % (kDspMaxRxPayload + 1);
    off += 2;
    const uint8_t extra = off < size ? data[off] : 0;
    const size_t n = want < size - off ? want : size - off;
    std::vector<uint8_t> payload(data + off, data + off + n);
    off += n;
    if (scramble) Dsp_Scramble(payload.data(), static_cast<uint32_t>(payload.size()));
    std::vector<uint8_t> frame =
        Dsp_Frame_Bytes(FrameId(selector, extra), payload.data(), static_cast<uint32_t>(payload.size()));
    if (first && break_first) frame[frame.size() - 3] ^= 0x5A;
    first = false;
    line.insert(line.end(), frame.begin(), frame.end());
  }
  return line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static constexpr uint16_t kStates[] = {kDspLinkRunning, kDspLinkBooting, kDspLinkAsleep, kDspLinkWaking};
  const uint16_t state = kStates[data[0] & 3];
  const std::vector<uint8_t> line = (data[0] & 4u)
                                        ? std::vector<uint8_t>(data + 2, data + size)
                                        : LineBytes(data + 2, size - 2, state != kDspLinkBooting, (data[0] & 8u) != 0);
  Host host;
  DspHostIo io;
  io.user = &host;
  io.engine = &host;
  io.write_port = [](void*, const uint8_t*, uint32_t n, uint32_t* w) {
    *w = n;
    return 0;
  };
  io.post_message = [](void* u, uint16_t, const uint8_t*, uint16_t) {
    ++static_cast<Host*>(u)->posts;
    return 0;
  };
  const bool quiet = (data[0] & 16u) != 0;
  if ((data[0] & 32u) != 0) io.tick_ms = [](void* u) { return static_cast<Host*>(u)->now_ms; };
  auto* link = new DspLink;
  auto* block = new DspReportBlock{};
  Dsp_Link_Init(link, io);
  Dsp_Set_Report_Block(link, block);
  Dsp_Set_Link_State(link, state);
  const size_t piece = 1 + data[1] % 64;
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
  for (size_t off = 0; off < line.size();) {
    const size_t n = line.size() - off < piece ? line.size() - off : piece;
    uint32_t taken = 0;
    Dsp_Rx_Bytes(link, line.data() + off, static_cast<uint32_t>(n), &taken);
    if (taken == 0) {
      // Ring full: the engine catches up.
      Dsp_Process_Frames(link);
      Dsp_Collect_Reports(link);
      Dsp_Rx_Bytes(link, line.data() + off, static_cast<uint32_t>(n), &taken);
      if (taken == 0) break;
    }
    off += taken;
    host.now_ms += 100;
    if (quiet) Dsp_Line_Quiet(link);
    Dsp_Process_Frames(link);
    Dsp_Collect_Reports(link);
    Dsp_Take_Reports(link, &timing, &raw, &sbas, &sub);
  }
  delete block;
  delete link;
  return 0;
}
