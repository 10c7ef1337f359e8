// Folder walks of the installation: a folder's entries, and a folder removed with everything in it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace install {

// The names in a folder ("." and ".." left out), each with whether it is a folder itself.
std::vector<std::pair<std::u16string, bool>> FolderEntries(const std::u16string& folder);

// Removes a folder with everything in it (read-only files too).
void DeleteTree(const std::u16string& folder);

}  // namespace install
