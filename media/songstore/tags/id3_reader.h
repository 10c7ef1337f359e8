// The MP3 tag reader: ID3 version 1 first, then ID3 version 2 (v2.2, v2.3, v2.4) at the start of
// the file.
#pragma once

#include <cstdint>

#include "media/songstore/tags/tag_source.h"
#include "mfc/cstring.h"

namespace songstore {

struct TagTexts {
  mfc::CString title;
  mfc::CString artist;
  mfc::CString album;
  bool AnyText() const { return !title.IsEmpty() || !artist.IsEmpty() || !album.IsEmpty(); }
};

inline constexpr int kId3v1TextLimit = 30;
inline constexpr int kTagTextLimit = 511;

// ID3v1 texts of the last 128 bytes; false when there is no record.
bool ReadId3v1(TagSource& source, uint32_t codePage, TagTexts& out);
// TIT2, TPE1 and TALB (TT2, TP1 and TAL of v2.2) of the ID3v2 tag; false when the file does not start with a readable
// tag.
bool ReadId3v2(TagSource& source, uint32_t codePage, TagTexts& out);
// Both in turn on one source; true when a text was found. "&" is doubled.
bool ReadId3Tags(TagSource& source, uint32_t codePage, TagTexts& out);

// Opens the file by path; false with three empty texts when it cannot be opened.
bool GetId3Tags(mfc::CString& title, mfc::CString& artist, mfc::CString& album, const char16_t* path,
                uint32_t codePage);

}  // namespace songstore
