/*
 * Walks folders and gathers the files with the wanted extensions into one list. ScanFolder empties
 * the list, lets ScanSubFolders add everything below, and appends the start folder's own files
 * last. Each ListFolderFiles call sorts only what it adds, so the list is a chain of sorted runs,
 * not sorted as a whole. Search patterns are glued straight onto the folder text, so a folder
 * passed in must end with a backslash.
 */
#include "media/songstore/scan/music_scan.h"

#include "ce/files.h"
#include "media/pictarn/lists/folder_path.h"
#include "media/songstore/scan/scan_entry.h"

namespace songstore {
namespace {

bool IsRoot(const mfc::CString& folder) { return folder == u"\\"; }

// Calls fn for each entry of pattern; a folder that cannot be enumerated gives nothing.
template <class Fn>
void ForEachEntry(const mfc::CString& pattern, Fn fn) {
  ce::WIN32_FIND_DATA data{};
  const ce::HANDLE find = ce::FindFirstFile(pattern, &data);
  if (find == ce::INVALID_HANDLE_VALUE) return;
  // FindFirstFile has already delivered the first entry, so it is handled before the next one is
  // asked for.
  do {
    fn(data);
  } while (ce::FindNextFile(find, &data));
  ce::FindClose(find);
}

}  // namespace

mfc::CString MakeFilePath(const mfc::CString& folder, const mfc::CString& name) {
  mfc::CString path = folder;
  if (path.IsEmpty() || path[path.GetLength() - 1] != u'\\') path += u'\\';
  mfc::CString leaf = name;
  if (!leaf.IsEmpty() && leaf[leaf.GetLength() - 1] == u'\\') leaf = leaf.Left(leaf.GetLength() - 1);
  return path + leaf;
}

void ScanFolder(const mfc::CString& folder, const mfc::CStringArray& extensions, media::CObjectList& list,
                const mfc::CStringArray& excluded) {
  list.RemoveAll();
  ScanSubFolders(folder, extensions, list, excluded);
  ListFolderFiles(folder, extensions, list);
}

void ScanSubFolders(const mfc::CString& folder, const mfc::CStringArray& extensions, media::CObjectList& list,
                    const mfc::CStringArray& excluded, int depth) {
  if (depth >= kMaxScanDepth) return;
  const bool root = IsRoot(folder);
  // Collected first: the search handle is closed before descending.
  mfc::CStringArray entered;
  ForEachEntry(folder + u"*", [&](const ce::WIN32_FIND_DATA& data) {
    if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_HIDDEN) return;
    if (!(data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY)) return;
    const mfc::CString name = data.cFileName;
    // From the device root only the two storage folders are entered, which keeps system folders
    // out of the scan.
    if (root && name != u"MyFlashDisk" && name != u"SDMMC") return;
    entered.Add(name);
  });
  for (int i = 0; i < entered.GetSize(); ++i) {
    const mfc::CString sub = media::MakeFolderPath(folder, entered[i]);
    // Skipping a folder here skips everything below it as well.
    if (sub.GetLength() > kMaxScanPathUnits || !media::IsFolderNotExcluded(sub, excluded)) continue;
    ListFolderFiles(sub, extensions, list);
    ScanSubFolders(sub, extensions, list, excluded, depth + 1);
  }
}

void ListFolderFiles(const mfc::CString& folder, const mfc::CStringArray& extensions, media::CObjectList& list) {
  // Marks where this folder's run starts, so sorting never moves files listed earlier. All
  // extensions share the run.
  const int32_t first = list.count();
  for (int e = 0; e < extensions.GetSize(); ++e) {
    const mfc::CString extension = extensions[e];
    ForEachEntry(folder + u"*." + extension, [&](const ce::WIN32_FIND_DATA& data) {
      if (data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY) return;  // hidden files are taken
      const mfc::CString name = data.cFileName;
      const mfc::CString path = MakeFilePath(folder, name);
      if (path.GetLength() > kMaxScanPathUnits) return;
      auto* entry = new CScanFileEntry(name, path, extension);
      // Moves past names that are equal without case, so a later equal name lands behind the
      // earlier one: b, a, B ends as a, b, B.
      int32_t at = first;
      while (at < list.count() && list.item(at)->GetName().CompareNoCase(name) <= 0) ++at;
      list.elements().InsertAt(at, entry);
    });
  }
}

}  // namespace songstore
