// CJpegStream: the byte stream the JPEG decoder reads from; CJpegMemoryStream over a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictarn {

class CJpegStream {
 public:
  virtual ~CJpegStream() = default;
  // Bytes read; 0 at the end or on failure.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Origin 0 begin, 1 current, 2 end. The new position, or -1.
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
  virtual int32_t GetSize() = 0;
};

// Reads a caller's buffer (which must outlive the stream); writes are refused.
class CJpegMemoryStream : public CJpegStream {
 public:
  CJpegMemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override { return static_cast<int32_t>(size_ > INT32_MAX ? INT32_MAX : size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace pictarn
