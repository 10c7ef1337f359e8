// Tag text: the code page of the shell language, 8-bit and UTF-16 text to CString.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mfc/cstring.h"

namespace songstore {

inline constexpr int kLanguageCount = 30;

// The Windows code page of a shell language index; an index outside 0..29 uses index 0 (1252).
uint32_t CodePageOfLanguage(uint32_t language);

// 8-bit text in a Windows code page, up to its first zero byte. A byte sequence the code page
// does not define becomes the character of the same number.
mfc::CString DecodeCodePage(uint32_t codePage, std::string_view bytes);
// UTF-16 text up to its first zero unit; an odd last byte is ignored.
mfc::CString DecodeUtf16(std::string_view bytes, bool bigEndian);
// UTF-8 text up to its first zero byte; malformed bytes become U+FFFD.
mfc::CString DecodeUtf8(std::string_view bytes);

// Every "&" becomes "&&" (the list controls draw a single one as a prefix mark).
void DoubleAmpersands(mfc::CString& text);
// Cut to at most maxUnits UTF-16 units.
void CutText(mfc::CString& text, int maxUnits);

}  // namespace songstore
