// Folder path helpers shared by the picture and music scans.
#pragma once

#include "mfc/cstring.h"
#include "mfc/cstringarray.h"

namespace media {

// Joins two parts with backslashes; the result ends in a backslash ("\" + "SDMMC" -> "\SDMMC\").
mfc::CString MakeFolderPath(const mfc::CString& first, const mfc::CString& second);
// False when the folder equals an excluded entry, compared without regard to case.
bool IsFolderNotExcluded(const mfc::CString& folder, const mfc::CStringArray& excluded);

}  // namespace media
