// CMediaScanner: which folders the explorer shows and how a CMediaFolder is filled. Walks
// use the platform's file search and never follow symbolic links.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinolet {

class CMediaFolder;
class CMediaList;

class CMediaScanner {
 public:
  // Reads the skip list (parameter 202) and publishes itself as the process's scanner.
  CMediaScanner();
  ~CMediaScanner();
  CMediaScanner(const CMediaScanner&) = delete;
  CMediaScanner& operator=(const CMediaScanner&) = delete;

  bool IsExcluded(std::u16string_view path) const;
  bool FolderHasMedia(std::u16string_view path, int32_t selector);
  bool CollectFiles(CMediaList* list, std::u16string_view path, int32_t selector);
  bool ScanFolders(CMediaFolder* folderList, int32_t selector, bool listEveryFolder, bool recursive);

  // "" -> "\", otherwise with a leading and a trailing backslash.
  static std::u16string Normalise(std::u16string_view path);
  // The patterns of a "*.A; *.B; " list, as the walk takes them.
  static std::vector<std::u16string> SplitPatterns(std::u16string_view list);
  // Skip-list entries from the parameter text.
  static std::vector<std::u16string> ParseSkipList(std::u16string_view text);
  const std::vector<std::u16string>& SkipList() const { return skipList_; }

  // Walks deeper than this are not followed (a guard against looping trees).
  static constexpr int32_t kMaxDepth = 64;

 private:
  bool FolderHasMediaAt(std::u16string_view path, int32_t selector, int32_t depth);
  bool CollectFilesAt(CMediaList* list, std::u16string_view path, int32_t selector, int32_t depth);
  bool ScanFoldersAt(CMediaFolder* folderList, int32_t selector, bool listEveryFolder, bool recursive, int32_t depth);

  std::vector<std::u16string> skipList_;
  std::u16string showPrefix_;
  std::u16string showPrefixUpper_;
  bool prefixRead_ = false;
};

// The process's published scanner, or null.
CMediaScanner* TheMediaScanner();

}  // namespace kinolet
