// The WMA tag reader: title and author of the content description object, the album of the
// extended content description object ("WM/AlbumTitle").
#pragma once

#include "media/songstore/tags/id3_reader.h"
#include "media/songstore/tags/tag_source.h"
#include "mfc/cstring.h"

namespace songstore {

// True when the source starts with an ASF header object and every description read was whole
// (also when no text was found). "&" is doubled.
bool ReadAsfTags(TagSource& source, TagTexts& out);

bool GetWmaTags(mfc::CString& title, mfc::CString& artist, mfc::CString& album, const char16_t* path);

}  // namespace songstore
