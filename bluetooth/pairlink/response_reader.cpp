/*
 * Cuts the module's byte stream into responses framed by '<' and '>'. The first letter seen
 * outside a frame is kept as lostLetter, and an overlong response is dropped and reading resumes
 * at the next '<'. One starting with 'f' is returned after that byte, its rest left in the source
 * for the file packet handler.
 */
#include "bluetooth/pairlink/response_reader.h"

namespace pairlink {

namespace {

// In an "L" response the bytes stored at lengths 2 and n + 3 are lengths, even when they are '>'.
bool IsLengthByte(const Response& r) {
  if (r.length == 0 || r.buffer[0] != 'L') return false;
  if (r.length == 2) return true;
  // With a name length of 5 in buffer[2], the name fills 3 to 7 and the byte for index 8 is the
  // next length.
  return r.length >= 3 && r.length == static_cast<uint32_t>(r.buffer[2]) + 3;
}

}  // namespace

bool ReadResponse(ByteSource& source, Response* r) {
  uint8_t b = 0;
  char lost = 0;
  auto noteLost = [&lost](uint8_t byte) {
    if (lost == 0 && ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))) lost = static_cast<char>(byte);
  };
  for (;;) {
    for (;;) {
      if (!source.ReadByte(&b)) return false;
      if (b == '<') break;
      noteLost(b);
    }
    r->Reset();
    r->lostLetter = lost;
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
        noteLost(r->buffer[0]);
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
