// UTF-16 <-> UTF-8 conversion and the case folding used for names on the device.
#pragma once

#include <string>
#include <string_view>

namespace ce::text {

std::string ToUtf8(std::u16string_view text);
// Appends one code point's UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t c);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string ToUtf16(std::string_view text);
// Length of a zero-terminated wide string; 0 for null.
size_t WideLength(const char16_t* text);

// Simple case folding of the device's file and key names (ASCII and Latin-1 letters).
char16_t FoldChar(char16_t c);
std::u16string Fold(std::u16string_view text);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace ce::text
