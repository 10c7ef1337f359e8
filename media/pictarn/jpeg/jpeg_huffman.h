// Huffman tables of the decoder: the counts and symbols of a DHT table and the decoding form
// built from them (8-bit look-up, longer codes checked length by length).
#pragma once

#include <cstdint>

#include "media/pictarn/jpeg/jpeg_input.h"

namespace pictarn {

struct JpegHuffmanTable {
  uint8_t counts[17];  // counts[l]: codes of length l; counts[0] is 0
  uint8_t symbols[256];
  // Look-up by the next 8 bits: (length << 8) | symbol, or 0 when the code is longer.
  uint16_t lookup[256];
  int32_t minCode[17];
  int32_t maxCode[17];  // -1: no code of this length
  int32_t firstIndex[17];
};

// Canonical codes in order of length (T.81 Annex C). Codes that do not fit their length are left out.
void BuildHuffmanDecoder(JpegHuffmanTable& table);

// The next symbol; an undefined code decodes as symbol 0.
inline int DecodeHuffman(JpegInput& in, const JpegHuffmanTable& t) {
  const uint16_t entry = t.lookup[in.PeekBits(8)];
  if (entry != 0) {
    in.SkipBits(entry >> 8);
    return entry & 0xFF;
  }
  for (int length = 9; length <= 16; ++length) {
    const int32_t code = static_cast<int32_t>(in.PeekBits(length));
    if (code >= t.minCode[length] && code <= t.maxCode[length]) {
      in.SkipBits(length);
      return t.symbols[t.firstIndex[length] + code - t.minCode[length]];
    }
  }
  in.SkipBits(16);
  return 0;
}

// T.81 F.2.2.1 EXTEND of the next `size` bits (size 0..15).
inline int32_t ReceiveExtend(JpegInput& in, int size) {
  if (size == 0) return 0;
  const int32_t v = static_cast<int32_t>(in.GetBits(size));
  return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

}  // namespace pictarn
