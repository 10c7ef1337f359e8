/*
 * Converts between Windows-1252 and UTF-16 with iconv and offers the Win32-style conversion calls
 * on top. AnsiToWide and WideToAnsi pass ASCII straight through and give other characters to a
 * Converter one at a time, so a character that iconv refuses can be replaced without losing the
 * rest. The two public calls check their arguments, convert the whole text into a string, and then
 * either report its size or copy it out. UTF-8 goes through the helpers in utf.h instead.
 */
#include "platform/src/text/code_page.h"

#include <iconv.h>

#include <cerrno>

#include "ce/codepage.h"
#include "ce/kernel.h"
#include "platform/src/text/utf.h"

namespace ce::text {
namespace {

constexpr const char* kAnsiName = "CP1252";

// One conversion descriptor for the length of a call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    // iconv_open reports failure as -1, not null, and such a value must not be passed to
    // iconv_close.
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts one unit of input; false when iconv refuses it.
  bool One(const char* in, size_t inBytes, std::string& out) {
    char buffer[8];
    char* src = const_cast<char*>(in);
    char* dst = buffer;
    size_t left = inBytes;
    size_t room = sizeof buffer;
    // A call without input puts the descriptor back in its initial state, so a refused character
    // cannot affect the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // Input left over counts as a refusal too, and out is appended to only after full success.
    if (iconv(cd_, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return false;
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  Converter cv("UTF-16LE", kAnsiName);
  std::string unit;
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    unit.clear();
    if (b >= 0x80 && cv.Ok() && cv.One(&byte, 1, unit) && unit.size() == 2) {
      // The low byte comes first in UTF-16LE: byte 0x80 converts to AC 20, which is put together
      // as 0x20AC, the euro sign.
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(unit[0]) | (static_cast<unsigned char>(unit[1]) << 8)));
    } else {
      out.push_back(static_cast<char16_t>(b));  // ASCII, and the bytes the code page leaves undefined
    }
  }
  return out;
}

std::string WideToAnsi(std::u16string_view text, char defaultChar, bool* usedDefault) {
  std::string out;
  out.reserve(text.size());
  if (usedDefault != nullptr) *usedDefault = false;
  Converter cv(kAnsiName, "UTF-16LE");
  std::string unit;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Splits the unit into low byte and high byte, matching the UTF-16LE named when the converter
    // was opened, whatever the host's byte order.
    const char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    unit.clear();
    if (c >= 0xD800 && c <= 0xDFFF) {
      // Skipping the second half makes a surrogate pair yield one default character. A lone
      // surrogate also yields one.
      if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    } else if (cv.Ok() && cv.One(in, 2, unit) && unit.size() == 1) {
      out += unit;
      // These five values are what AnsiToWide produces for undefined bytes, so such bytes survive
      // a round trip. U+0085 is not among them, as byte 0x85 stands for U+2026, and it becomes the
      // default character.
      continue;
    } else if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
      out.push_back(static_cast<char>(c));  // an undefined byte read back as itself
      continue;
    }
    out.push_back(defaultChar);
    if (usedDefault != nullptr) *usedDefault = true;
  }
  return out;
}

}  // namespace ce::text

namespace ce {
namespace {

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

UINT GetACP() { return text::kAnsiCodePage; }

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int bytes, LPWSTR out, int outChars) {
  if (text == nullptr || outChars < 0 || (codePage != CP_ACP && codePage != GetACP() && codePage != CP_UTF8)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Any negative count means zero-terminated text, and the terminator is converted and counted:
  // "AB" gives 3 with -1, but 2 with a count of 2.
  std::string_view in = bytes < 0 ? std::string_view(text, std::char_traits<char>::length(text) + 1)
                                  : std::string_view(text, static_cast<size_t>(bytes));
  const std::u16string wide = codePage == CP_UTF8 ? text::ToUtf16(in) : text::AnsiToWide(in);
  // An output size of 0 asks for the needed length, so out may be null in that case.
  if (outChars == 0) return static_cast<int>(wide.size());
  // The copy is all or nothing: when the result does not fit, out is left untouched.
  if (out == nullptr || wide.size() > static_cast<size_t>(outChars)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  wide.copy(out, wide.size());
  return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int chars, LPSTR out, int outBytes, LPCSTR defaultChar,
                        BOOL* usedDefault) {
  if (text == nullptr || outBytes < 0 || (codePage != CP_ACP && codePage != GetACP() && codePage != CP_UTF8)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::u16string_view in = chars < 0 ? std::u16string_view(text, text::WideLength(text) + 1)
                                     : std::u16string_view(text, static_cast<size_t>(chars));
  bool used = false;
  const std::string narrow = codePage == CP_UTF8 ? text::ToUtf8(in)
                                                 : text::WideToAnsi(in, defaultChar ? *defaultChar : '?', &used);
  // Set before the size checks, so a length query or a buffer that is too small still reports it.
  // For UTF-8 it is FALSE, as that path has no default character.
  if (usedDefault != nullptr) *usedDefault = used ? TRUE : FALSE;
  if (outBytes == 0) return static_cast<int>(narrow.size());
  if (out == nullptr || narrow.size() > static_cast<size_t>(outBytes)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  narrow.copy(out, narrow.size());
  return static_cast<int>(narrow.size());
}

}  // namespace ce
