// CDatabaseFile: a small database file read whole into memory at the first read and written
// through a 102400-byte buffer in large pieces. Open, then only reads or only writes, Close.
#pragma once

#include <cstdint>
#include <memory>

#include "mfc/cfile.h"

namespace mfc {

class CDatabaseFile : public CFile {
 public:
  static constexpr uint32_t kWriteBufferSize = 102400;
  static constexpr ce::UINT kOpenRetryMs = 200;

  CDatabaseFile() = default;
  ~CDatabaseFile() override;

  // The file class's open; when it fails, waits 200 ms and tries once more.
  ce::BOOL Open(const char16_t* fileName, ce::UINT openFlags, CFileException* error = nullptr) override;
  // Flushes the waiting bytes, frees both buffers and closes the file.
  void Close() override;

  // Bytes copied: at most count, 0 at the end of the file or when the file cannot be loaded.
  ce::UINT ReadBuffered(void* destination, ce::UINT count);
  // Collects the bytes; a single piece of 102400 bytes or more is not stored.
  void WriteBuffered(const void* source, ce::UINT count);
  // A flush of the waiting bytes failed since the last Open (the file is then incomplete).
  bool WriteFailed() const { return m_bWriteFailed; }

 protected:
  bool LoadWholeFile();
  bool AllocWriteBuffer();

 private:
  void FlushWaiting();

  bool m_bLoaded = false;
  std::unique_ptr<uint8_t[]> m_pReadBuffer;
  std::unique_ptr<uint8_t[]> m_pWriteBuffer;
  uint32_t m_nReadPosition = 0;
  uint32_t m_nWriteCount = 0;
  CFileStatus m_status;
  bool m_bWriteFailed = false;
};

}  // namespace mfc
