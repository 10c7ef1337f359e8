/*
 * Rebuilds an 11-byte answer from 10 received bytes by brute force: 7 places times 256 values, up
 * to 1792 candidates, each put through IsAnswer. Accepted candidates are compared by payload
 * alone, and the search stops at the first disagreement. Dsp_Find_Ack then screens acknowledgement
 * codes before the caller's buffer is touched.
 */
#include "engine/link/dsp_answer_mend.h"

#include <cstring>

namespace {

constexpr uint32_t kLengthEnd = 4;  // the start pattern and the length: read whole
constexpr uint32_t kPayloadAt = 6;

bool IsAnswer(const uint8_t f[kDspAnswerFrame]) {
  const uint32_t length = f[2] | (f[3] << 8);
  const uint32_t id = f[4] | (f[5] << 8);
  if (f[0] != kDspMark0 || f[1] != kDspMark1 || length != kDspAnswerFrame || id != kDspIdBase + kDspAnswerChannel)
    return false;
  if (f[kDspAnswerFrame - 2] != '\r' || f[kDspAnswerFrame - 1] != '\n') return false;
  const uint8_t mark = f[kPayloadAt + 1];
  if (mark != kDspLinkCheckMark && mark != kDspAckMark) return false;
  uint8_t x = 0;
  // The XOR runs over bytes 2 to 7 (length, id, payload), leaving out the start marks; byte 8 must
  // equal it.
  for (uint32_t i = 2; i < kPayloadAt + kDspAnswerPayload; ++i) x = static_cast<uint8_t>(x ^ f[i]);
  return x == f[kPayloadAt + kDspAnswerPayload];
}

}  // namespace

const DspAck* Dsp_Find_Ack(uint8_t code) {
  for (const DspAck& a : kDspAcks) {
    if (a.code == code) return &a;
  }
  return nullptr;
}

int Dsp_Mend_Answer_Frame(const uint8_t arrived[kDspAnswerFrame - 1], uint8_t out[kDspAnswerPayload]) {
  int found = 0;
  uint8_t payload[kDspAnswerPayload] = {};
  for (uint32_t at = kLengthEnd; at < kDspAnswerFrame; ++at) {
    for (uint32_t v = 0; v < 256; ++v) {
      uint8_t f[kDspAnswerFrame];
      std::memcpy(f, arrived, at);
      f[at] = static_cast<uint8_t>(v);
      std::memcpy(f + at + 1, arrived + at, kDspAnswerFrame - 1 - at);
      if (!IsAnswer(f)) continue;
      // One frame can turn up twice: a lost byte equal to its neighbour fits on either side of it.
      // So only a differing payload makes the answer ambiguous.
      if (found != 0 && std::memcmp(payload, f + kPayloadAt, kDspAnswerPayload) != 0) return 0;
      std::memcpy(payload, f + kPayloadAt, kDspAnswerPayload);
      found = 1;
    }
  }
  if (found == 0) return 0;
  // An acknowledgement of a code the engine waits for none of changes nothing: it is not taken.
  if (payload[1] == kDspAckMark && Dsp_Find_Ack(payload[0]) == nullptr) return 0;
  std::memcpy(out, payload, kDspAnswerPayload);
  return 1;
}
