// The music folder walk: which folders are entered, which files are taken and in which order
// they land in the scan list.
#pragma once

#include "media/pictarn/lists/object_list.h"
#include "mfc/cstring.h"
#include "mfc/cstringarray.h"

namespace songstore {

// Paths longer than this are not entered or listed.
inline constexpr int kMaxScanPathUnits = 1024;
// Folders deeper than this below the start folder are not entered.
inline constexpr int kMaxScanDepth = 64;

// Empties the list (deleting owned entries), walks the sub-folders, then lists the folder's own files.
void ScanFolder(const mfc::CString& folder, const mfc::CStringArray& extensions, media::CObjectList& list,
                const mfc::CStringArray& excluded);
// Depth first below one folder: each entered folder's files, then its sub-folders.
void ScanSubFolders(const mfc::CString& folder, const mfc::CStringArray& extensions, media::CObjectList& list,
                    const mfc::CStringArray& excluded, int depth = 0);
// Appends the folder's own files as one run sorted by name without regard to case.
void ListFolderFiles(const mfc::CString& folder, const mfc::CStringArray& extensions, media::CObjectList& list);
// folder + "\" when missing, then the name without a trailing backslash.
mfc::CString MakeFilePath(const mfc::CString& folder, const mfc::CString& name);

}  // namespace songstore
