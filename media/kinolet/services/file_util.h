// CFileUtil: small file and path helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinolet {

class CFileUtil {
 public:
  // True when the file can be opened for reading (shared read, existing only).
  static bool FileExists(const char16_t* path);
  // True when folder\*.* finds anything.
  static bool FolderHasFiles(std::u16string_view folder);
  // -1 when the attributes cannot be read.
  static int64_t GetFileSize(const char16_t* path);
  // Last-write time in 100 ns units; -1 when it cannot be read.
  static int64_t GetFileTime(const char16_t* path);
  // "%d" below 1024, "%dKB" below 1 MB, else "%dMB"; integer division.
  static std::u16string FormatFileSize(int64_t size);
  // After the last backslash; empty when there is none.
  static std::u16string GetFileName(std::u16string_view path);
  // The file name without its extension; empty when it has no '.' or starts with one.
  static std::u16string GetFileTitle(std::u16string_view path);
  // Before the last backslash; empty when there is none.
  static std::u16string GetFolderPath(std::u16string_view path);
};

}  // namespace kinolet
