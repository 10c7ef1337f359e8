/*
 * Carries out the operations on an open file through a host descriptor and reports failures as
 * device error codes through SetLastError. Read, Write, Seek and SetEnd share the descriptor's own
 * file position, so each starts where the last one left it. Writing bytes and truncating first ask
 * the device's power gate, which may refuse the operation or cut it short; reading, seeking and
 * flushing don't.
 */
#include "platform/src/files/file_object.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/sim/device_state.h"
#include "platform/src/files/power_cut_gate.h"

namespace ce::sim {
namespace {

DWORD ErrorOf(int err) {
  switch (err) {
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

BOOL FileObject::Read(void* buffer, DWORD toRead, DWORD* read) {
  if (read != nullptr) *read = 0;
  if (!(access_ & GENERIC_READ) || !fd_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (buffer == nullptr && toRead > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < toRead) {
    const ssize_t n = ::read(fd_.get(), p + done, toRead - done);
    // A signal may interrupt the call before any byte is moved; that is no failure, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(ErrorOf(errno));
      return FALSE;
    }
    // The end of the file is a success with a short count, so a read at the end returns TRUE with
    // 0 bytes.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read != nullptr) *read = done;
  return TRUE;
}

BOOL FileObject::Write(const void* data, DWORD toWrite, DWORD* written) {
  if (written != nullptr) *written = 0;
  if (!(access_ & GENERIC_WRITE) || !fd_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (data == nullptr && toWrite > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The power may go inside the write: a prefix of the bytes reaches the file.
  ThreadState& self = Guest();
  // An empty write doesn't go through the gate's Begin; it only fails when the power is already
  // cut.
  if (toWrite == 0) {
    if (!self.device->power_gate->IsCut()) return TRUE;
    StopIfPowerOff(self);
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (self.device->files->StoreFull(path_)) {
    // No room: a write inside the file's bytes takes none, one past its end fails whole.
    struct stat st {};
    // In a file of 100 bytes, 10 bytes at position 90 may still be written, while 11 fail before
    // any is written.
    const off_t at = lseek(fd_.get(), 0, SEEK_CUR);
    if (fstat(fd_.get(), &st) != 0 || at < 0 || at + static_cast<off_t>(toWrite) > st.st_size) {
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    }
  }
  // Asked after the checks above, so a write refused for access, arguments or room never reaches
  // the gate.
  const auto gate = self.device->power_gate->Begin(*self.device, FileOpKind::Write, path_, toWrite);
  if (!gate.proceed) {
    StopIfPowerOff(self);  // the device is off: the calling thread runs no further
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  // If the gate keeps 40 of 100 bytes, the loop writes just those 40. They are counted in written,
  // but the call still doesn't succeed.
  const DWORD goal = gate.cut ? static_cast<DWORD>(gate.keep) : toWrite;
  DWORD done = 0;
  const auto* p = static_cast<const char*>(data);
  while (done < goal) {
    const ssize_t n = ::write(fd_.get(), p + done, goal - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written != nullptr) *written = done;
      // No room on the host is a full store to the device; the device keeps which file met it.
      const int err = errno;
      if (n < 0 && fs_.NoteHostWriteError(err, fd_.get())) {
        SetLastError(ERROR_DISK_FULL);
      } else {
        // A return of 0 sets no errno, so it gets an error code of its own.
        SetLastError(n < 0 ? ErrorOf(err) : ERROR_WRITE_FAULT);
      }
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written != nullptr) *written = done;
  if (gate.cut) {
    StopIfPowerOff(self);  // the write's first bytes are on the card, the rest never comes
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  return TRUE;
}

// With distanceHigh the two halves form one signed 64-bit distance, so going back 10 bytes needs
// -1 in the high half. Without it, distance alone is signed.
DWORD FileObject::Seek(LONG distance, LONG* distanceHigh, DWORD moveMethod) {
  const int64_t move = distanceHigh != nullptr
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                  static_cast<uint32_t>(distance))
                           : static_cast<int64_t>(distance);
  int64_t base = 0;
  if (moveMethod == FILE_CURRENT) {
    base = lseek(fd_.get(), 0, SEEK_CUR);
  } else if (moveMethod == FILE_END) {
    base = lseek(fd_.get(), 0, SEEK_END);
  } else if (moveMethod != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // Refuses a target before the start of the file or beyond 64 bits. The upper test subtracts,
  // because adding first could overflow.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  if (lseek(fd_.get(), target, SEEK_SET) < 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER. The cleared error is how
  // a caller tells that from a failure.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(target);
}

DWORD FileObject::Size(DWORD* sizeHigh) {
  struct stat st;
  if (fstat(fd_.get(), &st) != 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  // As in Seek, a size whose low half equals INVALID_FILE_SIZE is told from a failure by the
  // cleared error.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL FileObject::SetEnd() {
  if (!(access_ & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const off_t pos = lseek(fd_.get(), 0, SEEK_CUR);
  ThreadState& self = Guest();
  const auto gate = self.device->power_gate->Begin(*self.device, FileOpKind::Truncate, path_,
                                                   pos < 0 ? 0 : static_cast<uint64_t>(pos));
  // A truncation can't be half done as a write can, so a cut leaves the file at its old length.
  if (!gate.proceed || gate.cut) {
    StopIfPowerOff(self);
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (pos < 0 || ftruncate(fd_.get(), pos) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL FileObject::Flush() {
  if (fdatasync(fd_.get()) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}

// Returns false, without setting a last error, when the descriptor is gone or the host call fails.
bool FileObject::Stat(struct stat* st) const { return fd_ && fstat(fd_.get(), st) == 0; }

void FileObject::OnLastHandleClosed() {
  // The descriptor is let go before the entry in the open-file list. After this Read and Write
  // fail with ERROR_ACCESS_DENIED.
  fd_ = Fd();
  fs_.RemoveOpen(key_, token_);
}

}  // namespace ce::sim
