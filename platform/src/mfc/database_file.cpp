/*
 * Adds buffered whole-file reading and collected writing on top of CFile. The first ReadBuffered
 * pulls the entire file into memory and later calls copy from there. WriteBuffered gathers bytes
 * until the next block no longer fits, then passes them to Write. Its callers get no result: a
 * loss is latched in m_bWriteFailed, which survives Close and is cleared by the next Open. Close
 * must run while the handle is open, because it writes out what still waits.
 */
#include "mfc/database_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ce/kernel.h"

namespace mfc {

CDatabaseFile::~CDatabaseFile() = default;  // the owner closes (and so flushes) first

ce::BOOL CDatabaseFile::Open(const char16_t* fileName, ce::UINT openFlags, CFileException* error) {
  m_bWriteFailed = false;
  if (CFile::Open(fileName, openFlags, error)) return ce::TRUE;
  ce::Sleep(kOpenRetryMs);
  return CFile::Open(fileName, openFlags, error);
}

bool CDatabaseFile::LoadWholeFile() {
  m_bLoaded = false;
  if (m_hFile == ce::INVALID_HANDLE_VALUE) return false;
  GetStatus(m_status);
  if (m_status.m_size > 0xFFFFFFFFu) return false;
  const auto length = static_cast<uint32_t>(m_status.m_size);
  // An empty file still gets a one-byte buffer, so Read is handed a real pointer and a load of 0
  // bytes counts as success.
  m_pReadBuffer.reset(new (std::nothrow) uint8_t[length == 0 ? 1 : length]);
  if (!m_pReadBuffer) return false;
  m_nReadPosition = 0;
  m_bLoaded = Read(m_pReadBuffer.get(), length) == length;
  return m_bLoaded;
}

ce::UINT CDatabaseFile::ReadBuffered(void* destination, ce::UINT count) {
  if (!m_bLoaded && !LoadWholeFile()) return 0;
  const auto length = static_cast<uint32_t>(m_status.m_size);
  // With 10 bytes loaded and the position at 8, a request for 5 copies 2 and returns 2; the next
  // call returns 0.
  const uint32_t left = length > m_nReadPosition ? length - m_nReadPosition : 0;
  const uint32_t k = std::min<uint32_t>(count, left);
  if (k > 0) std::memcpy(destination, m_pReadBuffer.get() + m_nReadPosition, k);
  m_nReadPosition += k;
  return k;
}

bool CDatabaseFile::AllocWriteBuffer() {
  if (m_pWriteBuffer) return false;
  m_pWriteBuffer.reset(new (std::nothrow) uint8_t[kWriteBufferSize]);
  return true;
}

void CDatabaseFile::FlushWaiting() {
  if (m_nWriteCount != 0 && !Write(m_pWriteBuffer.get(), m_nWriteCount)) m_bWriteFailed = true;
  // The count drops to zero even when Write failed, so the buffer can be refilled and the loss
  // shows only in m_bWriteFailed.
  m_nWriteCount = 0;
}

void CDatabaseFile::WriteBuffered(const void* source, ce::UINT count) {
  if (!m_pWriteBuffer) AllocWriteBuffer();
  if (!m_pWriteBuffer) {
    m_bWriteFailed = true;  // the bytes are lost: the file must not count as written
    return;
  }
  // Added in 64 bits, since a huge count could wrap a 32-bit sum and pass the test.
  if (static_cast<uint64_t>(m_nWriteCount) + count > kWriteBufferSize) FlushWaiting();
  if (count >= kWriteBufferSize) {
    m_bWriteFailed = true;  // never stored: the file would be incomplete
    return;
  }
  std::memcpy(m_pWriteBuffer.get() + m_nWriteCount, source, count);
  m_nWriteCount += count;
}

void CDatabaseFile::Close() {
  if (m_pReadBuffer) {
    m_pReadBuffer.reset();
    m_nReadPosition = 0;
    m_bLoaded = false;
  }
  if (m_pWriteBuffer) {
    FlushWaiting();
    m_pWriteBuffer.reset();
    m_nWriteCount = 0;
  }
  m_status = CFileStatus{};
  CFile::Close();
}

}  // namespace mfc
