// The decoder's input: a 4096-byte buffer over the stream, header bytes and entropy-coded bits.
// After the end of input the byte reader yields 0xFF, 0xD9 by turns for ever.
#pragma once

#include <cstdint>

#include "media/pictarn/jpeg/jpeg_stream.h"

namespace pictarn {

class JpegInput {
 public:
  static constexpr int32_t kBufferSize = 4096;

  void Reset(CJpegStream* stream);

  // Header bytes, raw.
  uint8_t ReadByte();
  uint16_t ReadWord();
  void Skip(uint32_t count);
  // At most 4 bytes are held back at a time.
  void PushBack(uint8_t byte);

  // Entropy-coded bits (byte stuffing removed). A marker stops the bits: it is pushed back and
  // 1-bits follow until DropBits.
  void DropBits() {
    bits_ = 0;
    bitCount_ = 0;
    markerHit_ = false;
  }
  uint32_t GetBits(int n) {
    if (n == 0) return 0;
    if (bitCount_ < n) FillBits();
    const uint32_t v = bits_ >> (32 - n);
    bits_ <<= n;
    bitCount_ -= n;
    return v;
  }
  uint32_t GetBit() { return GetBits(1); }
  uint32_t PeekBits(int n) {
    if (bitCount_ < n) FillBits();
    return bits_ >> (32 - n);
  }
  void SkipBits(int n) {
    bits_ <<= n;
    bitCount_ -= n;
  }

  bool endOfInput() const { return endOfInput_; }

 private:
  void Refill();
  // The next byte; *synthetic tells whether it lies past the end of input.
  uint8_t NextByte(bool* synthetic);
  uint8_t EntropyByte();
  void FillBits();

  CJpegStream* stream_ = nullptr;
  uint8_t buffer_[kBufferSize] = {};
  int32_t position_ = 0;
  int32_t available_ = 0;
  int64_t totalRead_ = 0;
  bool endOfInput_ = false;
  bool syntheticToggle_ = false;
  uint8_t pushed_[4] = {};
  int pushedCount_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  bool markerHit_ = false;
};

}  // namespace pictarn
