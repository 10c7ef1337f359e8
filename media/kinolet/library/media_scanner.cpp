/*
 * Walks the storage through the platform's file search to find out which folders hold media and to
 * fill lists and folder trees. Each public walk starts its recursive twin at depth 0, which
 * refuses to go deeper than kMaxDepth. A walk uses one search per pattern of TheMediaTypeFilter
 * and another over *.* for the subfolders. FolderHasMedia and CollectFiles test IsExcluded at each
 * level, while ScanFolders leaves that to FolderHasMedia.
 */
#include "media/kinolet/library/media_scanner.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "media/kinolet/library/media_folder.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

const ce::sim::ProcessLocal<CMediaScanner*> kScanner;

// Calls fn(find data) for every entry the search finds; the platform's search never
// reports symbolic links.
template <class Fn>
bool ForEachFound(const std::u16string& pattern, Fn&& fn) {
  ce::WIN32_FIND_DATA data{};
  const ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &data);
  // False means only that no search could be opened; a stop asked for by fn still returns true.
  // FolderHasMediaAt builds on that, since its callback stops at the first hit.
  if (!find || find == ce::INVALID_HANDLE_VALUE) return false;
  bool more = true;
  while (more) {
    if (!fn(data)) break;
    more = ce::FindNextFile(find, &data) != 0;
  }
  ce::FindClose(find);
  return true;
}

std::u16string NameOf(const ce::WIN32_FIND_DATA& data) {
  return std::u16string(data.cFileName, std::char_traits<char16_t>::length(data.cFileName));
}

// The . and .. entries carry the directory attribute too; following them would walk the same
// folders again until kMaxDepth.
bool IsSubFolder(const ce::WIN32_FIND_DATA& data) {
  if ((data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  const std::u16string name = NameOf(data);
  return name != u"." && name != u"..";
}

}  // namespace

CMediaScanner* TheMediaScanner() { return kScanner.Get(); }

CMediaScanner::CMediaScanner() : skipList_(ParseSkipList(TheRegMng().GetTextValue(202))) { kScanner.Get() = this; }

CMediaScanner::~CMediaScanner() {
  if (kScanner.Get() == this) kScanner.Get() = nullptr;
}

// A piece counts only with a bar behind it and gets a trailing backslash, so that it can equal a
// normalised path: "\Temp|\Old|" gives "\Temp\" and "\Old\".
std::vector<std::u16string> CMediaScanner::ParseSkipList(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (;;) {
    const size_t bar = text.find(u'|');
    if (bar == std::u16string_view::npos || bar == 0) break;  // an empty piece ends the list
    out.push_back(std::u16string(text.substr(0, bar)) + u"\\");
    text.remove_prefix(bar + 1);
  }
  return out;
}

std::u16string CMediaScanner::Normalise(std::u16string_view path) {
  if (path.empty()) return u"\\";
  std::u16string out(path);
  if (out.front() != u'\\') out.insert(out.begin(), u'\\');
  if (out.back() != u'\\') out.push_back(u'\\');
  return out;
}

std::vector<std::u16string> CMediaScanner::SplitPatterns(std::u16string_view list) {
  std::vector<std::u16string> out;
  for (;;) {
    const size_t semicolon = list.find(u';');
    if (semicolon == std::u16string_view::npos || semicolon < 4) break;
    out.emplace_back(list.substr(0, semicolon));
    // Steps over the semicolon and the space behind it, so "*.RM; *.RMVB; " leaves "*.RMVB; "
    // after the first piece. The min covers a list that ends right at its semicolon, as the photo
    // patterns can.
    list.remove_prefix(std::min(list.size(), semicolon + 2));
  }
  return out;
}

bool CMediaScanner::IsExcluded(std::u16string_view path) const {
  const std::u16string p = ToUpper(Normalise(path));
  // The nine characters include the closing backslash, so the whole \Windows tree matches but
  // \Windows2 does not. The skin folder and the skip entries below match only as the exact folder.
  if (p.size() > 8 && p.compare(0, 9, u"\\WINDOWS\\") == 0) return true;
  const std::u16string skin = ToUpper(CAppPath::GetAppDir() + u"\\Skin\\");
  if (p.size() >= 3 && p == skin) return true;
  for (const std::u16string& entry : skipList_) {
    if (EqualsNoCase(p, entry)) return true;
  }
  return false;
}

bool CMediaScanner::FolderHasMedia(std::u16string_view path, int32_t selector) {
  return FolderHasMediaAt(path, selector, 0);
}

bool CMediaScanner::FolderHasMediaAt(std::u16string_view path, int32_t selector, int32_t depth) {
  if (depth > kMaxDepth || IsExcluded(path)) return false;
  if (!prefixRead_) {
    prefixRead_ = true;
    showPrefix_ = std::u16string(TheRegMng().GetTextValue(2054)).substr(0, ce::MAX_PATH);
    // An empty prefix would match every path in the test below, so a fixed text takes its place.
    // The prefix is read once and kept for the scanner's life.
    if (showPrefix_.empty()) showPrefix_ = u"NOSHOWFOLDER";
    showPrefixUpper_ = ToUpper(showPrefix_);
  }
  // Compares the path as given, before it is normalised; a match counts as having media without a
  // search.
  if (path.size() >= showPrefix_.size() && (path.compare(0, showPrefix_.size(), showPrefix_) == 0 ||
                                            path.compare(0, showPrefixUpper_.size(), showPrefixUpper_) == 0)) {
    return true;
  }
  const std::u16string folder = Normalise(path);
  for (const std::u16string& pattern : SplitPatterns(TheMediaTypeFilter().GetPatterns(selector))) {
    if (ForEachFound(folder + pattern, [](const ce::WIN32_FIND_DATA&) { return false; })) return true;
  }
  bool found = false;
  ForEachFound(folder + u"*.*", [&](const ce::WIN32_FIND_DATA& data) {
    if (IsSubFolder(data) && FolderHasMediaAt(folder + NameOf(data), selector, depth + 1)) found = true;
    return !found;
  });
  return found;
}

bool CMediaScanner::CollectFiles(CMediaList* list, std::u16string_view path, int32_t selector) {
  return CollectFilesAt(list, path, selector, 0);
}

bool CMediaScanner::CollectFilesAt(CMediaList* list, std::u16string_view path, int32_t selector, int32_t depth) {
  if (list == nullptr || depth > kMaxDepth || IsExcluded(path)) return false;
  const std::u16string folder = Normalise(path);
  for (const std::u16string& pattern : SplitPatterns(TheMediaTypeFilter().GetPatterns(selector))) {
    ForEachFound(folder + pattern, [&](const ce::WIN32_FIND_DATA& data) {
      if ((data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) == 0) list->AddFile((folder + NameOf(data)).c_str());
      return true;
    });
  }
  std::vector<std::u16string> subFolders;
  ForEachFound(folder + u"*.*", [&](const ce::WIN32_FIND_DATA& data) {
    if (IsSubFolder(data)) subFolders.push_back(folder + NameOf(data));
    return true;
  });
  // Runs after the search has closed, so no find handle is held while descending. A subfolder that
  // is excluded or too deep is passed over without failing the walk.
  for (const std::u16string& sub : subFolders) CollectFilesAt(list, sub, selector, depth + 1);
  return true;
}

bool CMediaScanner::ScanFolders(CMediaFolder* folderList, int32_t selector, bool listEveryFolder, bool recursive) {
  return ScanFoldersAt(folderList, selector, listEveryFolder, recursive, 0);
}

bool CMediaScanner::ScanFoldersAt(CMediaFolder* folderList, int32_t selector, bool listEveryFolder, bool recursive,
                                  int32_t depth) {
  if (folderList == nullptr || depth > kMaxDepth) return false;
  const std::u16string folder = Normalise(folderList->GetPath());
  std::vector<std::u16string> subFolders;
  if (!ForEachFound(folder + u"*.*", [&](const ce::WIN32_FIND_DATA& data) {
        if (IsSubFolder(data)) subFolders.push_back(NameOf(data));
        return true;
      })) {
    return false;
  }
  for (const std::u16string& name : subFolders) {
    // FolderHasMedia starts again at depth 0 and searches only until the first hit. With
    // listEveryFolder it is not called, and so neither is the exclusion test.
    if (!listEveryFolder && !FolderHasMedia(folder + name, selector)) continue;
    auto* child = new CMediaFolder(name, folderList);
    // The path must be set before the recursion, which reads it back through GetPath. The child
    // stays in the tree even if its own scan fails.
    child->SetPath(folder + name);
    folderList->InsertChild(child, -1);
    if (recursive) ScanFoldersAt(child, selector, listEveryFolder, true, depth + 1);
  }
  if (folderList->GetChildCount() > 0) folderList->SortChildren();
  for (const std::u16string& pattern : SplitPatterns(TheMediaTypeFilter().GetPatterns(selector))) {
    ForEachFound(folder + pattern, [&](const ce::WIN32_FIND_DATA& data) {
      if ((data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) == 0) {
        folderList->AddFile((folder + NameOf(data)).c_str());
      }
      return true;
    });
  }
  if (folderList->GetItemCount() > 0) folderList->Sort(1, true);
  return true;
}

}  // namespace kinolet
