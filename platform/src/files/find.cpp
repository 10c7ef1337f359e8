// FindFirstFile / FindNextFile / FindClose.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/sim/device_state.h"
#include "platform/src/files/file_system.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

// A search is a snapshot: FindFirstFile fills entries once and FindNextFile only moves next along.
// Files made or deleted later do not change a running search.
class FindState : public sim::KernelObject {
 public:
  std::vector<WIN32_FIND_DATA> entries;
  size_t next = 0;
};

WIN32_FIND_DATA Describe(sim::FileSystem& fs, const std::u16string& name, const struct stat& st) {
  WIN32_FIND_DATA d{};
  const DWORD stored = fs.Attributes(st);
  d.dwFileAttributes =
      S_ISDIR(st.st_mode) ? (stored | FILE_ATTRIBUTE_DIRECTORY) : (stored ? stored : FILE_ATTRIBUTE_NORMAL);
  d.ftCreationTime = sim::ToFileTime(st.st_ctim);
  d.ftLastAccessTime = sim::ToFileTime(st.st_atim);
  d.ftLastWriteTime = sim::ToFileTime(st.st_mtim);
  // Folders report size 0, not the host's size for the folder entry.
  const auto size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  d.dwOID = static_cast<DWORD>(st.st_ino);
  // The name must be shorter than MAX_PATH to leave room for the closing zero; FindFirstFile skips
  // longer ones before calling this.
  std::copy(name.begin(), name.end(), d.cFileName);
  d.cFileName[name.size()] = 0;
  return d;
}

}  // namespace

HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATA data) {
  sim::ThreadState& self = sim::Guest();
  if (pattern == nullptr || data == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  sim::FileSystem& fs = *self.device->files;
  sim::ResolvedPath path;
  const std::u16string_view full(pattern, text::WideLength(pattern));
  const DWORD error = fs.Resolve(full, &path, true);
  if (error != 0) {
    self.last_error = error;
    return INVALID_HANDLE_VALUE;
  }
  // The root has no name of its own to match, so "\" finds nothing, while "\*" lists what is in
  // it.
  if (path.is_root) {
    self.last_error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  // The leaf is either the pattern or a plain name. Both go through the same loop, so a plain name
  // is a search with at most one spelling to match, and a missing one ends as an empty list.
  const std::u16string leaf = text::ToUtf16(path.leaf);
  auto find = std::make_shared<FindState>();
  // closedir closes the duplicate, while path.dir stays open for the fstatat calls in the loop.
  const int copy = dup(path.dir.get());
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    self.last_error = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  // Resolve may have scanned this folder already, and the duplicate shares that read position.
  rewinddir(dir);
  while (dirent* e = readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::u16string name = text::ToUtf16(n);
    if (name.size() >= MAX_PATH || !sim::WildcardMatch(leaf, name)) continue;
    struct stat st;
    // An entry that vanished since readdir is left out and does not fail the search.
    if (fstatat(path.dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // links and others stay invisible
    find->entries.push_back(Describe(fs, name, st));
  }
  closedir(dir);
  // The host returns names in no fixed order; sorting by folded name makes the results repeatable.
  std::sort(find->entries.begin(), find->entries.end(), [](const WIN32_FIND_DATA& a, const WIN32_FIND_DATA& b) {
    return text::Fold(a.cFileName) < text::Fold(b.cFileName);
  });
  if (find->entries.empty()) {
    self.last_error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  *data = find->entries[0];
  // Entry 0 has just been handed out, so the next call starts at 1.
  find->next = 1;
  return self.device->handles.Add(std::move(find), self.process->id);
}

BOOL FindNextFile(HANDLE handle, LPWIN32_FIND_DATA data) {
  sim::ThreadState& self = sim::Guest();
  auto find = std::dynamic_pointer_cast<FindState>(sim::FindObject(self, handle));
  if (!find || data == nullptr) {
    self.last_error = find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    return FALSE;
  }
  // next stays at the end, so further calls keep giving ERROR_NO_MORE_FILES until the handle is
  // closed.
  if (find->next >= find->entries.size()) {
    self.last_error = ERROR_NO_MORE_FILES;
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  sim::ThreadState& self = sim::Guest();
  // The type test keeps this call from closing a file or other handle passed by mistake.
  if (!std::dynamic_pointer_cast<FindState>(sim::FindObject(self, handle))) {
    self.last_error = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  return CloseHandle(handle);
}

}  // namespace ce
