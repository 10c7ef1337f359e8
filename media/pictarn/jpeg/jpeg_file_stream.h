// CJpegFileStream: the decoder's input stream over a device file.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "media/pictarn/jpeg/jpeg_stream.h"

namespace pictarn {

class CJpegFileStream : public CJpegStream {
 public:
  // Opens for reading, no sharing; a failed open leaves every read returning 0.
  explicit CJpegFileStream(const char16_t* path);
  ~CJpegFileStream() override;
  CJpegFileStream(const CJpegFileStream&) = delete;
  CJpegFileStream& operator=(const CJpegFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;

  int32_t position() const { return position_; }
  bool isOpen() const;

 private:
  int32_t position_ = 0;
  ce::HANDLE file_;
};

}  // namespace pictarn
