// Fuzz input as an RTCM SC-104 version 2 bit stream whose words carry valid parity, so that
// the decoders behind the parity check see the input. Layout of the input:
//   byte 0  mode: bit 0 flips one bit of the stream (at the place bytes 1-2 give), bit 1 starts
//           in inverted polarity, bit 2 sends the rest of the input raw (no framing at all)
//   bytes 1-2  flip position
//   then messages: type selector, length (bits 0-4) and health (bits 5-7), station id,
//   and 3 bytes per data word (zeros once the input ends)
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/navmsg/word_parity.h"

namespace rtcm_fuzz {

struct Stream {
  std::vector<uint8_t> bits;  // 0 or 1, transmission order
  int messages = 0;           // framed messages in the stream
};

class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The decoded types first; the last entry takes any type from the selector byte.
inline uint32_t MessageType(uint8_t selector) {
  static constexpr uint32_t kTypes[7] = {1, 9, 2, 3, 1, 9, 16};
  const uint32_t pick = selector & 7u;
  return pick < 7 ? kTypes[pick] : (selector >> 3) & 0x3Fu;
}

inline Stream MakeStream(const uint8_t* data, size_t size) {
  Stream s;
  InputBytes in(data, size);
  const uint8_t mode = in.Next();
  const uint32_t flip_at = static_cast<uint32_t>(in.Next()) | (static_cast<uint32_t>(in.Next()) << 8);
  if (mode & 4u) {
    while (!in.Empty()) {
      const uint8_t b = in.Next();
      for (int k = 7; k >= 0; --k) s.bits.push_back(static_cast<uint8_t>((b >> k) & 1u));
    }
    return s;
  }
  uint32_t d29 = 0;
  uint32_t d30 = (mode & 2u) ? 1u : 0u;
  s.bits.push_back(static_cast<uint8_t>(d29));
  s.bits.push_back(static_cast<uint8_t>(d30));
  auto send = [&](uint32_t data24) {
    const uint32_t tx = Nav_Encode_Word(d29, d30, data24 & 0xFFFFFFu);
    for (int b = 29; b >= 0; --b) s.bits.push_back(static_cast<uint8_t>((tx >> b) & 1u));
    d29 = (tx >> 1) & 1u;
    d30 = tx & 1u;
  };
  uint32_t sequence = 1;
  while (!in.Empty()) {
    const uint32_t type = MessageType(in.Next());
    const uint8_t len_health = in.Next();
    const uint32_t length = len_health & 0x1Fu;
    const uint32_t health = (len_health >> 5) & 7u;
    const uint32_t station = in.Next();
    const uint32_t z_count = static_cast<uint32_t>(s.messages * 10) & 0x1FFFu;
    send((0x66u << 16) | (type << 10) | station);
    send((z_count << 11) | (sequence << 8) | (length << 3) | health);
    for (uint32_t w = 0; w < length; ++w) {
      uint32_t word = 0;
      for (int k = 0; k < 3; ++k) word = (word << 8) | in.Next();
      send(word);
    }
    sequence = (sequence + 1) & 7u;
    ++s.messages;
  }
  if ((mode & 1u) && !s.bits.empty()) s.bits[flip_at % s.bits.size()] ^= 1u;
  return s;
}

// The stream as RTCM bytes on a serial line: six bits a byte, first bit least significant,
// the top two bits 01.
inline std::vector<uint8_t> PackBytes(const std::vector<uint8_t>& bits) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < bits.size(); i += 6) {
    uint8_t b = 0x40;
    for (size_t k = 0; k < 6 && i + k < bits.size(); ++k) b = static_cast<uint8_t>(b | (bits[i + k] << k));
    bytes.push_back(b);
  }
  return bytes;
}

}  // namespace rtcm_fuzz
