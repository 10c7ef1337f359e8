// CBufferedFile: a file with an optional read buffer (parameters 332 ReadBuffer and 333
// ReadBufSize), used through the MediaFileIo callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "ce/types.h"
#include "media/kinolet/services/build_ns.h"

namespace KINOLET_BUILD_NS {

enum SeekOrigin : int32_t { kSeekBegin = 1, kSeekCurrent = 2, kSeekEnd = 3 };

class CBufferedFile {
 public:
  // Reads the buffering parameters.
  CBufferedFile();
  // Explicit buffering, for tests and tools: size 0 turns it off.
  explicit CBufferedFile(uint32_t bufferSize);
  virtual ~CBufferedFile();
  CBufferedFile(const CBufferedFile&) = delete;
  CBufferedFile& operator=(const CBufferedFile&) = delete;

  // 1, 4: read existing; 2, 5: create or truncate for writing; 3, 6: open or create for both.
  // Modes 4 to 6 never buffer.
  virtual bool Open(const char16_t* path, int32_t mode);
  virtual void Close();
  virtual int32_t Size() { return GetSize(nullptr); }
  // Low 32 bits; high part stored when asked; -1 when closed.
  virtual int32_t GetSize(uint32_t* high);
  // Bytes delivered (also in *count); -1 when closed.
  virtual int32_t Read(void* buffer, int32_t length, int32_t* count);
  // New absolute position; -1 on failure, when closed, or for another origin.
  virtual int64_t Seek(int64_t offset, int32_t origin);
  virtual int32_t Write(const void* buffer, int32_t length, int32_t* count);

  bool IsOpen() const { return static_cast<bool>(file_); }
  bool IsBuffering() const { return useBuffer_; }

 private:
  int32_t ReadDirect(uint8_t* out, int32_t length);
  int64_t SeekFile(int64_t offset, uint32_t method);
  int64_t SeekBufferedAbsolute(int64_t target);

  ce::HANDLE file_{};
  bool buffering_ = false;
  bool useBuffer_ = false;
  std::vector<uint8_t> buffer_;
  uint32_t bufferSize_ = 65536;
  int32_t held_ = 0;
  int32_t index_ = 0;
  int64_t filePos_ = 0;  // position just after the buffered bytes
};

}  // namespace KINOLET_BUILD_NS
