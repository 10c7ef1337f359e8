/*
 * Builds framed test reports, scrambling the payload before it is framed, and pushes raw bytes
 * into a link until all are taken.
 */
#include "engine/link/tests/link_fixture.h"

#include "engine/link/dsp_packet.h"

std::vector<uint8_t> MakeRxFrame(uint8_t channel, std::vector<uint8_t> payload, bool scramble) {
  if (scramble) Dsp_Scramble(payload.data(), static_cast<uint32_t>(payload.size()));
  return Dsp_Frame_Bytes(static_cast<uint16_t>(kDspIdBase + channel), payload.data(),
                         static_cast<uint32_t>(payload.size()));
}

void Feed(DspLink* link, const std::vector<uint8_t>& bytes) {
  uint32_t off = 0;
  while (off < bytes.size()) {
    uint32_t taken = 0;
    Dsp_Rx_Bytes(link, bytes.data() + off, static_cast<uint32_t>(bytes.size() - off), &taken);
    // Without progress the same bytes would be offered forever; the remainder is dropped silently.
    if (taken == 0) break;
    off += taken;
  }
}
