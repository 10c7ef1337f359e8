/*
 * Builds report frames and cuts command frames out of a byte stream. CommandParser keeps the
 * unfinished frame in buf_ between calls to Feed, and empties it after a completed frame or an
 * impossible length.
 */
#include "tools/bbsim/bb_frames.h"

#include "engine/link/dsp_packet.h"

namespace bbsim {

std::vector<uint8_t> BuildReport(uint8_t channel, const uint8_t* payload, uint32_t len, bool scramble) {
  std::vector<uint8_t> body(payload, payload + len);
  if (scramble) Dsp_Scramble(body.data(), len);
  return Dsp_Frame_Bytes(static_cast<uint16_t>(kDspIdBase + channel), body.data(), len);
}

bool CommandParser::Feed(uint8_t byte, Command* out) {
  if (buf_.empty()) {
    if (byte == kDspMark0) buf_.push_back(byte);
    return false;
  }
  if (buf_.size() == 1) {
    if (byte == kDspMark1) {
      buf_.push_back(byte);
    } else {
      buf_.clear();
      // The byte that broke the pair may itself open a frame, so it is kept if it is the first
      // mark.
      if (byte == kDspMark0) buf_.push_back(byte);
    }
    return false;
  }
  buf_.push_back(byte);
  if (buf_.size() < 4) return false;
  // The length counts the whole frame: with 11, the payload is bytes 6 and 7, the check byte 8,
  // and CR LF bytes 9 and 10.
  const uint32_t len = buf_[2] | (buf_[3] << 8);
  if (len < kDspFrameOverhead || len > kMaxLen) {
    buf_.clear();
    return false;
  }
  if (buf_.size() < len) return false;
  // The check covers everything from the length through the payload, but not the two marks.
  uint8_t x = static_cast<uint8_t>(buf_[2] ^ buf_[3] ^ buf_[4] ^ buf_[5]);
  for (uint32_t i = 6; i < len - 3; ++i) x = static_cast<uint8_t>(x ^ buf_[i]);
  const bool tail_ok = buf_[len - 2] == '\r' && buf_[len - 1] == '\n' && buf_[5] == 0xFF;
  out->group = buf_[4];
  out->payload.assign(buf_.begin() + 6, buf_.begin() + (len - 3));
  out->check_ok = tail_ok && x == buf_[len - 3];
  buf_.clear();
  return true;
}

}  // namespace bbsim
