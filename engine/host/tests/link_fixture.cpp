/*
 * Builds framed packets as a link would receive them and feeds bytes into a link for tests.
 */
#include "engine/host/tests/link_fixture.h"

#include "engine/host/dsp_packet.h"

std::vector<uint8_t> MakeRxFrame(uint8_t channel, std::vector<uint8_t> payload, bool scramble) {
  // Scrambling comes first, so the packet is built over the same bytes that the frame carries.
  if (scramble) Dsp_Scramble(payload.data(), static_cast<uint32_t>(payload.size()));
  DspPacket p;
  // Channel 3, for example, becomes 0xFF03.
  Dsp_Build_Packet(&p, static_cast<uint16_t>(0xFF00 + channel), payload.data(), static_cast<uint32_t>(payload.size()));
  std::vector<uint8_t> out;
  for (uint8_t b : p.head) out.push_back(b);
  out.insert(out.end(), payload.begin(), payload.end());
  out.push_back(p.check);
  out.push_back(p.cr);
  out.push_back(p.lf);
  return out;
}

void Feed(DspLink* link, const std::vector<uint8_t>& bytes) {
  uint32_t off = 0;
  while (off < bytes.size()) {
    uint32_t taken = 0;
    Dsp_Rx_Bytes(link, bytes.data() + off, static_cast<uint32_t>(bytes.size() - off), &taken);
    // A link that takes nothing would keep this loop running for ever, so the rest of the bytes is
    // dropped.
    if (taken == 0) break;
    off += taken;
  }
}
