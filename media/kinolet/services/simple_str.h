// CSimpleStr: the player's UTF-16 string. Always terminated; never null after construction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mfc/format.h"

namespace kinolet {

class CSimpleStr {
 public:
  CSimpleStr() = default;
  CSimpleStr(const char16_t* text) : s_(text != nullptr ? text : u"") {}  // NOLINT: implicit by design
  CSimpleStr(std::u16string_view text) : s_(text) {}                      // NOLINT
  CSimpleStr(std::u16string_view a, std::u16string_view b) : s_(a) { s_.append(b); }

  const char16_t* c_str() const { return s_.c_str(); }
  operator const char16_t*() const { return s_.c_str(); }  // NOLINT
  const std::u16string& str() const { return s_; }
  std::u16string_view view() const { return s_; }

  int32_t GetLength() const { return static_cast<int32_t>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  char16_t GetAt(int32_t i) const { return i >= 0 && i < GetLength() ? s_[static_cast<size_t>(i)] : u'\0'; }

  CSimpleStr& Append(std::u16string_view text) {
    s_.append(text);
    return *this;
  }
  CSimpleStr& operator+=(std::u16string_view text) { return Append(text); }
  bool Equals(std::u16string_view other) const { return s_ == other; }
  bool EqualsNoCase(std::u16string_view other) const;
  int CompareNoCase(std::u16string_view other) const;

  // -1 when absent.
  int32_t Find(std::u16string_view sub, int32_t start = 0) const;
  int32_t ReverseFind(char16_t c) const;
  CSimpleStr Left(int32_t n) const;
  CSimpleStr Right(int32_t n) const;
  CSimpleStr Mid(int32_t start, int32_t n = INT32_MAX) const;
  CSimpleStr& MakeUpper();
  // printf-style, the framework's conversions ("%d", "%02u", "%lld", "%s", "%2.2f", ...); the
  // whole text, however long.
  template <class... Args>
  CSimpleStr& Format(std::u16string_view format, const Args&... args) {
    const mfc::FormatArg list[] = {mfc::FormatArg(args)..., mfc::FormatArg()};
    s_ = mfc::FormatText(format, std::span<const mfc::FormatArg>(list, sizeof...(Args)));
    return *this;
  }

  bool operator==(const CSimpleStr& o) const { return s_ == o.s_; }

 private:
  std::u16string s_;
};

// Upper-casing of the ASCII and Latin-1 letters, as the device's file names use them.
char16_t ToUpper(char16_t c);
std::u16string ToUpper(std::u16string_view s);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Latin-1 stands in for the device's ANSI code page.
std::u16string FromAnsi(std::string_view bytes);
std::string ToAnsi(std::u16string_view text);
std::u16string FromAscii(std::string_view text);

}  // namespace kinolet
