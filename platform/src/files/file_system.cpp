/*
 * Turns guest device paths into a host folder descriptor plus a leaf name, and keeps what the host
 * cannot: share modes of open files, device attributes, and which volumes are locked, mounted or
 * full. A caller resolves a path first, then passes the result or its device and inode pair to the
 * other methods. An open is registered before its file is used and is removed by the token it was
 * given. One mutex guards these tables, and methods that call each other release it first because
 * it is not recursive.
 */
#include "platform/src/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ce/files.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

constexpr DWORD kStoredAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kRomAttributes = FILE_ATTRIBUTE_INROM | FILE_ATTRIBUTE_ROMMODULE;

bool ValidComponent(std::u16string_view c, bool wildcards) {
  // Rejecting "." and ".." here keeps a path from climbing out of the root, since later steps pass
  // each part to the host as it stands.
  if (c.empty() || c.size() > 255 || c == u"." || c == u"..") return false;
  for (char16_t ch : c) {
    if (ch < 0x20) return false;
    if (ch == u'<' || ch == u'>' || ch == u':' || ch == u'"' || ch == u'|') return false;
    if (!wildcards && (ch == u'*' || ch == u'?')) return false;
  }
  return true;
}

// The on-disk name in dir that matches name without regard to case, or empty.
std::string MatchName(int dir, std::u16string_view name) {
  // The exact spelling is tried first, so it wins when the host folder holds both "A.txt" and
  // "a.txt". Only when it is missing is the folder scanned, and then the first name equal without
  // case is taken, in host order.
  const std::string exact = text::ToUtf8(name);
  struct stat st;
  if (fstatat(dir, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  // closedir closes the descriptor it was given, so the scan works on a duplicate and the caller's
  // dir stays open.
  const int copy = dup(dir);
  if (copy < 0) return {};
  DIR* d = fdopendir(copy);
  if (d == nullptr) {
    close(copy);
    return {};
  }
  // A duplicate shares its read position with the original, so an earlier scan could have left it
  // at the end of the folder.
  rewinddir(d);
  std::string found;
  while (dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (text::EqualNoCase(text::ToUtf16(n), name)) {
      found = n;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

FileSystem::FileSystem(std::filesystem::path root) : root_(std::move(root)) {
  std::filesystem::create_directories(root_ / "Windows");
}

DWORD FileSystem::Resolve(std::u16string_view device_path, ResolvedPath* out, bool wildcards) const {
  std::vector<std::u16string> parts;
  if (device_path.empty() || device_path.size() >= MAX_PATH) return ERROR_INVALID_NAME;
  size_t start = 0;
  // Empty pieces are dropped, so leading, doubled and trailing separators do not count:
  // "\Windows\\a.txt" gives "Windows" and "a.txt", while "\" gives no parts and means the root.
  while (start <= device_path.size()) {
    size_t end = device_path.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = device_path.size();
    if (end > start) parts.emplace_back(device_path.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    // Wildcards are accepted in the last part alone; "\a*\b" is refused even when they are
    // allowed.
    if (!ValidComponent(parts[i], wildcards && i + 1 == parts.size())) return ERROR_INVALID_NAME;
  }
  Fd dir(open(root_.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
  if (!dir) return ERROR_PATH_NOT_FOUND;
  if (parts.empty()) {
    out->is_root = true;
    out->dir = std::move(dir);
    out->exists = true;
    fstat(out->dir.get(), &out->st);
    return 0;
  }
  // Walks down one folder at a time from an open descriptor. O_NOFOLLOW repeats the link test at
  // the open itself, in case the name was replaced after fstatat.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = MatchName(dir.get(), parts[i]);
    struct stat st;
    if (name.empty() || fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ERROR_PATH_NOT_FOUND;
    if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    Fd next(openat(dir.get(), name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_RDONLY | O_CLOEXEC));
    if (!next) return ERROR_ACCESS_DENIED;
    dir = std::move(next);
  }
  const std::u16string& leaf = parts.back();
  // A pattern names no single file, so it is not looked up: it comes back as the leaf with exists
  // false.
  const bool pattern = leaf.find_first_of(u"*?") != std::u16string::npos;
  std::string name = pattern ? std::string() : MatchName(dir.get(), leaf);
  out->exists = false;
  if (!name.empty() && fstatat(dir.get(), name.c_str(), &out->st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(out->st.st_mode)) return ERROR_ACCESS_DENIED;
    out->exists = true;
  } else {
    name = text::ToUtf8(leaf);
  }
  out->leaf = std::move(name);
  out->dir = std::move(dir);
  return 0;
}

bool FileSystem::AddOpen(FileKey key, DWORD access, DWORD share, uint64_t* token) {
  std::lock_guard lock(mu_);
  // This may create an empty list, but a conflict needs an entry already in it, so an empty list
  // is always filled below. IsOpen relies on that, as it tests only for the key.
  auto& entries = open_[key];
  for (const auto& e : entries) {
    // Sharing is checked both ways: the new access against what earlier opens share, and their
    // access against what the new one shares. If a first open reads and shares only reading, a
    // second that asks for GENERIC_WRITE fails whatever it shares itself.
    const bool conflict = ((access & GENERIC_READ) && !(e.share & FILE_SHARE_READ)) ||
                          ((access & GENERIC_WRITE) && !(e.share & FILE_SHARE_WRITE)) ||
                          ((e.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
                          ((e.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
    if (conflict) return false;
  }
  *token = next_token_++;
  entries.push_back(OpenEntry{*token, access, share});
  return true;
}

void FileSystem::RemoveOpen(FileKey key, uint64_t token) {
  std::lock_guard lock(mu_);
  const auto it = open_.find(key);
  if (it == open_.end()) return;
  std::erase_if(it->second, [token](const OpenEntry& e) { return e.token == token; });
  if (it->second.empty()) open_.erase(it);
}

bool FileSystem::IsOpen(FileKey key) {
  std::lock_guard lock(mu_);
  return open_.count(key) != 0;
}

// Read-only is also kept in the owner's write permission so that it outlives the device.
DWORD FileSystem::Attributes(const struct stat& st) {
  std::lock_guard lock(mu_);
  const auto it = attributes_.find({st.st_dev, st.st_ino});
  DWORD a = it == attributes_.end() ? 0 : it->second;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

void FileSystem::SetAttributes(const ResolvedPath& path, DWORD attributes) {
  DWORD stored = attributes & kStoredAttributes;
  {
    std::lock_guard lock(mu_);
    DWORD& entry = attributes_[{path.st.st_dev, path.st.st_ino}];
    // ROM bits lie outside kStoredAttributes, so a caller can neither set nor clear them here, and
    // a file that has them stays read-only whatever is asked.
    if (entry & kRomAttributes) stored |= (entry & kRomAttributes) | FILE_ATTRIBUTE_READONLY;
    entry = stored;
  }
  const mode_t mode = path.st.st_mode & 07777;
  // Only the owner's write bit follows read-only: mode 0644 becomes 0444, and clearing the
  // attribute gives 0644 again. path.st must hold the file's current status, as both the mode and
  // the table key come from it.
  const mode_t wanted = (stored & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (wanted != mode) fchmodat(path.dir.get(), path.leaf.c_str(), wanted, 0);
}

void FileSystem::MarkInRom(const ResolvedPath& path) {
  {
    std::lock_guard lock(mu_);
    // The bit goes into the table first, because SetAttributes keeps ROM bits it finds there but
    // drops them from its argument.
    attributes_[{path.st.st_dev, path.st.st_ino}] |= FILE_ATTRIBUTE_INROM;
  }
  SetAttributes(path, Attributes(path.st) | FILE_ATTRIBUTE_READONLY);
}

void FileSystem::ForgetAttributes(FileKey key) {
  std::lock_guard lock(mu_);
  attributes_.erase(key);
}

namespace {
std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = text::FoldChar(c);
  return out;
}
}  // namespace

void FileSystem::SetWriteProtected(std::u16string_view folder, bool on) {
  const std::u16string name = Folded(folder);
  std::lock_guard lock(mu_);
  // Erasing first keeps a folder in the list at most once, so one call with false is enough to
  // unlock it.
  std::erase(protected_, name);
  if (on) protected_.push_back(name);
}

bool FileSystem::WriteProtected(std::u16string_view device_path) {
  {
    std::lock_guard lock(mu_);
    if (protected_.empty()) return false;
  }
  const size_t start = device_path.find_first_not_of(u"\\/");
  if (start == std::u16string_view::npos) return false;
  const size_t end = device_path.find_first_of(u"\\/", start);
  // The volume's folder itself counts as protected, not just what lies in it. The name is folded
  // like the stored ones, so case makes no difference.
  const std::u16string top = Folded(device_path.substr(start, end == std::u16string_view::npos ? end : end - start));
  std::lock_guard lock(mu_);
  return std::find(protected_.begin(), protected_.end(), top) != protected_.end();
}

namespace {
std::u16string TopFolder(std::u16string_view device_path) {
  const size_t start = device_path.find_first_not_of(u"\\/");
  if (start == std::u16string_view::npos) return {};
  const size_t end = device_path.find_first_of(u"\\/", start);
  // A bare name at the top is a file of the store's root, not a folder.
  if (end == std::u16string_view::npos) return {};
  return Folded(device_path.substr(start, end - start));
}
}  // namespace

void FileSystem::SetVolumeMounted(std::u16string_view folder, bool mounted) {
  const std::u16string name = Folded(folder);
  std::lock_guard lock(mu_);
  std::erase(volumes_, name);
  if (mounted) volumes_.push_back(name);
}

bool FileSystem::NoteHostWriteError(int err, int fd) {
  if (err != ENOSPC && err != EDQUOT && err != EFBIG) return false;
  std::error_code ec;
  // The link under /proc gives the host path behind the descriptor; if it cannot be read, the
  // root's path is recorded instead.
  const std::filesystem::path host = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  std::lock_guard lock(mu_);
  if (host_no_room_.empty()) host_no_room_ = ec ? root_.string() : host.string();
  return true;
}

std::string FileSystem::HostNoRoom() {
  std::lock_guard lock(mu_);
  return host_no_room_;
}

void FileSystem::SetStoreFull(bool full) {
  std::lock_guard lock(mu_);
  store_full_ = full;
}

bool FileSystem::StoreFull(std::u16string_view device_path) {
  {
    std::lock_guard lock(mu_);
    if (!store_full_) return false;
  }
  const std::u16string top = TopFolder(device_path);
  std::lock_guard lock(mu_);
  // A path with no top folder belongs to the store, and so does one whose top folder is not a
  // mounted volume.
  return top.empty() || std::find(volumes_.begin(), volumes_.end(), top) == volumes_.end();
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // "*.*" also matches names without a dot, which the general loop would refuse.
  if (pattern == u"*.*" || pattern == u"*") return true;
  // star is the last '*' seen and mark the place in name where its run ends. On a mismatch the '*'
  // takes one more character and matching resumes behind it: for "a*c" and "abcc" it takes "b",
  // then "bc", and the last "c" matches.
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || text::FoldChar(pattern[p]) == text::FoldChar(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

FILETIME ToFileTime(const struct timespec& ts) {
  // FILETIME counts 100-nanosecond steps from 1601, hence the offset from the Unix epoch. One
  // second and 500 ns adds 10000000 + 5 to it.
  const uint64_t t =
      static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u + 116444736000000000ull;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

}  // namespace ce::sim
