/*
 * Turns the raw bytes of tag fields into UTF-16 strings. Code page and UTF-8 text is cut at its
 * first zero byte and goes through an iconv converter, while UTF-16 text is assembled here unit by
 * unit. Bad input does not stop a conversion: the converter puts in a replacement character, skips
 * one byte and carries on.
 */
#include "media/songstore/tags/tag_text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <string>

namespace songstore {
namespace {

// Indexed by shell language, so the order of the entries matters: index 24 gives 932, for example.
constexpr std::array<uint16_t, kLanguageCount> kCodePages = {
    1252, 1252, 1252, 1252, 1252, 1252, 1252, 1252, 1252, 1252,  // ENG .. NOR
    1252, 1253, 1254, 1250, 1250, 1250, 1251, 1256, 1250, 1250,  // FIN .. SLV
    1250, 1250, 1251, 1252, 932,  950,  936,  874,  1252, 1252,  // HRV .. IND
};

// One iconv conversion to UTF-16LE, closed on every path.
class Converter {
 public:
  explicit Converter(const std::string& from) : cd_(iconv_open("UTF-16LE", from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of in; an undefined sequence contributes its first byte as a character.
  std::u16string Run(std::string_view in, bool singleByteFallback) {
    std::u16string out;
    // The iconv interface takes a non-const pointer, though the input is not written to.
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    std::array<char, 512> buffer{};
    // Each call moves src and left past what it converted. E2BIG means that the 512-byte buffer,
    // room for 256 units, is full, so the loop goes round with an empty one.
    while (left > 0) {
      char* dst = buffer.data();
      size_t room = buffer.size();
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      Append(out, buffer.data(), static_cast<size_t>(dst - buffer.data()));
      if (r != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or a sequence cut short at the end.
      out.push_back(singleByteFallback ? static_cast<char16_t>(static_cast<unsigned char>(*src)) : u'\uFFFD');
      // Skipping one byte guarantees progress, and the reset clears any shift state. As UTF-8, the
      // bytes 41 FF 42 give "A", U+FFFD, "B".
      ++src;
      --left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  static void Append(std::u16string& out, const char* bytes, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
  }
  iconv_t cd_;
};

std::string_view UpToZero(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace

uint32_t CodePageOfLanguage(uint32_t language) { return kCodePages[language < kCodePages.size() ? language : 0]; }

mfc::CString DecodeCodePage(uint32_t codePage, std::string_view bytes) {
  bytes = UpToZero(bytes);
  if (bytes.empty()) return {};
  Converter c("CP" + std::to_string(codePage));
  // Without a converter for this code page each byte becomes the character of the same number, so
  // the text is not lost.
  if (!c.ok()) {
    std::u16string latin;
    for (char b : bytes) latin.push_back(static_cast<char16_t>(static_cast<unsigned char>(b)));
    return latin;
  }
  return c.Run(bytes, true);
}

mfc::CString DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const auto unit = static_cast<char16_t>(bigEndian ? (a << 8) | b : a | (b << 8));
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

mfc::CString DecodeUtf8(std::string_view bytes) {
  bytes = UpToZero(bytes);
  if (bytes.empty()) return {};
  Converter c("UTF-8");
  // Unlike DecodeCodePage, this has no bytewise fallback: the result is empty.
  if (!c.ok()) return {};
  return c.Run(bytes, false);
}

void DoubleAmpersands(mfc::CString& text) { text.Replace(u"&", u"&&"); }

void CutText(mfc::CString& text, int maxUnits) {
  if (text.GetLength() > maxUnits) text = text.Left(maxUnits);
}

}  // namespace songstore
