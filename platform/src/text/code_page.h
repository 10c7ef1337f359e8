// ANSI (Windows-1252) <-> UTF-16 through iconv; no device needed.
#pragma once

#include <string>
#include <string_view>

namespace ce::text {

inline constexpr unsigned kAnsiCodePage = 1252;

std::u16string AnsiToWide(std::string_view text);
// Characters outside the code page become defaultChar; *usedDefault tells whether that happened.
std::string WideToAnsi(std::u16string_view text, char defaultChar = '?', bool* usedDefault = nullptr);

}  // namespace ce::text
