/*
 * Answers questions about files and cuts paths apart, without keeping any state. Existence is
 * tested by opening the file, while size and time come from a directory search that needs no read
 * access to the contents. The path helpers work on text alone and split at the last backslash.
 */
#include "media/kinolet/services/file_util.h"

#include <string>

#include "ce/files.h"
#include "ce/kernel.h"

namespace kinolet {

namespace {

// Wildcards are refused because the search would otherwise return the data of whichever file
// matched first. The handle is closed at once; the data has already been copied out.
bool FindData(const char16_t* path, ce::WIN32_FIND_DATA& data) {
  if (path == nullptr || *path == 0) return false;
  const std::u16string_view p(path);
  if (p.find_first_of(u"*?") != std::u16string_view::npos) return false;
  const ce::HANDLE find = ce::FindFirstFile(path, &data);
  if (!find || find == ce::INVALID_HANDLE_VALUE) return false;
  ce::FindClose(find);
  return true;
}

std::u16string Decimal(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// A file that exists but cannot be opened, for example because another program holds it without
// read sharing, counts as absent.
bool CFileUtil::FileExists(const char16_t* path) {
  if (path == nullptr) return false;
  const ce::HANDLE file =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  ce::CloseHandle(file);
  return true;
}

// One match is enough, and a subfolder counts as well as a file.
bool CFileUtil::FolderHasFiles(std::u16string_view folder) {
  std::u16string pattern(folder);
  pattern += u"\\*.*";
  ce::WIN32_FIND_DATA data{};
  const ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &data);
  if (!find || find == ce::INVALID_HANDLE_VALUE) return false;
  ce::FindClose(find);
  return true;
}

int64_t CFileUtil::GetFileSize(const char16_t* path) {
  ce::WIN32_FIND_DATA data{};
  if (!FindData(path, data)) return -1;
  // Widened to 64 bits before the shift, or the high half would be lost: high 1 and low 0 give
  // 4294967296.
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int64_t CFileUtil::GetFileTime(const char16_t* path) {
  ce::WIN32_FIND_DATA data{};
  if (!FindData(path, data)) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
}

// Fractions are dropped, so 1536 gives "1KB" and 1048575 gives "1023KB".
std::u16string CFileUtil::FormatFileSize(int64_t size) {
  if (size < 1024) return Decimal(size);
  if (size < 1048576) return Decimal(size / 1024) + u"KB";
  return Decimal(size / 1048576) + u"MB";
}

std::u16string CFileUtil::GetFileName(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(slash + 1));
}

// Only the last extension goes: "\a\film.part.avi" gives "film.part". A path without a backslash
// has no name here, so its title is empty too.
std::u16string CFileUtil::GetFileTitle(std::u16string_view path) {
  const std::u16string name = GetFileName(path);
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) return std::u16string();
  return name.substr(0, dot);
}

std::u16string CFileUtil::GetFolderPath(std::u16string_view path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

}  // namespace kinolet
