/*
 * Builds backslash-terminated folder paths and tests folders against an exclusion list.
 */
#include "media/pictarn/lists/folder_path.h"

namespace media {
namespace {

// An empty part still adds a backslash, so MakeFolderPath turns "" and "SDMMC" into "\SDMMC\"; an
// existing final backslash is not doubled.
void AppendWithBackslash(mfc::CString& out, const mfc::CString& part) {
  out += part;
  if (part.IsEmpty() || part[part.GetLength() - 1] != u'\\') out += u'\\';
}

}  // namespace

mfc::CString MakeFolderPath(const mfc::CString& first, const mfc::CString& second) {
  mfc::CString path;
  AppendWithBackslash(path, first);
  AppendWithBackslash(path, second);
  return path;
}

bool IsFolderNotExcluded(const mfc::CString& folder, const mfc::CStringArray& excluded) {
  for (int i = 0; i < excluded.GetSize(); ++i) {
    if (folder.CompareNoCase(excluded[i]) == 0) return false;
  }
  return true;
}

}  // namespace media
