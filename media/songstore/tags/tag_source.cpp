/*
 * Gives the tag readers random access to bytes, from a device file or from a block of memory. Both
 * sources answer a read past the end with 0 and a read across it with fewer bytes, so callers
 * compare the returned count with the one they asked for. The file size is taken once, on opening,
 * and bounds later reads.
 */
#include "media/songstore/tags/tag_source.h"

#include <algorithm>
#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"

namespace songstore {

FileTagSource::FileTagSource(const char16_t* path)
    : file_(ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING,
                           ce::FILE_ATTRIBUTE_NORMAL, ce::HANDLE{})) {
  if (!IsOpen()) return;
  ce::DWORD high = 0;
  const ce::DWORD low = ce::GetFileSize(file_, &high);
  if (low == ce::INVALID_FILE_SIZE && high == 0) return;
  size_ = (static_cast<uint64_t>(high) << 32) | low;
}

FileTagSource::~FileTagSource() {
  if (IsOpen()) ce::CloseHandle(file_);
}

bool FileTagSource::IsOpen() const { return file_ != ce::INVALID_HANDLE_VALUE; }

uint64_t FileTagSource::Size() const { return size_; }

uint32_t FileTagSource::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (!IsOpen() || offset >= size_) return 0;
  ce::LONG high = static_cast<ce::LONG>(offset >> 32);
  // 0xFFFFFFFF can also be the low half of a valid position, so the cleared last error decides
  // whether the seek failed.
  ce::SetLastError(0);
  if (ce::SetFilePointer(file_, static_cast<ce::LONG>(offset & 0xFFFFFFFFu), &high, ce::FILE_BEGIN) ==
          ce::INVALID_SET_FILE_POINTER &&
      ce::GetLastError() != 0) {
    return 0;
  }
  ce::DWORD read = 0;
  if (!ce::ReadFile(file_, buffer, count, &read, nullptr)) return 0;
  return read;
}

uint32_t MemoryTagSource::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (offset >= bytes_.size()) return 0;
  const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, bytes_.size() - offset));
  std::memcpy(buffer, bytes_.data() + offset, n);
  return n;
}

}  // namespace songstore
