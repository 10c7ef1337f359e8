// File functions on the calling guest thread's device.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ce/files.h"
#include "ce/storage.h"
#include "platform/sim/device_state.h"
#include "platform/src/files/file_object.h"
#include "platform/src/files/file_system.h"
#include "platform/src/files/power_cut_gate.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

using sim::ResolvedPath;

// The view borrows the guest's string. Null is turned away earlier, by CreateFile itself and
// elsewhere by ResolveOrFail.
std::u16string_view View(LPCWSTR s) { return {s, text::WideLength(s)}; }

// A stream-device name: no path separator and a closing ':' ("COM9:").
bool IsStreamName(std::u16string_view name) {
  // A lone ":" is too short to be a stream name, and "\COM9:" is not one because of its separator;
  // that goes on to Resolve, which refuses the colon.
  return name.size() >= 2 && name.back() == u':' && name.find_first_of(u"\\/") == std::u16string_view::npos;
}

template <class R>
R Fail(sim::ThreadState& self, DWORD error, R result) {
  // Sets the error and hands back the caller's own failure value, so one return statement serves
  // BOOL, HANDLE and DWORD functions alike.
  self.last_error = error;
  return result;
}

// Resolves name; on failure sets the last error (a missing file reads as not found).
bool ResolveOrFail(sim::ThreadState& self, LPCWSTR name, ResolvedPath* out) {
  if (name == nullptr) return Fail(self, ERROR_INVALID_PARAMETER, false);
  // A missing last name is no failure here: the result is true with exists false, and each caller
  // decides what that means. Wildcards are not allowed, so "a*.txt" ends in ERROR_INVALID_NAME.
  const DWORD error = self.device->files->Resolve(View(name), out);
  if (error != 0) return Fail(self, error, false);
  return true;
}

// Device and inode identify the file itself, so names that differ in case, or two hard links,
// share one set of opens and attributes.
sim::FileKey KeyOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A change to a write-protected volume (a locked storage card) fails with ERROR_WRITE_PROTECT.
bool Protected(sim::ThreadState& self, LPCWSTR name) {
  if (!self.device->files->WriteProtected(View(name))) return false;
  self.last_error = ERROR_WRITE_PROTECT;
  return true;
}

// Passes a change through the power-cut gate. When it must not happen, the power being off or
// going now, the calling guest thread stops for good (false with ERROR_NOT_READY only where
// the device has not stopped yet). Only writes and copies are done in part; they ask the gate
// themselves.
bool PowerOn(sim::ThreadState& self, sim::FileOpKind kind, LPCWSTR name, LPCWSTR target = nullptr) {
  const auto v = self.device->power_gate->Begin(*self.device, kind, View(name), 0,
                                                target != nullptr ? View(target) : std::u16string_view());
  // A verdict that would cut the change partway counts as a refusal, since a create, rename or
  // delete cannot be half done.
  if (v.proceed && !v.cut) return true;
  sim::StopIfPowerOff(self);  // the device is off: the calling thread runs no further
  self.last_error = ERROR_NOT_READY;
  return false;
}

std::shared_ptr<sim::IoObject> FindIo(sim::ThreadState& self, HANDLE h) {
  // The cast gives null both for an unknown handle and for an object that does no I/O, such as a
  // find handle. The shared pointer keeps the object alive for the whole call, even if another
  // thread closes the handle meanwhile.
  auto io = std::dynamic_pointer_cast<sim::IoObject>(sim::FindObject(self, h));
  if (!io) self.last_error = ERROR_INVALID_HANDLE;
  return io;
}

HANDLE OpenStream(sim::ThreadState& self, std::u16string_view name, DWORD access, DWORD share) {
  sim::StreamOpener opener;
  {
    // The opener is copied under the lock and called after it is released, so a slow open does not
    // hold up other threads that need stream_mu.
    std::lock_guard lock(self.device->stream_mu);
    opener = self.device->stream_opener;
  }
  if (!opener) return Fail(self, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // This value stands if the opener returns nothing and sets no error of its own.
  DWORD error = ERROR_FILE_NOT_FOUND;
  auto object = opener(name, access, share, &error);
  if (!object) return Fail(self, error, INVALID_HANDLE_VALUE);
  self.last_error = 0;
  return self.device->handles.Add(std::move(object), self.process->id);
}

}  // namespace

// Stream names leave at once for OpenStream. For files, the checks that need no change come first,
// then the host open, then the sharing check, and only then the truncation, so a refused open
// leaves an existing file's contents alone.
HANDLE CreateFile(LPCWSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                  DWORD flagsAndAttributes, HANDLE) {
  sim::ThreadState& self = sim::Guest();
  if (name == nullptr) return Fail(self, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (IsStreamName(View(name))) return OpenStream(self, View(name), desiredAccess, shareMode);
  // TRUNCATE_EXISTING without write access is refused as a bad parameter, before the path is
  // looked at.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(desiredAccess & GENERIC_WRITE))) {
    return Fail(self, ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  sim::FileSystem& fs = *self.device->files;
  ResolvedPath path;
  if (!ResolveOrFail(self, name, &path)) return INVALID_HANDLE_VALUE;
  if (path.is_root || (path.exists && S_ISDIR(path.st.st_mode))) {
    return Fail(self, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  if (path.exists && !S_ISREG(path.st.st_mode)) return Fail(self, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  if (path.exists && disposition == CREATE_NEW) return Fail(self, ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
  if (!path.exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    return Fail(self, ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  // OPEN_ALWAYS and OPEN_EXISTING keep the contents, so they count as a change only when the file
  // is missing or write access is asked for.
  const bool truncate = path.exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  if ((!path.exists || truncate || (desiredAccess & GENERIC_WRITE)) && Protected(self, name)) {
    return INVALID_HANDLE_VALUE;
  }
  if (path.exists && (fs.Attributes(path.st) & FILE_ATTRIBUTE_READONLY) &&
      ((desiredAccess & GENERIC_WRITE) || truncate)) {
    return Fail(self, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }

  // The gate is asked before openat, because with O_CREAT the open itself makes the file.
  if (!path.exists && !PowerOn(self, sim::FileOpKind::Create, name)) return INVALID_HANDLE_VALUE;
  int flags = O_CLOEXEC | O_NOFOLLOW;
  if ((desiredAccess & GENERIC_READ) && (desiredAccess & GENERIC_WRITE)) {
    flags |= O_RDWR;
  } else if (desiredAccess & GENERIC_WRITE) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // With O_EXCL, a file that appeared after Resolve makes the open fail with EEXIST, reported as
  // ERROR_FILE_EXISTS, and is not taken for a new one.
  if (!path.exists) flags |= O_CREAT | O_EXCL;
  sim::Fd fd(openat(path.dir.get(), path.leaf.c_str(), flags, 0666));
  if (!fd) return Fail(self, errno == EEXIST ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  struct stat st;
  // The key comes from the opened descriptor because path.st is not filled for a file that has
  // just been created.
  fstat(fd.get(), &st);
  uint64_t token = 0;
  if (!fs.AddOpen(KeyOf(st), desiredAccess, shareMode, &token)) {
    if (!path.exists) unlinkat(path.dir.get(), path.leaf.c_str(), 0);
    return Fail(self, ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  }
  // From here each failure must give its token back, or the file would count as open for good and
  // refuse deletes and moves.
  if (truncate && !PowerOn(self, sim::FileOpKind::Truncate, name)) {
    fs.RemoveOpen(KeyOf(st), token);
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && ftruncate(fd.get(), 0) != 0) {
    fs.RemoveOpen(KeyOf(st), token);
    return Fail(self, ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  const bool existed = path.exists;
  if (!existed) {
    // SetAttributes takes its key and mode from path.st, so the new file's status has to be put
    // there first.
    path.st = st;
    fs.SetAttributes(path, flagsAndAttributes);  // read-only binds later opens only
  }
  // The file object takes over the descriptor and is given the key and token of its sharing entry.
  auto file =
      std::make_shared<sim::FileObject>(fs, std::move(fd), KeyOf(st), token, desiredAccess, std::u16string(View(name)));
  const HANDLE h = self.device->handles.Add(std::move(file), self.process->id);
  // Success can still carry an error code: CREATE_ALWAYS or OPEN_ALWAYS on an existing file
  // returns a valid handle with ERROR_ALREADY_EXISTS, which tells the guest that the file was
  // there before.
  self.last_error = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0;
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, file);
  // The virtual call serves files and streams alike. FindIo has already set ERROR_INVALID_HANDLE
  // when it returns null; the other handle functions below work in the same way.
  return io ? io->Read(buffer, toRead, read) : FALSE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, file);
  return io ? io->Write(buffer, toWrite, written) : FALSE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD moveMethod) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, file);
  // The failure value differs from the FALSE of its neighbours because 0 is a valid file position.
  return io ? io->Seek(distance, distanceHigh, moveMethod) : INVALID_SET_FILE_POINTER;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, file);
  return io ? io->Size(sizeHigh) : INVALID_FILE_SIZE;
}

BOOL SetEndOfFile(HANDLE file) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, file);
  return io ? io->SetEnd() : FALSE;
}

BOOL FlushFileBuffers(HANDLE file) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, file);
  return io ? io->Flush() : FALSE;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                     LPOVERLAPPED) {
  sim::ThreadState& self = sim::Guest();
  auto io = FindIo(self, device);
  return io ? io->IoControl(code, in, inSize, out, outSize, returned) : FALSE;
}

BOOL DeleteFile(LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  ResolvedPath path;
  if (!ResolveOrFail(self, name, &path)) return FALSE;
  if (!path.exists) return Fail(self, ERROR_FILE_NOT_FOUND, FALSE);
  if (path.is_root || !S_ISREG(path.st.st_mode)) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  if (Protected(self, name)) return FALSE;
  sim::FileSystem& fs = *self.device->files;
  if (fs.Attributes(path.st) & FILE_ATTRIBUTE_READONLY) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  // Checked against the device's own table, since the host would let an open file be unlinked.
  if (fs.IsOpen(KeyOf(path.st))) return Fail(self, ERROR_SHARING_VIOLATION, FALSE);
  if (!PowerOn(self, sim::FileOpKind::Delete, name)) return FALSE;
  if (unlinkat(path.dir.get(), path.leaf.c_str(), 0) != 0) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  // st_nlink was read before the unlink, so 1 means that the last name is gone. The host may give
  // the inode number to a new file, which would otherwise inherit these attributes. With 2 links
  // the file lives on and keeps them.
  if (path.st.st_nlink <= 1) fs.ForgetAttributes(KeyOf(path.st));
  return TRUE;
}

BOOL CopyFile(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  sim::ThreadState& self = sim::Guest();
  sim::FileSystem& fs = *self.device->files;
  ResolvedPath from;
  ResolvedPath to;
  if (!ResolveOrFail(self, existing, &from) || !ResolveOrFail(self, newName, &to)) return FALSE;
  if (!from.exists) return Fail(self, ERROR_FILE_NOT_FOUND, FALSE);
  if (from.is_root || !S_ISREG(from.st.st_mode) || to.is_root) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  if (Protected(self, newName)) return FALSE;
  if (to.exists) {
    if (failIfExists) return Fail(self, ERROR_FILE_EXISTS, FALSE);
    if (!S_ISREG(to.st.st_mode) || (fs.Attributes(to.st) & FILE_ATTRIBUTE_READONLY)) {
      return Fail(self, ERROR_ACCESS_DENIED, FALSE);
    }
    // Copying a file onto itself must stop here, because opening the target with O_TRUNC would
    // empty the source before it is read.
    if (KeyOf(to.st) == KeyOf(from.st) || fs.IsOpen(KeyOf(to.st))) return Fail(self, ERROR_SHARING_VIOLATION, FALSE);
  }
  // An empty source needs no room for data, so it may be copied even to a full store.
  if (from.st.st_size > 0 && fs.StoreFull(View(newName))) return Fail(self, ERROR_DISK_FULL, FALSE);
  const auto gate = self.device->power_gate->Begin(*self.device, sim::FileOpKind::Copy, View(existing),
                                                   static_cast<uint64_t>(from.st.st_size), View(newName));
  if (!gate.proceed) {
    sim::StopIfPowerOff(self);
    return Fail(self, ERROR_NOT_READY, FALSE);
  }
  sim::Fd in(openat(from.dir.get(), from.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  sim::Fd out(openat(to.dir.get(), to.leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!in || !out) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  char buf[65536];
  uint64_t copied_bytes = 0;
  for (;;) {
    // When the gate cuts the copy, exactly gate.keep bytes are written if the source has that
    // many. With keep at 100000 the reads ask for 65536 and then 34464 bytes, and the next pass
    // stops here.
    if (gate.cut && copied_bytes >= gate.keep) {
      sim::StopIfPowerOff(self);  // the copy's first bytes are on the card, the rest never comes
      return Fail(self, ERROR_NOT_READY, FALSE);
    }
    const size_t want =
        gate.cut ? static_cast<size_t>(std::min<uint64_t>(sizeof buf, gate.keep - copied_bytes)) : sizeof buf;
    const ssize_t n = read(in.get(), buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(self, ERROR_READ_FAULT, FALSE);
    if (n == 0) break;
    // write may take fewer bytes than offered, so the rest is offered again until the whole block
    // is out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out.get(), buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // errno is saved before another call can change it. It means something only when write
        // returned -1, so a result of 0 is reported as a plain write fault.
        const int err = errno;
        const bool noRoom = w < 0 && fs.NoteHostWriteError(err, out.get());
        return Fail(self, noRoom ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, FALSE);
      }
      done += w;
    }
    copied_bytes += static_cast<uint64_t>(n);
  }
  // Reached with a cut when the source ended before gate.keep bytes; the copy still must not be
  // reported as done.
  if (gate.cut) {
    sim::StopIfPowerOff(self);
    return Fail(self, ERROR_NOT_READY, FALSE);
  }
  // The target is resolved again because it may not have existed before, and SetAttributes needs
  // its status. ROM bits do not travel with the copy, but the read-only attribute does.
  ResolvedPath copied;
  if (fs.Resolve(View(newName), &copied) == 0 && copied.exists) fs.SetAttributes(copied, fs.Attributes(from.st));
  return TRUE;
}

// With no flags an existing target is an error, unless it is the source itself under another
// spelling.
BOOL MoveFile(LPCWSTR existing, LPCWSTR newName) { return MoveFileEx(existing, newName, 0); }

BOOL MoveFileEx(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  sim::ThreadState& self = sim::Guest();
  sim::FileSystem& fs = *self.device->files;
  ResolvedPath from;
  ResolvedPath to;
  if (!ResolveOrFail(self, existing, &from) || !ResolveOrFail(self, newName, &to)) return FALSE;
  if (!from.exists) return Fail(self, ERROR_FILE_NOT_FOUND, FALSE);
  if (from.is_root || to.is_root) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  if (Protected(self, existing) || Protected(self, newName)) return FALSE;
  const bool same = to.exists && KeyOf(to.st) == KeyOf(from.st);  // a change of case only
  if (to.exists && !same) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(self, ERROR_ALREADY_EXISTS, FALSE);
    // Replacing works only from file to file; a folder neither replaces anything nor is replaced.
    if (!S_ISREG(from.st.st_mode) || !S_ISREG(to.st.st_mode) || (fs.Attributes(to.st) & FILE_ATTRIBUTE_READONLY)) {
      return Fail(self, ERROR_ACCESS_DENIED, FALSE);
    }
    if (fs.IsOpen(KeyOf(to.st))) return Fail(self, ERROR_SHARING_VIOLATION, FALSE);
  }
  if (S_ISREG(from.st.st_mode) && fs.IsOpen(KeyOf(from.st))) return Fail(self, ERROR_SHARING_VIOLATION, FALSE);
  // Resolve returned the spelling already on disk, and renaming to that would change nothing. The
  // guest's spelling is used instead, so "README.TXT" can become "readme.txt". For a bare name
  // npos + 1 wraps to 0 and the whole string is taken.
  if (same) to.leaf = text::ToUtf8(View(newName).substr(View(newName).find_last_of(u"\\/") + 1));
  if (!PowerOn(self, sim::FileOpKind::Rename, existing, newName)) return FALSE;
  if (renameat(from.dir.get(), from.leaf.c_str(), to.dir.get(), to.leaf.c_str()) != 0) {
    return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  }
  // Only the replaced file's entry is dropped. The moved file keeps its inode, so its attributes
  // follow it without any work.
  if (to.exists && !same && to.st.st_nlink <= 1) fs.ForgetAttributes(KeyOf(to.st));
  return TRUE;
}

BOOL CreateDirectory(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  sim::ThreadState& self = sim::Guest();
  ResolvedPath path;
  if (!ResolveOrFail(self, pathName, &path)) return FALSE;
  // A file of that name counts too, and so does the root. Missing parent folders are not made:
  // Resolve has already failed with ERROR_PATH_NOT_FOUND.
  if (path.exists) return Fail(self, ERROR_ALREADY_EXISTS, FALSE);
  if (Protected(self, pathName)) return FALSE;
  if (!PowerOn(self, sim::FileOpKind::MakeFolder, pathName)) return FALSE;
  if (mkdirat(path.dir.get(), path.leaf.c_str(), 0777) != 0) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  return TRUE;
}

BOOL RemoveDirectory(LPCWSTR pathName) {
  sim::ThreadState& self = sim::Guest();
  ResolvedPath path;
  if (!ResolveOrFail(self, pathName, &path)) return FALSE;
  if (!path.exists) return Fail(self, ERROR_FILE_NOT_FOUND, FALSE);
  if (path.is_root || !S_ISDIR(path.st.st_mode)) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  if (Protected(self, pathName)) return FALSE;
  if (!PowerOn(self, sim::FileOpKind::RemoveFolder, pathName)) return FALSE;
  if (unlinkat(path.dir.get(), path.leaf.c_str(), AT_REMOVEDIR) != 0) {
    // POSIX lets a host report a folder that is not empty with either of these codes.
    return Fail(self, errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ERROR_ACCESS_DENIED, FALSE);
  }
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  sim::ThreadState& self = sim::Guest();
  // The cast asks for a file object, so a stream handle is refused here although ReadFile may
  // accept it.
  auto object = std::dynamic_pointer_cast<sim::FileObject>(sim::FindObject(self, file));
  struct stat st;
  if (!object || !object->Stat(&st)) return Fail(self, ERROR_INVALID_HANDLE, FALSE);
  if (info == nullptr) return Fail(self, ERROR_INVALID_PARAMETER, FALSE);
  const DWORD stored = object->Files().Attributes(st);
  *info = BY_HANDLE_FILE_INFORMATION{};
  // FILE_ATTRIBUTE_NORMAL stands for no attributes at all and is never combined with others.
  info->dwFileAttributes = stored != 0 ? stored : FILE_ATTRIBUTE_NORMAL;
  info->ftCreationTime = sim::ToFileTime(st.st_ctim);
  info->ftLastAccessTime = sim::ToFileTime(st.st_atim);
  info->ftLastWriteTime = sim::ToFileTime(st.st_mtim);
  info->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  const auto size = static_cast<uint64_t>(st.st_size);
  // The size is split into two 32-bit halves: 5368709120 bytes (5 GiB) gives high 1 and low
  // 1073741824.
  info->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  const auto index = static_cast<uint64_t>(st.st_ino);
  info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  info->nFileIndexLow = static_cast<DWORD>(index);
  info->dwOID = static_cast<DWORD>(st.st_ino);
  return TRUE;
}

DWORD GetFileAttributes(LPCWSTR name) {
  sim::ThreadState& self = sim::Guest();
  ResolvedPath path;
  if (!ResolveOrFail(self, name, &path)) return INVALID_FILE_ATTRIBUTES;
  if (!path.exists) return Fail(self, ERROR_FILE_NOT_FOUND, INVALID_FILE_ATTRIBUTES);
  // The root answers without a table lookup, so it shows no stored attributes.
  if (path.is_root) return FILE_ATTRIBUTE_DIRECTORY;
  const DWORD stored = self.device->files->Attributes(path.st);
  if (S_ISDIR(path.st.st_mode)) return stored | FILE_ATTRIBUTE_DIRECTORY;
  return stored != 0 ? stored : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(LPCWSTR name, DWORD attributes) {
  sim::ThreadState& self = sim::Guest();
  ResolvedPath path;
  if (!ResolveOrFail(self, name, &path)) return FALSE;
  if (!path.exists) return Fail(self, ERROR_FILE_NOT_FOUND, FALSE);
  if (path.is_root) return Fail(self, ERROR_ACCESS_DENIED, FALSE);
  if (Protected(self, name)) return FALSE;
  // Bits outside the stored set, such as the directory bit, are dropped there without an error.
  self.device->files->SetAttributes(path, attributes);
  return TRUE;
}

}  // namespace ce
