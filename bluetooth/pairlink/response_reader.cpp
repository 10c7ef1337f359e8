#include "bluetooth/pairlink/response_reader.h"

namespace pairlink {

namespace {

// In an "L" response the bytes stored at lengths 2 and n + 3 are lengths, even when they are '>'.
bool IsLengthByte(const Response& r) {
  if (r.length == 0 || r.buffer[0] != 'L') return false;
  if (r.length == 2) return true;
  return r.length >= 3 && r.length == static_cast<uint32_t>(r.buffer[2]) + 3;
}

}  // namespace

bool ReadResponse(ByteSource& source, Response* r) {
  uint8_t b = 0;
  for (;;) {
    do {
      if (!source.ReadByte(&b)) return false;
    } while (b != '<');
    r->Reset();
    bool dropped = false;
    for (;;) {
      if (!source.ReadByte(&b)) return false;
      if (r->length == 0 && b == 'f') {
        r->filePacket = true;
        r->buffer[0] = b;
        r->length = 1;
        return true;
      }
      if (b == '>' && !IsLengthByte(*r)) break;
      if (r->length >= kResponseMaxStored) {
        dropped = true;
        break;
      }
      r->buffer[r->length++] = b;
    }
    if (dropped) continue;
    r->buffer[r->length] = 0;
    return true;
  }
}

}  // namespace pairlink
