/*
 * Reads a file through an optional buffer, so that many small reads and short seeks need no system
 * call. While buffering, filePos_ is the system's file position, which lies at the end of the held
 * bytes; the caller's own position is filePos_ - held_ + index_. Read refills the buffer and Seek
 * moves index_ or drops the buffer, and both must keep that sum true. Without buffering the
 * system's pointer alone holds the position.
 */
#include "media/kinolet/io/buffered_file.h"

#include <algorithm>
#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "media/kinolet/services/reg_mng.h"

namespace KINOLET_BUILD_NS {

namespace {
constexpr uint32_t kMaxBufferSize = 16u << 20;
}  // namespace

// Buffering needs setting 332 above 0 and a usable size in 333. With neither stored it is off, as
// 332 then reads as 0.
CBufferedFile::CBufferedFile() {
  CRegMng& reg = TheRegMng();
  buffering_ = reg.GetIntValue(332, 0) > 0;
  const int32_t size = reg.GetIntValue(333, 65536);
  // A size the device cannot hold (or none) turns buffering off.
  if (size <= 0 || static_cast<uint32_t>(size) > kMaxBufferSize)
    buffering_ = false;
  else
    bufferSize_ = static_cast<uint32_t>(size);
}

// A refused size is still stored but has no effect, since the buffer is allocated only when
// buffering is on.
CBufferedFile::CBufferedFile(uint32_t bufferSize)
    : buffering_(bufferSize > 0 && bufferSize <= kMaxBufferSize), bufferSize_(bufferSize) {}

CBufferedFile::~CBufferedFile() { Close(); }

// Modes 1 to 3 read, write, or do both; 4 to 6 are the same three without the buffer. The old file
// is closed first, so a failed Open leaves none open.
bool CBufferedFile::Open(const char16_t* path, int32_t mode) {
  Close();
  if (path == nullptr) return false;
  ce::DWORD access = 0;
  ce::DWORD disposition = 0;
  switch (mode) {
    case 1:
    case 4:
      access = ce::GENERIC_READ;
      disposition = ce::OPEN_EXISTING;
      break;
    case 2:
    case 5:
      access = ce::GENERIC_WRITE;
      // An existing file is emptied here, while OPEN_ALWAYS in the next case keeps its contents.
      disposition = ce::CREATE_ALWAYS;
      break;
    case 3:
    case 6:
      access = ce::GENERIC_READ | ce::GENERIC_WRITE;
      disposition = ce::OPEN_ALWAYS;
      break;
    default:
      return false;
  }
  const ce::HANDLE file = ce::CreateFile(path, access, ce::FILE_SHARE_READ, nullptr, disposition, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  file_ = file;
  useBuffer_ = buffering_ && mode <= 3;
  if (useBuffer_) buffer_.assign(bufferSize_, 0);
  held_ = 0;
  index_ = 0;
  filePos_ = 0;
  return true;
}

void CBufferedFile::Close() {
  buffer_.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  buffer_.shrink_to_fit();
  if (file_) ce::CloseHandle(file_);
  file_ = ce::HANDLE{};
  held_ = 0;
  index_ = 0;
  filePos_ = 0;
}

// Returns the low 32 bits and puts the rest in `high`: 5,000,000,000 bytes give 705,032,704 with
// *high at 1.
int32_t CBufferedFile::GetSize(uint32_t* high) {
  if (!file_) return -1;
  ce::DWORD h = 0;
  const ce::DWORD low = ce::GetFileSize(file_, &h);
  if (high != nullptr) *high = h;
  return static_cast<int32_t>(low);
}

int32_t CBufferedFile::ReadDirect(uint8_t* out, int32_t length) {
  ce::DWORD got = 0;
  // A failed read looks like the end of the file: both give 0 bytes.
  if (!ce::ReadFile(file_, out, static_cast<ce::DWORD>(length), &got, nullptr)) return 0;
  return static_cast<int32_t>(got);
}

int32_t CBufferedFile::Read(void* buffer, int32_t length, int32_t* count) {
  if (!file_) return -1;
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || length <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  if (!useBuffer_) {
    delivered = ReadDirect(out, length);
  } else {
    // Takes what is held, then refills until the request is met. With 65536 bytes held, index_ at
    // 65000 and length 1000, it copies 536, refills, and copies 464 more.
    while (delivered < length) {
      const int32_t available = held_ - index_;
      const int32_t take = std::min(available, length - delivered);
      if (take > 0) {
        std::memcpy(out + delivered, buffer_.data() + index_, static_cast<size_t>(take));
        index_ += take;
        delivered += take;
      }
      if (delivered == length) break;
      const int32_t got = ReadDirect(buffer_.data(), static_cast<int32_t>(bufferSize_));
      held_ = got;
      index_ = 0;
      // Advancing by the bytes really read keeps filePos_ at the end of the held data, on which
      // the seek arithmetic rests.
      filePos_ += got;
      if (got <= 0) {
        held_ = 0;
        break;
      }
    }
  }
  if (count != nullptr) *count = delivered;
  return delivered;
}

int64_t CBufferedFile::SeekFile(int64_t offset, uint32_t method) {
  ce::LONG high = static_cast<ce::LONG>(offset >> 32);
  // 0xFFFFFFFF can also be the low half of a valid position, so only a last error set by this call
  // marks a failure. An old error must be cleared first.
  ce::SetLastError(0);
  const ce::DWORD low = ce::SetFilePointer(file_, static_cast<ce::LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == ce::INVALID_SET_FILE_POINTER && ce::GetLastError() != 0) return -1;
  return (static_cast<int64_t>(high) << 32) | low;
}

int64_t CBufferedFile::SeekBufferedAbsolute(int64_t target) {
  if (target < 0) return -1;
  const int64_t bufferStart = filePos_ - held_;
  // With filePos_ and held_ both 65536, targets 0 to 65536 only move index_. The upper end is
  // allowed: nothing is left to take, and the next Read refills.
  if (target >= bufferStart && target <= filePos_) {
    index_ = static_cast<int32_t>(target - bufferStart);
    return target;
  }
  const int64_t pos = SeekFile(target, ce::FILE_BEGIN);
  if (pos < 0) return -1;
  filePos_ = pos;
  // The held bytes no longer lie before filePos_, so they are dropped. A failed seek returns
  // earlier and leaves buffer and position as they were.
  held_ = 0;
  index_ = 0;
  return pos;
}

int64_t CBufferedFile::Seek(int64_t offset, int32_t origin) {
  if (!file_) return -1;
  if (!useBuffer_) {
    switch (origin) {
      case kSeekBegin:
        return SeekFile(offset, ce::FILE_BEGIN);
      case kSeekCurrent:
        return SeekFile(offset, ce::FILE_CURRENT);
      case kSeekEnd:
        return SeekFile(offset, ce::FILE_END);
      default:
        return -1;
    }
  }
  switch (origin) {
    case kSeekBegin:
      return SeekBufferedAbsolute(offset);
    case kSeekCurrent:
      if (offset >= 0 && offset < held_ - index_) {
        index_ += static_cast<int32_t>(offset);
        return filePos_ - held_ + index_;
      }
      // The system's pointer is ahead of the caller by the unread bytes, so FILE_CURRENT would
      // land wrong; the target is made absolute instead. A short step back may still be met from
      // the buffer.
      return SeekBufferedAbsolute(filePos_ - held_ + index_ + offset);
    case kSeekEnd: {
      // The file's size is not kept here, so the system works out the target and the buffer is
      // dropped.
      const int64_t pos = SeekFile(offset, ce::FILE_END);
      if (pos < 0) return -1;
      filePos_ = pos;
      held_ = 0;
      index_ = 0;
      return pos;
    }
    default:
      return -1;
  }
}

// A failed write is reported as 0 bytes; -1 means that no file is open, and then `count` is not
// touched.
int32_t CBufferedFile::Write(const void* buffer, int32_t length, int32_t* count) {
  if (!file_) return -1;
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || length <= 0) return 0;
  ce::DWORD written = 0;
  if (!ce::WriteFile(file_, buffer, static_cast<ce::DWORD>(length), &written, nullptr)) return 0;
  if (count != nullptr) *count = static_cast<int32_t>(written);
  return static_cast<int32_t>(written);
}

}  // namespace KINOLET_BUILD_NS
