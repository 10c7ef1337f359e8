// Whole strings between 8-bit text of a code page and UTF-16, on top of the conversion calls.
#pragma once

#include <string>
#include <string_view>

#include "ce/codepage.h"

namespace ce {

// Bytes of `codePage` as UTF-16 (CP_ACP: the device's code page; CP_UTF8: UTF-8).
inline std::u16string WidenText(std::string_view bytes, UINT codePage = CP_ACP) {
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  std::u16string out(static_cast<size_t>(MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0)), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), n, out.data(), static_cast<int>(out.size()));
  return out;
}

// UTF-16 as bytes of `codePage`; characters the code page lacks become '?', and `lossy`, when
// given, says whether that happened.
inline std::string NarrowText(std::u16string_view text, UINT codePage = CP_ACP, bool* lossy = nullptr) {
  if (lossy != nullptr) *lossy = false;
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  std::string out(static_cast<size_t>(WideCharToMultiByte(codePage, 0, text.data(), n, nullptr, 0, nullptr, nullptr)),
                  '\0');
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(codePage, 0, text.data(), n, out.data(), static_cast<int>(out.size()), nullptr,
                      codePage == CP_UTF8 ? nullptr : &usedDefault);
  if (lossy != nullptr) *lossy = usedDefault != FALSE;
  return out;
}

}  // namespace ce
