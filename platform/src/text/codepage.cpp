// Windows-1252 and UTF-8 to and from UTF-16.
#include "ce/codepage.h"

#include <array>
#include <string>
#include <string_view>

#include "ce/kernel.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

// Bytes 0x80..0x9F of Windows-1252; the five unassigned bytes map to the C1 controls of the
// same value, as the platform's own table does.
constexpr std::array<char16_t, 32> kHigh1252 = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F needs the table; other bytes equal their code point. Byte 0x93 reads entry 19,
// which is 0x201C.
char16_t From1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char16_t{b}; }

// The byte of a character, or -1 when the code page has none.
int To1252(char16_t c) {
  // The range 0x80..0x9F is left out on purpose and goes through the table, where only the five
  // unassigned values match themselves. U+0081 gives 0x81, while U+0085 gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (size_t i = 0; i < kHigh1252.size(); ++i) {
    // The index gives the byte back, undoing From1252: 0x201C is found at 19, and 0x80 + 19 is
    // 0x93.
    if (kHigh1252[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

bool KnownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == kCodePageWestern || cp == CP_UTF8; }

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Shared last step of both conversions. A size of 0 returns the needed length without touching
// out, and a buffer that is too small gets nothing written. No terminator is added; one is present
// only if the input included it.
template <class Out>
int Deliver(const std::basic_string<Out>& converted, Out* out, int outSize) {
  const auto needed = static_cast<int>(converted.size());
  if (outSize == 0) return needed;
  if (needed > outSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  converted.copy(out, converted.size());
  return needed;
}

}  // namespace

UINT GetACP() { return kCodePageWestern; }

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideSize) {
  // A null output is accepted only with size 0, the length query. A length of 0 and negative
  // lengths other than -1 are refused.
  if (text == nullptr || length == 0 || length < -1 || wideSize < 0 || (wideSize > 0 && wide == nullptr) ||
      !KnownCodePage(codePage)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // With -1 the terminator belongs to the input, so "AB" is converted as 3 characters and the
  // output ends in a zero.
  const size_t n = length == -1 ? std::char_traits<char>::length(text) + 1 : static_cast<size_t>(length);
  const std::string_view in(text, n);
  std::u16string converted;
  if (codePage == CP_UTF8) {
    converted = text::ToUtf16(in);
  } else {
    converted.reserve(n);
    // The cast to unsigned char matters where char is signed: byte 0x93 would otherwise be
    // negative and not be recognised as a high byte.
    for (char c : in) converted.push_back(From1252(static_cast<unsigned char>(c)));
  }
  return Deliver(converted, wide, wideSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int length, LPSTR text, int textSize, LPCSTR defaultChar,
                        BOOL* usedDefault) {
  if (wide == nullptr || length == 0 || length < -1 || textSize < 0 || (textSize > 0 && text == nullptr) ||
      !KnownCodePage(codePage)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t n = length == -1 ? text::WideLength(wide) + 1 : static_cast<size_t>(length);
  const std::u16string_view in(wide, n);
  std::string converted;
  bool defaulted = false;
  if (codePage == CP_UTF8) {
    converted = text::ToUtf8(in);
  } else {
    // Only the first byte of defaultChar is used, with '?' when the caller passes null.
    const char fallback = defaultChar ? *defaultChar : '?';
    converted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = in[i];
      // A surrogate pair is one character: one default character for both units.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
      // After a pair was skipped, c still holds its first half, which has no byte in the code
      // page. So D83D DE00 yields one fallback character and sets defaulted.
      const int b = To1252(c);
      if (b < 0) defaulted = true;
      converted.push_back(b < 0 ? fallback : static_cast<char>(b));
    }
  }
  // Written before Deliver, so the caller learns of replaced characters even when asking for the
  // length or when the buffer is too small.
  if (usedDefault) *usedDefault = defaulted ? TRUE : FALSE;
  return Deliver(converted, text, textSize);
}

}  // namespace ce
