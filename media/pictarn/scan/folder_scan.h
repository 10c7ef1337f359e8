// The walk that collects picture files from the device's folders into a scan list.
#pragma once

#include "media/pictarn/lists/object_list.h"
#include "media/pictarn/lists/scan_item.h"
#include "mfc/cstring.h"
#include "mfc/cstringarray.h"

namespace pictarn {

// Creates the list element for an accepted file (the album's picture item).
using MakeScanItem = media::CScanItem* (*)(const mfc::CString& name, const mfc::CString& fullPath);

inline constexpr int kMaxFilesPerList = 500;
// Folders deeper than this below the start folder are not entered.
inline constexpr int kMaxFolderDepth = 32;

// Empties the list, then scans the start folder ("\MyFlashDisk\", "\SDMMC\" or "\"). Returns 0.
int ScanFolderTree(const mfc::CString& startFolder, const mfc::CStringArray& patterns, media::CObjectList& result,
                   const mfc::CStringArray& excluded, MakeScanItem make);
// Adds the matching files of a folder tree to the list, depth first, each folder's entries
// sorted by name without regard to case. Hidden entries, links, "." and ".." are skipped.
void ScanFolder(const mfc::CString& folder, const mfc::CStringArray& patterns, media::CObjectList& result,
                const mfc::CStringArray& excluded, MakeScanItem make);
// True when the name's extension matches a pattern ("*.jpg"), also when the list is full.
bool AddFileIfMatching(const mfc::CString& name, const mfc::CString& fullPath, const mfc::CStringArray& patterns,
                       media::CObjectList& result, MakeScanItem make);

}  // namespace pictarn
