// Fills the five texts of a music item from its file's tags, with their fallbacks.
#pragma once

#include <cstdint>

#include "media/songstore/library/file_info.h"
#include "mfc/cstring.h"

namespace songstore {

inline constexpr char16_t kUnknownText[] = u"Unknow";

// Tags through the MP3 reader, else the WMA reader; tag text in codePage. Always true.
bool FillItemFromFile(CFileInfo& item, const mfc::CString& path, uint32_t codePage);

}  // namespace songstore
