/*
 * Turns a name held as one byte per UTF-16 unit into proper UTF-16. The units are first reduced to
 * a byte vector, which one pass then decodes; a malformed stretch costs one replacement character
 * and decoding resumes behind it, so bad input never fails the call.
 */
#include "app_shell/startdeck/phone_name.h"

#include <cstdint>
#include <vector>

#include "ce/codepage.h"

namespace startdeck {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Above the basic plane a code point needs two units: U+1F600 less 0x10000 is 0xF600, which splits
// into 0xD83D and 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

std::u16string DecodeStoredPhoneName(std::u16string_view stored) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : stored) {
    if (unit == 0) break;
    // Bytes 0x80-0x9F come back from the ANSI code page as other units (0x9F as U+0178).
    char byte = static_cast<char>(unit);
    if (unit > 0xFF && ce::WideCharToMultiByte(ce::CP_ACP, 0, &unit, 1, &byte, 1, nullptr, nullptr) != 1) byte = '?';
    bytes.push_back(static_cast<uint8_t>(byte));
  }
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    int extra = 0;
    uint32_t cp = 0, minimum = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      // The offending byte is not consumed, so it is looked at again as a lead: E2 41 gives U+FFFD
      // and then "A".
      if (i + j >= bytes.size() || (bytes[i + j] & 0xC0) != 0x80) break;
      cp = cp << 6 | (bytes[i + j] & 0x3F);
    }
    // The minimum rejects overlong forms, such as C0 80, which would otherwise decode to zero.
    if (j <= static_cast<size_t>(extra) || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacement);
      i += j;  // the bytes taken so far count as one bad sequence
      continue;
    }
    AppendCodePoint(out, cp);
    i += j;
  }
  return out;
}

}  // namespace startdeck
