// Cuts the module's byte stream into "<...>" responses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bluetooth/pairlink/bt_types.h"

namespace pairlink {

// Where the reader takes its bytes from: the port, or memory in tests and tools.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // One byte; false when the source is stopped or exhausted.
  virtual bool ReadByte(uint8_t* byte) = 0;
};

class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  bool ReadByte(uint8_t* byte) override {
    if (pos_ >= bytes_.size()) return false;
    *byte = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// One response without its brackets; the first byte is the response letter.
struct Response {
  std::array<uint8_t, kResponseBufferSize> buffer{};
  uint32_t length = 0;
  bool filePacket = false;  // "<f": the file-transfer packet follows on the source
  // The first letter among the bytes before this response that made none (a response whose '<'
  // was garbled or lost, or one too long to keep); 0 when there were none.
  char lostLetter = 0;

  std::string_view Text() const { return {reinterpret_cast<const char*>(buffer.data()), length}; }
  void Reset() {
    length = 0;
    filePacket = false;
  }
};

// Reads up to the end of the next response. False when the source ended first (the partial
// response is dropped). Responses over 510 bytes are dropped and the next one is read; the
// response read tells what went before it in lostLetter.
bool ReadResponse(ByteSource& source, Response* response);

// Big-endian length of the raw blocks.
inline uint16_t GetPacketSize(uint8_t first, uint8_t second) { return static_cast<uint16_t>(first * 256 + second); }

}  // namespace pairlink
