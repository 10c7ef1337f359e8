// UTF-8 <-> UTF-16 for what the devsim commands print and take from their command lines.
#pragma once

#include <string>
#include <string_view>

#include "ce/codepage.h"

namespace devsim {

// Two calls: the first, without a buffer, returns the byte count that sizes the string, the second
// fills it. The length is passed, so no terminator is counted.
inline std::string Utf8(std::u16string_view text) {
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  std::string out(
      static_cast<size_t>(ce::WideCharToMultiByte(ce::CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
  ce::WideCharToMultiByte(ce::CP_UTF8, 0, text.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

// The same two calls as in Utf8, counted in UTF-16 units: the two bytes of "é" become one unit.
inline std::u16string Utf16(std::string_view text) {
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  std::u16string out(static_cast<size_t>(ce::MultiByteToWideChar(ce::CP_UTF8, 0, text.data(), n, nullptr, 0)), u'\0');
  ce::MultiByteToWideChar(ce::CP_UTF8, 0, text.data(), n, out.data(), static_cast<int>(out.size()));
  return out;
}

}  // namespace devsim
