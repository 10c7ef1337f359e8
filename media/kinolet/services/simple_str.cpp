/*
 * Compares UTF-16 text without regard to case, converts it to and from 8-bit text, and cuts
 * substrings. The comparisons and MakeUpper share the one-character ToUpper, so they agree on
 * which letters match. Left and Right end in Mid, whose clamping turns out-of-range arguments into
 * a shorter or empty string.
 */
#include "media/kinolet/services/simple_str.h"

#include <algorithm>

namespace kinolet {

char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // The Latin-1 capitals lie 32 below their small letters: 0xE9 becomes 0xC9. 0xF7 is the division
  // sign, and 0xFF is left out because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

std::u16string ToUpper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = ToUpper(c);
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = ToUpper(a[i]);
    const char16_t y = ToUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first: "ab" comes before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b) == 0; }

std::u16string FromAnsi(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  // Without the unsigned step, a platform with signed char would turn byte 0xE9 into 0xFFE9.
  for (char c : bytes) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string FromAscii(std::string_view text) { return FromAnsi(text); }

bool CSimpleStr::EqualsNoCase(std::u16string_view other) const { return kinolet::EqualsNoCase(s_, other); }
int CSimpleStr::CompareNoCase(std::u16string_view other) const { return kinolet::CompareNoCase(s_, other); }

int32_t CSimpleStr::Find(std::u16string_view sub, int32_t start) const {
  if (start < 0) start = 0;
  // A start equal to the length is allowed, and an empty sub is found there.
  if (start > GetLength()) return -1;
  const size_t at = s_.find(sub, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t CSimpleStr::ReverseFind(char16_t c) const {
  const size_t at = s_.rfind(c);
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

CSimpleStr CSimpleStr::Left(int32_t n) const { return Mid(0, n); }

CSimpleStr CSimpleStr::Right(int32_t n) const {
  // Clamped before the subtraction so the start cannot go negative: Right(10) of "abc" becomes
  // Mid(0, 3).
  n = std::clamp(n, 0, GetLength());
  return Mid(GetLength() - n, n);
}

CSimpleStr CSimpleStr::Mid(int32_t start, int32_t n) const {
  start = std::clamp(start, 0, GetLength());
  n = std::clamp(n, 0, GetLength() - start);
  return CSimpleStr(std::u16string_view(s_).substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

CSimpleStr& CSimpleStr::MakeUpper() {
  for (char16_t& c : s_) c = ToUpper(c);
  return *this;
}

}  // namespace kinolet
