/*
 * Gives the JPEG decoder a byte stream over a file handle that the constructor opens and the
 * destructor closes. Position_ follows the file pointer after each successful transfer or seek,
 * and GetSize relies on it to return to where it was. Failures are reported by value: 0 from reads
 * and writes, -1 from seeks.
 */
#include "media/pictarn/jpeg/jpeg_file_stream.h"

#include "ce/files.h"
#include "ce/kernel.h"

namespace pictarn {

CJpegFileStream::CJpegFileStream(const char16_t* path)
    : file_(ce::CreateFile(path, ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, ce::FILE_ATTRIBUTE_NORMAL, nullptr)) {
}

CJpegFileStream::~CJpegFileStream() {
  if (isOpen()) ce::CloseHandle(file_);
}

// Both the invalid and the null handle count as closed.
bool CJpegFileStream::isOpen() const { return file_ != ce::INVALID_HANDLE_VALUE && file_ != ce::HANDLE{}; }

int32_t CJpegFileStream::Read(void* buffer, int32_t count) {
  if (!isOpen() || count <= 0) return 0;
  ce::DWORD read = 0;
  if (!ce::ReadFile(file_, buffer, static_cast<ce::DWORD>(count), &read, nullptr)) return 0;
  position_ += static_cast<int32_t>(read);
  return static_cast<int32_t>(read);
}

int32_t CJpegFileStream::Write(const void* buffer, int32_t count) {
  if (!isOpen() || count <= 0) return 0;
  ce::DWORD written = 0;
  if (!ce::WriteFile(file_, buffer, static_cast<ce::DWORD>(count), &written, nullptr)) return 0;
  position_ += static_cast<int32_t>(written);
  return static_cast<int32_t>(written);
}

int32_t CJpegFileStream::Seek(int32_t offset, int32_t origin) {
  if (!isOpen() || origin < 0 || origin > 2) return -1;
  const ce::DWORD result = ce::SetFilePointer(file_, offset, nullptr, static_cast<ce::DWORD>(origin));
  // Offsets are signed 32-bit, so a position past 0x7FFFFFFF cannot be returned and counts as a
  // failure.
  if (result == ce::INVALID_SET_FILE_POINTER || result > 0x7FFFFFFFu) return -1;
  position_ = static_cast<int32_t>(result);
  return position_;
}

int32_t CJpegFileStream::GetSize() {
  // Saved first because Seek overwrites position_ with the end of the file.
  const int32_t remembered = position_;
  const int32_t size = Seek(0, ce::FILE_END);
  Seek(remembered, ce::FILE_BEGIN);
  return size;
}

}  // namespace pictarn
