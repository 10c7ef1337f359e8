/*
 * Walks a folder tree recursively and turns the files with a wanted extension into list items.
 * ScanFolderTree empties the list and calls ScanFolder, which only appends, so several folders can
 * be gathered by calling it in turn. For each folder ScanFolderAt takes a sorted listing, descends
 * into subfolders that are not excluded and hands files to AddFileIfMatching, which creates the
 * items through the caller's make function.
 */
#include "media/pictarn/scan/folder_scan.h"

#include <algorithm>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "media/pictarn/lists/folder_path.h"

namespace pictarn {
namespace {

struct Entry {
  mfc::CString name;
  bool folder;
};

bool IsSelfOrParent(const mfc::CString& name) { return name == u"." || name == u".."; }

// The folder's visible entries, sorted by name without regard to case.
std::vector<Entry> ListFolder(const mfc::CString& folder) {
  std::vector<Entry> entries;
  ce::WIN32_FIND_DATA data{};
  // The folder must end in a backslash: "\SDMMC\" gives the pattern "\SDMMC\*".
  const mfc::CString pattern = folder + u"*";
  const ce::HANDLE find = ce::FindFirstFile(pattern, &data);
  if (find == ce::INVALID_HANDLE_VALUE) return entries;
  do {
    const mfc::CString name(data.cFileName);
    // In a do-while loop, continue jumps to the condition, so FindNextFile still moves on to the
    // next entry.
    if ((data.dwFileAttributes & ce::FILE_ATTRIBUTE_HIDDEN) != 0 || IsSelfOrParent(name)) continue;
    entries.push_back({name, (data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (ce::FindNextFile(find, &data));
  // The search is closed before the caller descends, so a deep tree does not hold a find handle
  // open per level.
  ce::FindClose(find);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name.CompareNoCase(b.name) < 0; });
  return entries;
}

void ScanFolderAt(const mfc::CString& folder, int depth, const mfc::CStringArray& patterns, media::CObjectList& result,
                  const mfc::CStringArray& excluded, MakeScanItem make) {
  const bool atRoot = folder == u"\\";
  for (const Entry& e : ListFolder(folder)) {
    if (e.folder) {
      // From the root the walk enters just these two folders; files lying in the root itself are
      // still tested.
      if (atRoot && e.name != u"MyFlashDisk" && e.name != u"SDMMC") continue;
      // The start folder has depth 0, so files at depth 32 are still collected but the folders
      // beside them are not entered.
      if (depth >= kMaxFolderDepth) continue;
      const mfc::CString path = media::MakeFolderPath(folder, e.name);
      if (media::IsFolderNotExcluded(path, excluded)) ScanFolderAt(path, depth + 1, patterns, result, excluded, make);
    } else {
      AddFileIfMatching(e.name, folder + e.name, patterns, result, make);
    }
  }
}

}  // namespace

int ScanFolderTree(const mfc::CString& startFolder, const mfc::CStringArray& patterns, media::CObjectList& result,
                   const mfc::CStringArray& excluded, MakeScanItem make) {
  if (result.count() != 0) result.RemoveAll();
  ScanFolder(startFolder, patterns, result, excluded, make);
  return 0;
}

void ScanFolder(const mfc::CString& folder, const mfc::CStringArray& patterns, media::CObjectList& result,
                const mfc::CStringArray& excluded, MakeScanItem make) {
  ScanFolderAt(folder, 0, patterns, result, excluded, make);
}

bool AddFileIfMatching(const mfc::CString& name, const mfc::CString& fullPath, const mfc::CStringArray& patterns,
                       media::CObjectList& result, MakeScanItem make) {
  const int dot = name.ReverseFind(u'.');
  // "a.b.JPG" gives "JPG". A name without a dot counts as its own extension, so a file called
  // "jpg" matches "*.jpg".
  const mfc::CString extension = dot < 0 ? name : name.Mid(dot + 1);
  bool matched = false;
  for (int i = 0; i < patterns.GetSize() && !matched; ++i) {
    // Mid(2) drops the "*." of the pattern, which must therefore start with exactly these two
    // characters.
    matched = patterns[i].Mid(2).CompareNoCase(extension) == 0;
  }
  if (!matched) return false;
  // With 500 items the file still counts as a match, but no item is made for it.
  if (result.count() >= kMaxFilesPerList) return true;
  media::CScanItem* item = make(name, fullPath);
  if (item == nullptr) return true;
  try {
    result.elements().Add(item);
  } catch (...) {
    // Until Add succeeds the list does not hold the item, so it has to be deleted here before the
    // exception goes on.
    delete item;
    throw;
  }
  return true;
}

}  // namespace pictarn
