// Store file services on the Linux file system.
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "engine/host/nv_file.h"

namespace {

int Posix_Open(void*, const char* path, int truncate, intptr_t* handle) {
    // O_CREAT applies to every open, so opening a missing file just to read it leaves an empty one
    // behind. The handle is written only on success.
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0) return -1;
    *handle = fd;
    return 0;
}

int Posix_Read(void*, intptr_t h, uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count) {
    ssize_t n;
    // A signal may interrupt the call before any byte moves, so it is repeated. End of file is no
    // error: the result is 0 with a count below len.
    do {
        n = ::pread(static_cast<int>(h), buf, len, offset);
    } while (n < 0 && errno == EINTR);
    *count = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n < 0 ? -1 : 0;
}

int Posix_Write(void*, intptr_t h, const uint8_t* buf, uint32_t offset, uint32_t len, uint32_t* count) {
    ssize_t n;
    do {
        // A partial write also returns 0, so the caller must compare count with len.
        n = ::pwrite(static_cast<int>(h), buf, len, offset);
    } while (n < 0 && errno == EINTR);
    *count = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n < 0 ? -1 : 0;
}

int Posix_Close(void*, intptr_t h) {
    const int fd = static_cast<int>(h);
    // The data is flushed before the close so that a later rename does not put unwritten contents
    // in place. The descriptor is closed even when the flush fails, and either failure gives -1.
    const int synced = ::fsync(fd);
    return (::close(fd) == 0 && synced == 0) ? 0 : -1;
}

// An existing target is replaced in one step, so a reader finds the old file or the new one.
int Posix_Replace(void*, const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : -1; }

int Posix_Remove(void*, const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

constexpr NvFileOps kPosixOps{nullptr, Posix_Open, Posix_Read, Posix_Write, Posix_Close, Posix_Replace, Posix_Remove};

}  // namespace

const NvFileOps* Nv_Posix_File_Ops() { return &kPosixOps; }
