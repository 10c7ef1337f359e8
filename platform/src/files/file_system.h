// The device's file system: device paths resolved inside the device root, sharing of open
// files and file attributes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ce/types.h"

namespace ce::sim {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A device path resolved to a folder inside the device root and a name in it.
struct ResolvedPath {
  bool is_root = false;
  Fd dir;            // the folder holding the last name (no symbolic link on the way)
  std::string leaf;  // the name on disk when it exists, else the name asked for
  bool exists = false;
  struct stat st {};
};

using FileKey = std::pair<dev_t, ino_t>;

class FileSystem {
 public:
  explicit FileSystem(std::filesystem::path root);

  const std::filesystem::path& Root() const { return root_; }

  // Resolves a device path; 0 or the error code (ERROR_INVALID_NAME, ERROR_PATH_NOT_FOUND,
  // ERROR_ACCESS_DENIED for a symbolic link). A leaf with '*' or '?' is allowed when wildcards is set.
  DWORD Resolve(std::u16string_view device_path, ResolvedPath* out, bool wildcards = false) const;

  // Sharing of open files: false (sharing violation) when the open conflicts with another.
  bool AddOpen(FileKey key, DWORD access, DWORD share, uint64_t* token);
  void RemoveOpen(FileKey key, uint64_t token);
  bool IsOpen(FileKey key);

  // Stored attributes (read-only, hidden, system, archive) of a file or folder.
  DWORD Attributes(const struct stat& st);
  // The ROM bits are kept through SetAttributes; only MarkInRom sets them.
  void SetAttributes(const ResolvedPath& path, DWORD attributes);
  void MarkInRom(const ResolvedPath& path);
  void ForgetAttributes(FileKey key);

  // A mounted volume that takes no change (a locked storage card): its top-level folder.
  void SetWriteProtected(std::u16string_view folder, bool on);
  // True when the device path lies in a write-protected volume.
  bool WriteProtected(std::u16string_view device_path);

  // A mounted volume (a storage card's partition): its top-level folder, outside the store.
  void SetVolumeMounted(std::u16string_view folder, bool mounted);
  // The device's own store (every folder but a mounted volume's) out of room, or with room again.
  void SetStoreFull(bool full);
  // True when the device path lies in the store and the store is full.
  bool StoreFull(std::u16string_view device_path);

  // A host write that found no room (the host's disk full, or its file-size limit reached):
  // errno ENOSPC, EDQUOT or EFBIG. The first such file's host path is kept; true when the
  // errno was one of them.
  bool NoteHostWriteError(int err, int fd);
  std::string HostNoRoom();

 private:
  struct OpenEntry {
    uint64_t token;
    DWORD access;
    DWORD share;
  };
  std::filesystem::path root_;
  std::mutex mu_;
  uint64_t next_token_ = 1;
  std::map<FileKey, std::vector<OpenEntry>> open_;
  std::map<FileKey, DWORD> attributes_;
  std::vector<std::u16string> protected_;  // folded folder names
  std::vector<std::u16string> volumes_;    // folded folder names
  bool store_full_ = false;
  std::string host_no_room_;  // the first host file a write found no room for
};

// Case-insensitive match of '*' and '?' patterns.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);
// FILETIME of a host time.
FILETIME ToFileTime(const struct timespec& ts);

}  // namespace ce::sim
