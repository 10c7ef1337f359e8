// Fuzz target: received bytes through the reader path, frame processing, report intake and hand-over.
// Byte 0 picks the link state, byte 1 the piece size of the feed.
#include <cstddef>
#include <cstdint>

#include "engine/host/dsp_link.h"

namespace {
struct Host {
  uint32_t posts = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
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
  auto* link = new DspLink;
  auto* block = new DspReportBlock{};
  Dsp_Link_Init(link, io);
  Dsp_Set_Report_Block(link, block);
  static constexpr uint16_t kStates[] = {kDspLinkRunning, kDspLinkBooting, kDspLinkAsleep, kDspLinkWaking};
  Dsp_Set_Link_State(link, kStates[data[0] & 3]);
  const size_t piece = 1 + data[1] % 64;
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
  for (size_t off = 2; off < size;) {
    const size_t n = size - off < piece ? size - off : piece;
    uint32_t taken = 0;
    Dsp_Rx_Bytes(link, data + off, static_cast<uint32_t>(n), &taken);
    if (taken == 0) {
      // Ring full: the engine catches up.
      Dsp_Process_Frames(link);
      Dsp_Collect_Reports(link);
      Dsp_Rx_Bytes(link, data + off, static_cast<uint32_t>(n), &taken);
      if (taken == 0) break;
    }
    off += taken;
    Dsp_Process_Frames(link);
    Dsp_Collect_Reports(link);
    Dsp_Take_Reports(link, &timing, &raw, &sbas, &sub);
  }
  delete block;
  delete link;
  return 0;
}
