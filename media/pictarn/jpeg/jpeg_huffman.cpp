/*
 * Turns code counts and symbols into canonical codes, filling the look-up for lengths up to 8 and
 * the per-length ranges that DecodeHuffman searches for longer codes.
 */
#include "media/pictarn/jpeg/jpeg_huffman.h"

#include <cstring>

namespace pictarn {

void BuildHuffmanDecoder(JpegHuffmanTable& t) {
  std::memset(t.lookup, 0, sizeof t.lookup);
  int32_t code = 0;
  int32_t index = 0;
  for (int length = 1; length <= 16; ++length) {
    t.minCode[length] = code;
    t.firstIndex[length] = index;
    for (int i = 0; i < t.counts[length]; ++i, ++code, ++index) {
      if (length > 8 || code >= (1 << length)) continue;
      const int shift = 8 - length;
      const uint16_t entry = static_cast<uint16_t>((length << 8) | t.symbols[index]);
      // The 3-bit code 101 has shift 5 and fills entries 160 to 191.
      for (int fill = 0; fill < (1 << shift); ++fill) t.lookup[(code << shift) | fill] = entry;
    }
    t.maxCode[length] = t.counts[length] != 0 ? code - 1 : -1;
    code <<= 1;
  }
}

}  // namespace pictarn
