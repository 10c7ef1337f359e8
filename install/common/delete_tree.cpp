/*
 * Lists a folder through the platform's find calls, and removes a tree depth first on top of that
 * list.
 */
#include "install/common/delete_tree.h"

#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"

namespace install {

std::vector<std::pair<std::u16string, bool>> FolderEntries(const std::u16string& folder) {
  std::vector<std::pair<std::u16string, bool>> entries;
  ce::WIN32_FIND_DATA data{};
  const std::u16string pattern = folder + u"\\*.*";
  const ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &data);
  // A folder that is missing or can't be searched gives an empty list, not an error.
  if (find && find != ce::INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = data.cFileName;
      if (name == u"." || name == u"..") continue;
      entries.emplace_back(name, (data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (ce::FindNextFile(find, &data));
    ce::FindClose(find);
  }
  return entries;
}

void DeleteTree(const std::u16string& folder) {
  // The list is complete and its find handle closed before anything is deleted, so the deletions
  // can't disturb the search.
  for (const auto& [name, isFolder] : FolderEntries(folder)) {
    const std::u16string path = folder + u"\\" + name;
    if (isFolder) {
      DeleteTree(path);
    } else {
      // DeleteFile refuses a read-only file, so the attribute is cleared first.
      ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_NORMAL);
      ce::DeleteFile(path.c_str());
    }
  }
  // Works only on an empty folder, hence after its contents.
  ce::RemoveDirectory(folder.c_str());
}

}  // namespace install
